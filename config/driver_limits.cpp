#include "driver_limits.h"

#include "driver_encoding.h"
#include "operating_mode.h"

#include <QString>
#include <algorithm>

namespace DriverLimits {

namespace {

/// A list index, or -1 (no selection) when @p index is not one of @p count choices.
int choice(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

} // namespace

double asShown(double value, const Real &range, double maximum)
{
    // A spin box rounds through its text with its decimals, then bounds.
    const double rounded = QString::number(value, 'f', range.decimals).toDouble();
    return std::clamp(rounded, range.minimum, maximum);
}

// FIELD COPY: each driver field with limits, as its control holds it.
DrvSettingsRecord asShown(DrvSettingsRecord s, double currentMaximum)
{
    s.StepMode = choice(s.StepMode, DriverEncoding::StepModeMaximum + 1);
    s.DecayMode = choice(s.DecayMode, DriverEncoding::DecayModeMaximum + 1);
    s.PredriverSpeed = choice(s.PredriverSpeed, PredriverSpeedCount);
    s.AdaptiveBlanking = choice(s.AdaptiveBlanking, AdaptiveBlankingCount);
    const DriverEncoding::PredriverCodes codes = DriverEncoding::predriverCodes(s.PredriverSpeed);
    s.DTIME = codes.DTIME;
    s.TDRIVE = codes.TDRIVE;
    s.IDRIVE = codes.IDRIVE;

    s.FullScaleCurrent = asShown(s.FullScaleCurrent, Current, currentMaximum);
    s.IdleCurrent = asShown(s.IdleCurrent, Current, currentMaximum);
    s.ReducedCurrent = asShown(s.ReducedCurrent, Current, Current.maximum);
    s.TemperatureLimit = std::clamp(s.TemperatureLimit, TemperatureLimit.minimum, TemperatureLimit.maximum);
    s.I2CAddress = static_cast<quint8>(std::clamp(int(s.I2CAddress), I2CAddress.minimum, I2CAddress.maximum));

    // A time entered in its box moves the slider to the nearest code, and the
    // box shows that code's time; the off time pulls a longer mixed decay
    // time down to it.
    s.TBLANK = DriverEncoding::blankingCodeFromTime(asShown(s.BlankingTime, BlankingTime, BlankingTime.maximum));
    s.TOFF = DriverEncoding::halfMicrosecondCodeFromTime(
        asShown(s.FixedOffTime, HalfMicrosecondTime, HalfMicrosecondTime.maximum));
    s.TDECAY = std::min(s.TOFF, DriverEncoding::halfMicrosecondCodeFromTime(asShown(
                                    s.MixedDecayTime, HalfMicrosecondTime, HalfMicrosecondTime.maximum)));
    s.BlankingTime = asShown(DriverEncoding::blankingTimeFromCode(s.TBLANK), BlankingTime, BlankingTime.maximum);
    s.FixedOffTime = asShown(DriverEncoding::halfMicrosecondTimeFromCode(s.TOFF), HalfMicrosecondTime,
                             HalfMicrosecondTime.maximum);
    s.MixedDecayTime = asShown(DriverEncoding::halfMicrosecondTimeFromCode(s.TDECAY), HalfMicrosecondTime,
                               HalfMicrosecondTime.maximum);

    OperatingMode::settle(s);
    s.DriverName.truncate(DriverNameLength);
    return s;
}

} // namespace DriverLimits
