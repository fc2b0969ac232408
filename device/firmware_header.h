#pragma once

#include <cstdint>

/// The board microcontroller's flash: 32 KiB in eight 4 KiB sectors. Sectors
/// 0 and 1 hold the boot loader and are never changed from the PC; sectors
/// 2..7 hold the application, written in 32-byte blocks.
namespace FlashMap {
constexpr int Size = 32768;
constexpr int SectorSize = 4096;
constexpr int SectorCount = Size / SectorSize;
constexpr int BlockSize = 32;
constexpr int BlocksPerSector = SectorSize / BlockSize;
constexpr int FirstApplicationSector = 2;
constexpr int ApplicationStart = FirstApplicationSector * SectorSize;
constexpr int ApplicationSize = Size - ApplicationStart;
constexpr unsigned char ErasedByte = 0xFF;

constexpr bool isApplicationSector(int sector)
{
    return sector >= FirstApplicationSector && sector < SectorCount;
}

static_assert(SectorCount == 8, "eight sectors");
static_assert(BlocksPerSector == 128, "a sector is 128 blocks");
} // namespace FlashMap

/// The header every application image starts with, at the first byte of
/// sector 2. The boot loader and the application report the version found here;
/// the program's carried image has the same header.
namespace AppHeader {
constexpr int Address = FlashMap::ApplicationStart;
constexpr int Magic = 0;       ///< 4 bytes, MagicBytes
constexpr int VersionHigh = 4;
constexpr int VersionLow = 5;
constexpr int Size = 8;        ///< bytes 6..7 are reserved and written 0xFF
constexpr unsigned char MagicBytes[4] = {'Z', '6', '0', 'A'};

/// The application version found in a 32 KiB flash image.
struct Version {
    bool present = false; ///< the magic was found: an application has been written
    int high = 0xFF;      ///< erased flash reads 0xFF
    int low = 0xFF;
};

/// Reads the header of the application in @p flash (a FlashMap::Size image).
/// Without the magic the version bytes are still returned as they stand.
inline Version read(const unsigned char *flash)
{
    const unsigned char *h = flash + Address;
    Version v;
    v.present = h[Magic] == MagicBytes[0] && h[Magic + 1] == MagicBytes[1] && h[Magic + 2] == MagicBytes[2]
        && h[Magic + 3] == MagicBytes[3];
    v.high = h[VersionHigh];
    v.low = h[VersionLow];
    return v;
}

/// Writes a header for version @p high / @p low into @p flash.
inline void write(unsigned char *flash, int high, int low)
{
    unsigned char *h = flash + Address;
    for (int i = 0; i < 4; ++i)
        h[Magic + i] = MagicBytes[i];
    h[VersionHigh] = static_cast<unsigned char>(high);
    h[VersionLow] = static_cast<unsigned char>(low);
    for (int i = VersionLow + 1; i < Size; ++i)
        h[i] = FlashMap::ErasedByte;
}
} // namespace AppHeader
