// Writes this project's stand-in for the board's application image:
//   resources/firmware/zerode60_firmware.bin
//
// The stand-in is a deterministic image built only from what the program and
// the boot loader rely on; simulated boards run it, real boards never get it:
//   0x0000..0x1FFF  boot-loader sectors 0 and 1: left erased (0xFF), since the
//                   program never erases, writes or verifies them;
//   0x2000..0x2007  the application header (magic "Z60A", the version below,
//                   two reserved 0xFF bytes);
//   0x2008..        the identification text StandInImage::IdentificationText,
//                   by which the program knows the stand-in, then pseudo-random
//                   bytes from a fixed-seed xorshift32 generator standing in
//                   for code, up to ApplicationEnd; the last bytes stay erased.
// The same source gives the same image on every machine; the generated file is
// committed and is the build's default ZERODE60_FIRMWARE_IMAGE.
//
// Usage: make_firmware_image <output.bin>      write the image
//        make_firmware_image --check <file>    exit 1 unless <file> is the image
#include "firmware_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t Seed = 0x5A363009u;
constexpr int ApplicationEnd = FlashMap::Size - 512;
// The stand-in's application version: the one simulated boards are brought to.
constexpr int VersionHigh = 0x01;
constexpr int VersionLow = 0x09;

std::vector<unsigned char> makeImage()
{
    std::vector<unsigned char> flash(FlashMap::Size, FlashMap::ErasedByte);
    AppHeader::write(flash.data(), VersionHigh, VersionLow);
    int address = StandInImage::Identification;
    for (const char c : StandInImage::IdentificationText)
        flash[static_cast<std::size_t>(address++)] = static_cast<unsigned char>(c);
    std::uint32_t state = Seed;
    for (; address < ApplicationEnd; ++address) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        flash[static_cast<std::size_t>(address)] = static_cast<unsigned char>(state >> 24);
    }
    return flash;
}

int check(const char *path, const std::vector<unsigned char> &image)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::vector<unsigned char> stored(image.size() + 1);
    const std::size_t n = std::fread(stored.data(), 1, stored.size(), f);
    std::fclose(f);
    if (n != image.size() || std::memcmp(stored.data(), image.data(), image.size()) != 0) {
        std::fprintf(stderr, "%s is not the generated image; run make_firmware_image to regenerate it\n", path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<unsigned char> image = makeImage();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
        return check(argv[2], image);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bin> | --check <file>\n", argv[0]);
        return 2;
    }
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        if (f)
            std::fclose(f);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
