/*
 * Turns the numbers in the board's real-time reports into display text, using fixed tables and no
 * stored state. A state, mode or fault value the tables do not cover gives an "Unknown" line
 * carrying the raw number, or is dropped in the case of fault bits.
 */
#include "board_texts.h"

#include "report_layout.h"

#include <array>

namespace BoardTexts {

namespace {

// Indexed directly by the state byte, so the order must follow the board's state codes 0..5.
const std::array<const char *, DriverStateCount> StateTexts = {
    "No motor power available", "Driver Disabled (Sleep)", "Driver Active",
    "Driver IDLE",              "Driver Overheated",       "Driver in PWM mode",
};

// Modes are numbered from 1, so mode N is entry N-1.
const std::array<const char *, DriverModeCount> ModeTexts = {
    "Default (ext Step/Dir)", "Step/Dir", "DC motor (2x)", "Trajectory", "BINx Up/Down", "Speed / Auto run mode",
};

struct FaultText {
    int bit;
    const char *text;
};

// faults() walks this table in order, so its order is the order of the returned lines.
const std::array<FaultText, 6> FaultTexts = {{
    {Report::RtReport::OverTemperature, "Device has entered overtemperature shutdown."},
    {Report::RtReport::OverCurrentA, "Channel A overcurrent shutdown. Please check wireing or possible short circuit."},
    {Report::RtReport::OverCurrentB, "Channel B overcurrent shutdown. Please check wireing or possible short circuit."},
    {Report::RtReport::PredriverA, "Channel A predriver fault. Please check driver settings."},
    {Report::RtReport::PredriverB, "Channel B predriver fault. Please check driver settings."},
    {Report::RtReport::LowSupplyVoltage, "Power supply voltage too low."},
}};

} // namespace

QString driverState(int state)
{
    // The state is one byte straight from the board: a newer firmware may
    // report a state this program has no text for.
    if (state >= 0 && state < DriverStateCount)
        return QString::fromLatin1(StateTexts[size_t(state)]);
    return QStringLiteral("Unknown driver state (%1)").arg(state);
}

QString driverMode(int mode)
{
    // Mode 4 gives ModeTexts[3], "Trajectory"; modes 0 and 7 fall through to the unknown text.
    if (mode >= 1 && mode <= DriverModeCount)
        return QString::fromLatin1(ModeTexts[size_t(mode - 1)]);
    return QStringLiteral("Unknown mode (%1)").arg(mode);
}

QStringList faults(int faultFlags)
{
    QStringList lines;
    for (const FaultText &fault : FaultTexts)
        if (faultFlags & fault.bit)
            lines.append(QString::fromLatin1(fault.text));
    return lines;
}

QString faultSummary(int faultFlags)
{
    // Only a positive value counts as a fault; zero or a negative value gives "Driver OK". For
    // example, 0x23 gives "Fault no. 0x23 detected".
    if (faultFlags > 0)
        return QString::asprintf("Fault no. 0x%0X detected", unsigned(faultFlags));
    return QStringLiteral("Driver OK");
}

QString firmwareVersion(int high, int low)
{
    // Each byte is padded to two digits, but a value above 0xFF prints with more digits and shifts
    // the pair.
    return QString::asprintf("0x%02X%02X", unsigned(high), unsigned(low));
}

} // namespace BoardTexts
