#pragma once

#include <cstdint>

/// The flash signature of one 4096-byte sector, as the board's flash
/// controller computes it: a 128-bit multiple-input signature register fed
/// with the sector's 16-byte rows (four little-endian words each), folded to
/// 32 bits by XOR of its four words.
/// @param flash a whole flash image (FlashMap::Size bytes)
/// @param sector 0..FlashMap::SectorCount-1
std::uint32_t flashSectorSignature(const unsigned char *flash, int sector);

/// The same signature over a single sector's 4096 bytes.
std::uint32_t flashSignatureOf(const unsigned char *sectorBytes);
