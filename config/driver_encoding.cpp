/*
 * Converts between the driver settings and the board's register words. A current becomes an 8-bit
 * code plus a 2-bit gain index. Each time becomes a code counted in fixed steps from one step.
 * settingsToRegisters limits each field to the width of its bits before shifting it into place.
 * registersToSettings masks the fields back out, rebuilds the times from their codes, and lets
 * OperatingMode::settle adjust the mode flags.
 */
#include "driver_encoding.h"

#include "operating_mode.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace DriverEncoding {

namespace {

// A code is gain * 8.448 * amperes / 2.75, and a decode reverses that.
constexpr double CurrentScale = 8.448;  // sense amplifier scale of the driver chip
constexpr double CurrentRefVolts = 2.75;
constexpr int MaxCode = 255;
constexpr double BlankingStepUs = 0.02;
constexpr double HalfMicrosecond = 0.5;

// Register constants and field positions.
constexpr quint32 CtrlBase = 0x001;
constexpr int CtrlStepModeShift = 3;
constexpr int CtrlGainShift = 8;
constexpr int CtrlDeadTimeShift = 10;
constexpr quint32 CurrentRegBase = 0x700;
constexpr int FlagShift = 8; // PWM mode, adaptive blanking and decay mode sit above the 8-bit codes
constexpr quint32 Reg5Value = 0xF00;
constexpr quint32 DriveRegBase = 0x00F;
constexpr int TDriveLowShift = 4;
constexpr int TDriveHighShift = 6;
constexpr int IDriveLowShift = 8;
constexpr int IDriveHighShift = 10;

constexpr int StepModeMax = 0xF;  // bits 3-6
constexpr int TwoBitMax = 0x3;
constexpr int DecayModeMax = 0x7; // bits 8-10

int limited(int value, int maximum)
{
    return std::clamp(value, 0, maximum);
}

quint32 field(int value, int maximum, int shift)
{
    return static_cast<quint32>(limited(value, maximum)) << shift;
}

quint32 currentWord(double amperes)
{
    const CurrentCode c = encodeCurrent(amperes);
    return (static_cast<quint32>(c.gainIndex) << CtrlGainShift) | static_cast<quint32>(c.code);
}

// The nearest code 0..255 to @p steps. Limited before rounding: a time from a
// configuration string can be far beyond any int, and NaN gives code 0.
int codeFromSteps(double steps)
{
    // This test is false for NaN as well as for zero and negative steps, so all of them give 0.
    if (!(steps > 0.0))
        return 0;
    if (steps >= MaxCode)
        return MaxCode;
    return qRound(steps);
}

int bits(quint32 word, int shift, int mask)
{
    return static_cast<int>((word >> shift) & static_cast<quint32>(mask));
}

} // namespace

CurrentCode encodeCurrent(double amperes)
{
    CurrentCode result;
    // Leaves the defaults: gain index 3 (gain 40) and code 0.
    if (!std::isfinite(amperes) || amperes <= 0.0)
        return result;
    // From gain 40 downwards, the first gain whose code fits in 8 bits; the
    // loop stops at gain 5 so an oversized current cannot run off the table.
    double code = 0.0;
    // Example: 1.0 A at gain 40 gives 337.92 / 2.75 = 122.88, which fits. For 3 A, gain 40 gives
    // 368.64, too large, so gain 20 gives 184.32.
    for (result.gainIndex = 3; result.gainIndex >= 0; --result.gainIndex) {
        code = (CurrentGain[result.gainIndex] * CurrentScale * amperes) / CurrentRefVolts;
        if (code <= MaxCode || result.gainIndex == 0)
            break;
    }
    // The cast truncates, so 122.88 becomes 122. At gain 5, 20 A gives 307.2, which min caps at
    // 255.
    result.code = static_cast<int>(std::min(code, double(MaxCode)));
    return result;
}

double decodeCurrent(int code, int gainIndex)
{
    // Masking with 3 keeps any gain index inside the four-entry table.
    return (code * CurrentRefVolts) / (CurrentGain[gainIndex & TwoBitMax] * CurrentScale);
}

double decodeCurrentWord(quint32 word)
{
    return decodeCurrent(bits(word, 0, MaxCode), bits(word, CtrlGainShift, TwoBitMax));
}

PredriverCodes predriverCodes(int predriverSpeed)
{
    // Each result is {DTIME, TDRIVE, IDRIVE}. Speeds 0 to 3 give a DTIME equal to the speed.
    switch (predriverSpeed) {
    case 1:
        return {1, 2, 1};
    case 2:
        return {2, 3, 1};
    case 3:
        return {3, 3, 0};
    default:
        return {0, 2, 1};
    }
}

double blankingTimeFromCode(int code)
{
    return (code + 1) * BlankingStepUs;
}

