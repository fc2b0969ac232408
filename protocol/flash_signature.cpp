/*
 * Computes a sector's signature by clocking a 128-bit register of four words with the sector's
 * 16-byte rows, then XOR-folding the words; the whole-flash form only offsets to the sector.
 */
#include "flash_signature.h"

#include "byte_order.h"
#include "firmware_header.h"

std::uint32_t flashSignatureOf(const unsigned char *sectorBytes)
{
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int row = 0; row < FlashMap::SectorSize; row += 16) {
        const unsigned char *p = sectorBytes + row;
        // The feedback bit comes from the old first word's taps 0, 2, 27 and 29 and enters the
        // last word's top bit.
        const std::uint32_t f = (s0 ^ (s0 >> 2) ^ (s0 >> 27) ^ (s0 >> 29)) & 1u;
        // Every new word is computed from the old state.
        const std::uint32_t n0 = Bytes::le32(p) ^ (s0 >> 1) ^ (s1 << 31);
        const std::uint32_t n1 = Bytes::le32(p + 4) ^ (s1 >> 1) ^ (s2 << 31);
        const std::uint32_t n2 = Bytes::le32(p + 8) ^ (s2 >> 1) ^ (s3 << 31);
        const std::uint32_t n3 = Bytes::le32(p + 12) ^ (s3 >> 1) ^ (f << 31);
        s0 = n0;
        s1 = n1;
        s2 = n2;
        s3 = n3;
    }
    return s0 ^ s1 ^ s2 ^ s3;
}

std::uint32_t flashSectorSignature(const unsigned char *flash, int sector)
{
    return flashSignatureOf(flash + sector * FlashMap::SectorSize);
}
