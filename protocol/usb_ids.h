#pragma once

#include <cstdint>

/// USB identity of the Zerode60 board.
namespace ZerodeUsb {
constexpr std::uint16_t VendorId = 0x1209;
constexpr std::uint16_t ProductId = 0x6060;
constexpr const char *Manufacturer = "Dovido";
} // namespace ZerodeUsb
