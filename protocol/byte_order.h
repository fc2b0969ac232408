/*
 * Reads and writes 16- and 32-bit unsigned fields at a byte pointer, big- or little-endian, one
 * byte at a time, so results depend on neither the host's byte order nor the pointer's alignment.
 */
#pragma once

#include <cstdint>

/// Reads and writes of multi-byte fields in report buffers.
namespace Bytes {

inline std::uint32_t be32(const unsigned char *p)
{
    // Each byte is widened to 32 bits before shifting, so a top byte of 0x80 or more cannot shift
    // into an int's sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint16_t be16(const unsigned char *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint16_t le16(const unsigned char *p)
{
    // Example: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void putLe16(unsigned char *p, std::uint32_t v)
{
    // Bits of v above the low 16 are dropped: 0x12345 is stored as 0x45, 0x23.
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
inline void putLe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
inline void putBe16(unsigned char *p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>((v >> 8) & 0xFF);
    p[1] = static_cast<unsigned char>(v & 0xFF);
}
inline void putBe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (24 - 8 * i)) & 0xFF);
}

} // namespace Bytes
