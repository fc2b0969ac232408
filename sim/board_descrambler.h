#pragma once

#include <cstdint>

/// The board's side of the output-report scrambling. A report counts as
/// scrambled when (byte 64 & 0x13) == 0x13 and byte 63 is 0: scrambling always
/// clears byte 63, so a report with data there went out plain, whatever stale
/// value its byte 64 still holds.
namespace BoardDescrambler {

/// Whether the 65-byte report @p data (report ID first) arrived scrambled.
bool isScrambled(const unsigned char *data);

/// Restores a scrambled 65-byte report in place with @p key and returns true;
/// leaves a plain report untouched and returns false.
bool descramble(unsigned char *data, std::uint32_t key);

/// The key a board derives from its 16-byte serial number: the XOR of the four
/// big-endian 32-bit words it reports in the device information.
std::uint32_t keyFromSerial(const unsigned char *serial16);

} // namespace BoardDescrambler
