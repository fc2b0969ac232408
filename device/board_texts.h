#pragma once

#include <QString>
#include <QStringList>

/// The words the board's real-time state is shown with, for the window's
/// status panel and the command-line tool alike.
namespace BoardTexts {

/// Number of driver states the board reports (0..5).
constexpr int DriverStateCount = 6;
/// Number of driver modes the board reports (1..6).
constexpr int DriverModeCount = 6;

/// The driver status line for a DriverState, "No motor power available" ..
/// "Driver in PWM mode"; a state the board should never report gives
/// "Unknown driver state (N)".
QString driverState(int state);

/// The caption of a DriverMode, "Default (ext Step/Dir)" .. "Speed / Auto run
/// mode"; a mode outside 1..6 gives "Unknown mode (N)".
QString driverMode(int mode);

/// One line per set fault bit, in the order 0x01, 0x02, 0x04, 0x08, 0x10, 0x20
/// ("Device has entered overtemperature shutdown." ...); bits above 0x20 are ignored.
QStringList faults(int faultFlags);

/// "Fault no. 0x3 detected" (upper-case hexadecimal, no leading zeros), or
/// "Driver OK" when no bit is set.
QString faultSummary(int faultFlags);

/// A firmware version as the program prints it, e.g. "0x0109".
QString firmwareVersion(int high, int low);

} // namespace BoardTexts
