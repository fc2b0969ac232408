/*
 * Undoes, on the board's side, the scrambling the host applies to output reports, and derives the
 * key the board uses from its serial number. descramble first checks isScrambled, then reverses
 * the host's steps in the opposite order, taking the per-report value from byte 64 where the host
 * stored it.
 */
#include "board_descrambler.h"

#include "byte_order.h"
#include "report_layout.h"

namespace BoardDescrambler {

bool isScrambled(const unsigned char *data)
{
    using namespace Report::Out;
    return (data[ScrambleByte] & ScrambleMark) == ScrambleMark && data[ScrambleGuard] == 0;
}

bool descramble(unsigned char *d, std::uint32_t key)
{
    // A plain report returns false before any byte is changed.
    if (!isScrambled(d))
        return false;
    const auto k0 = static_cast<unsigned char>(key);
    const auto k1 = static_cast<unsigned char>(key >> 8);
    const auto k2 = static_cast<unsigned char>(key >> 16);
    const auto k3 = static_cast<unsigned char>(key >> 24);
    const unsigned char s = d[Report::Out::ScrambleByte];

    // The host's steps undone in reverse order.
    d[62] = static_cast<unsigned char>(d[62] + s);
    d[61] = static_cast<unsigned char>(d[61] - s);
    const unsigned char masks[7] = {k0, k3, 0x78, k2, k1, 0x87, k0};
    for (int block = 0; block < 7; ++block)
        for (int i = 0; i < 8; ++i)
            d[5 + 8 * block + i] ^= masks[block];
    d[4] ^= d[14]; // byte 14 is plain again here
    d[3] ^= static_cast<unsigned char>(k2 | 0x77);
    d[2] ^= s;
    return true;
}

std::uint32_t keyFromSerial(const unsigned char *serial16)
{
    std::uint32_t key = 0;
    for (int word = 0; word < 4; ++word)
        key ^= Bytes::be32(serial16 + 4 * word);
    return key;
}

} // namespace BoardDescrambler
