#pragma once

/// Version of the application firmware image the program carries.
namespace CarriedFirmware {
constexpr int VersionHigh = 0x01;
constexpr int VersionLow = 0x09;
} // namespace CarriedFirmware
