// Firmware maintenance.
#include "zerodedrv.h"

void ZerodeDRV::CheckFirmware()
{
    // The carried firmware image and its update cycle are not part of this
    // build yet: every board is left as it is.
}
