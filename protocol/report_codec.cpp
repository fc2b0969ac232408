#include "report_codec.h"

#include "report_layout.h"

#include <cstring>

namespace {

struct KeyBytes {
    unsigned char k0, k1, k2, k3;
    explicit KeyBytes(std::uint32_t key)
        : k0(static_cast<unsigned char>(key)), k1(static_cast<unsigned char>(key >> 8)),
          k2(static_cast<unsigned char>(key >> 16)), k3(static_cast<unsigned char>(key >> 24))
    {
    }
};

// The XOR masks of positions 5..60, eight positions each.
void xorBlocks(unsigned char *d, const KeyBytes &k)
{
    const unsigned char masks[7] = {k.k0, k.k3, 0x78, k.k2, k.k1, 0x87, k.k0};
    for (int block = 0; block < 7; ++block)
        for (int i = 0; i < 8; ++i)
            d[5 + block * 8 + i] ^= masks[block];
}

void scramble(unsigned char *d, const KeyBytes &k, unsigned char s)
{
    d[2] ^= s;
    d[64] = s;
    d[3] ^= static_cast<unsigned char>(k.k2 | 0x77);
    d[4] ^= d[14]; // byte 14 before its own XOR
    xorBlocks(d, k);
    d[61] = static_cast<unsigned char>(d[61] + s);
    d[62] = static_cast<unsigned char>(d[62] - s);
    d[63] = 0;
}

void unscramble(unsigned char *d, const KeyBytes &k)
{
    const unsigned char s = d[64];
    d[62] = static_cast<unsigned char>(d[62] + s);
    d[61] = static_cast<unsigned char>(d[61] - s);
    xorBlocks(d, k);
    d[4] ^= d[14];
    d[3] ^= static_cast<unsigned char>(k.k2 | 0x77);
    d[2] ^= d[64];
}

} // namespace

void scrambleOutReport(unsigned char *data, std::uint32_t key, std::uint8_t random)
{
    unsigned char original[Report::OutSize];
    std::memcpy(original, data, sizeof original);

    if (key == 0) {
        data[Report::Out::ScrambleByte] = 0;
        return;
    }
    const KeyBytes k(key);
    scramble(data, k, static_cast<unsigned char>(random | Report::Out::ScrambleMark));

    // Self-check: the board must be able to undo what was done; it cannot when
    // byte 63 carried data, and then the report goes out as it was filled. Its
    // byte 64 is cleared then: the previous report's scramble byte left there
    // would tell the board to descramble a plain report into garbage.
    unsigned char check[Report::OutSize];
    std::memcpy(check, data, sizeof check);
    if ((check[Report::Out::ScrambleByte] & Report::Out::ScrambleMark) == Report::Out::ScrambleMark)
        unscramble(check, k);
    if (std::memcmp(check, original, Report::OutSize - 1) != 0) {
        std::memcpy(data, original, sizeof original);
        data[Report::Out::ScrambleByte] = 0;
    }
}
