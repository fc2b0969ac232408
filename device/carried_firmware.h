#pragma once

#include "firmware_header.h"
#include "firmware_version.h"

/// The flash image the program brings its boards to, built into the program
/// from resources/firmware/zerode60_firmware.bin (made by
/// tools/make_firmware_image). Its application header carries the version of
/// firmware_version.h.
namespace CarriedFirmware {
/// FlashMap::Size bytes, indexed by flash address.
extern const unsigned char Image[FlashMap::Size];
} // namespace CarriedFirmware
