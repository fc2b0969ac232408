#pragma once

#include <QByteArray>

/// Flash contents for simulated boards: a boot loader that never changes and
/// application images of any version, each starting with the application
/// header. The contents are deterministic stand-ins for machine code.
namespace SimFirmware {

/// The boot loader, sectors 0 and 1 (8192 bytes), the same on every board.
QByteArray bootLoader();

/// A whole flash image (32768 bytes): the boot loader followed by an
/// application of version @p high / @p low. Different versions differ in
/// every application sector; the application's last bytes are left erased.
QByteArray flashImage(int high, int low);

} // namespace SimFirmware
