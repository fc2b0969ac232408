// Decoding and smoothing of the 0xA0 real-time reports.
#include "zerodedrv.h"

#include "board_codecs.h"
#include "operating_mode.h"

void ZerodeDRV::DecodeRTData()
{
    RT = decodeRealTime(InReport, RT);
    OperatingMode::takeReportedMode(DrvSettings, static_cast<unsigned char>(RT.DriverMode));
}

void ZerodeDRV::VM_T_Filter()
{
    filterRealTime(RT);
}
