#include "sim_firmware.h"

#include "firmware_header.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A small deterministic generator, so that images are the same on every run.
class ByteStream
{
public:
    explicit ByteStream(std::uint32_t seed) : state(seed ? seed : 1u) {}
    unsigned char next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<unsigned char>(state >> 24);
    }

private:
    std::uint32_t state;
};

constexpr int BootLoaderSize = FlashMap::ApplicationStart;
// The application fills its area up to here; the rest stays erased.
constexpr int ApplicationEnd = FlashMap::Size - 1000;

} // namespace

namespace SimFirmware {

QByteArray bootLoader()
{
    QByteArray bytes(BootLoaderSize, static_cast<char>(FlashMap::ErasedByte));
    ByteStream code(0xB007'10ADu);
    for (int i = 0; i < 6000; ++i)
        bytes[i] = static_cast<char>(code.next());
    return bytes;
}

QByteArray flashImage(int high, int low)
{
    std::vector<unsigned char> flash(FlashMap::Size, FlashMap::ErasedByte);
    const QByteArray loader = bootLoader();
    std::copy(loader.begin(), loader.end(), flash.begin());
    AppHeader::write(flash.data(), high, low);
    ByteStream code(0xA9900000u ^ static_cast<std::uint32_t>((high << 8) | low));
    for (int i = FlashMap::ApplicationStart + AppHeader::Size; i < ApplicationEnd; ++i)
        flash[i] = code.next();
    return QByteArray(reinterpret_cast<const char *>(flash.data()), FlashMap::Size);
}

} // namespace SimFirmware
