// Decoding and smoothing of the 0xA0 real-time reports.
#include "zerodedrv.h"

#include "board_codecs.h"

void ZerodeDRV::DecodeRTData()
{
    RT = decodeRealTime(InReport, RT);
    if (RT.DriverMode == Report::DriverModeCode::AutoRun)
        DrvSettings.AutoRunMode = true;
}

void ZerodeDRV::VM_T_Filter()
{
    filterRealTime(RT);
}