int blankingCodeFromTime(double microseconds)
{
    // Example: 1.0 us gives 1.0 / 0.02 - 1 = 49, and code 49 decodes to (49 + 1) * 0.02 = 1.0 us.
    return codeFromSteps(microseconds / BlankingStepUs - 1.0);
}

double halfMicrosecondTimeFromCode(int code)
{
    return (code + 1) * HalfMicrosecond;
}

int halfMicrosecondCodeFromTime(double microseconds)
{
    // Example: 2.0 us gives 2.0 / 0.5 - 1 = 3, and code 3 decodes to (3 + 1) * 0.5 = 2.0 us.
    return codeFromSteps(microseconds / HalfMicrosecond - 1.0);
}

DriverRegistersRecord settingsToRegisters(const DrvSettingsRecord &s)
{
    DriverRegistersRecord r;
    const CurrentCode fullScale = encodeCurrent(s.FullScaleCurrent);
    // Bit 0 is set from CtrlBase. The gain goes into bits 8-9, the step mode into bits 3-6 and
    // DTIME into bits 10-11.
    r.CtrlReg = CtrlBase | field(fullScale.gainIndex, TwoBitMax, CtrlGainShift)
        | field(s.StepMode, StepModeMax, CtrlStepModeShift) | field(s.DTIME, TwoBitMax, CtrlDeadTimeShift);
    r.CurrentReg = CurrentRegBase | static_cast<quint32>(fullScale.code);
    // PWMMode is a bool, so it sets only bit 8 above the 8-bit TOFF code.
    r.OffTimeReg = (quint32(s.PWMMode) << FlagShift) | field(s.TOFF, MaxCode, 0);
    r.BlankReg = field(s.AdaptiveBlanking, 1, FlagShift) | field(s.TBLANK, MaxCode, 0);
    r.DecayReg = field(s.DecayMode, DecayModeMax, FlagShift) | field(s.TDECAY, MaxCode, 0);
    r.Reg5 = Reg5Value;
    // IDRIVE and TDRIVE are each written twice, at a high and a low position, and DriveRegBase
    // sets the lowest four bits.
    r.DriveReg = field(s.IDRIVE, TwoBitMax, IDriveHighShift) | field(s.IDRIVE, TwoBitMax, IDriveLowShift)
        | field(s.TDRIVE, TwoBitMax, TDriveHighShift) | field(s.TDRIVE, TwoBitMax, TDriveLowShift) | DriveRegBase;
    r.Reg7 = 0;
    // Unlike the full-scale current, which is split between CurrentReg and CtrlReg, each of these
    // words holds both its code and its gain.
    r.IdleCurrentWord = currentWord(s.IdleCurrent);
    r.ReducedCurrentWord = currentWord(s.ReducedCurrent);
    r.TempLimitWord = field(s.TemperatureLimit, MaxCode, 0);
    return r;
}

DrvSettingsRecord registersToSettings(const DriverRegistersRecord &r, DrvSettingsRecord s)
{
    // The mask keeps CurrentReg's low 8 bits and drops its 0x700 base. The gain comes from
    // CtrlReg.
    s.FullScaleCurrent = decodeCurrent(bits(r.CurrentReg, 0, MaxCode), bits(r.CtrlReg, CtrlGainShift, TwoBitMax));
    s.IdleCurrent = decodeCurrentWord(r.IdleCurrentWord);
    s.ReducedCurrent = decodeCurrentWord(r.ReducedCurrentWord);

    s.StepMode = bits(r.CtrlReg, CtrlStepModeShift, StepModeMax);
    s.DTIME = bits(r.CtrlReg, CtrlDeadTimeShift, TwoBitMax);
    // The pre-driver speed is taken as DTIME, which matches predriverCodes. TDRIVE and IDRIVE keep
    // the caller's values.
    s.PredriverSpeed = s.DTIME;

    s.TOFF = bits(r.OffTimeReg, 0, MaxCode);
    s.PWMMode = bits(r.OffTimeReg, FlagShift, 1) != 0;
    s.FixedOffTime = halfMicrosecondTimeFromCode(s.TOFF);
    // Runs after PWMMode is decoded, because the header says PWM mode clears the BINx buttons
    // mode.
    OperatingMode::settle(s);

    s.AdaptiveBlanking = bits(r.BlankReg, FlagShift, 1);
    s.TBLANK = bits(r.BlankReg, 0, MaxCode);
    s.BlankingTime = blankingTimeFromCode(s.TBLANK);

    s.TemperatureLimit = bits(r.TempLimitWord, 0, MaxCode);

    s.TDECAY = bits(r.DecayReg, 0, MaxCode);
    s.DecayMode = bits(r.DecayReg, FlagShift, DecayModeMax);
    s.MixedDecayTime = halfMicrosecondTimeFromCode(s.TDECAY);
    return s;
}

} // namespace DriverEncoding
