#pragma once

#include "firmware_header.h"

/// The flash image the program brings its boards to, built into the program
/// from the file the build was configured with (ZERODE60_FIRMWARE_IMAGE, by
/// default this project's stand-in, resources/firmware/zerode60_firmware.bin).
/// Configuring checked its size and application header.
namespace CarriedFirmware {
/// FlashMap::Size bytes, indexed by flash address.
extern const unsigned char Image[FlashMap::Size];

/// The application version in the image's header: the version boards are brought to.
inline AppHeader::Version version()
{
    return AppHeader::read(Image);
}
} // namespace CarriedFirmware
