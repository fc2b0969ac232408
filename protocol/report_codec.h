#pragma once

#include <cstdint>

/// Scrambles a 65-byte output report in place with the key derived from the
/// board's serial number. @p random is the per-report random byte.
/// Key 0 leaves the report as it is with byte 64 = 0. A report whose byte 63
/// is not 0 cannot be scrambled reversibly and goes out plain, also with byte 64 = 0.
void scrambleOutReport(unsigned char *data, std::uint32_t key, std::uint8_t random);
