#pragma once

#include "driver_settings.h"

/// The values the Driver setup tab's controls can hold, and the driver
/// settings as those controls hold them. The window sets its controls' ranges
/// from here, and a settings file is limited by the same rules wherever it is
/// loaded, so the window and the command-line tool write the same registers
/// for the same file.
namespace DriverLimits {

/// A value shown in a spin box with @p decimals places.
struct Real {
    double minimum;
    double maximum;
    int decimals;
};

/// A whole-number value.
struct Whole {
    int minimum;
    int maximum;
};

/// Full-scale, idle and reduced current, A.
constexpr Real Current{0.0, 6.0, 1};
/// The full-scale and idle current with the advanced controls shown, A.
constexpr double AdvancedCurrentMaximum = 15.0;
constexpr Whole TemperatureLimit{0, 120}; ///< degC
constexpr Whole I2CAddress{1, 127};
/// The TBLANK, TDECAY and TOFF codes, as the timing sliders hold them.
constexpr Whole TimingCode{0, 255};
/// Blanking time, us: the times of TBLANK codes 0..255.
constexpr Real BlankingTime{0.02, 5.12, 2};
/// Mixed decay and fixed off time, us: the times of TDECAY / TOFF codes 0..255.
constexpr Real HalfMicrosecondTime{0.5, 128.0, 1};
/// The choices of the pre-driver speed and adaptive blanking lists.
constexpr int PredriverSpeedCount = 4;
constexpr int AdaptiveBlankingCount = 2;
/// Characters of the driver name.
constexpr int DriverNameLength = 32;

/// @p value as a spin box of @p range with @p maximum keeps it: rounded to
/// the range's decimals, then limited to [range.minimum, @p maximum].
double asShown(double value, const Real &range, double maximum);

/// @p settings as the Driver setup tab shows them and reads them back, so
/// what is written is what the window would write:
/// - the currents, the temperature limit and the I2C address limited to their
///   ranges and the currents rounded to 0.1 A; the full-scale and idle
///   current up to @p currentMaximum, the reduced current up to Current.maximum;
/// - a step mode, decay mode, pre-driver speed or adaptive blanking that is
///   no choice of its list becomes -1, no selection (a write refuses an unset
///   step or decay mode);
/// - the three times limited and snapped to the time of their nearest code,
///   the mixed decay time no longer than the off time, and TBLANK, TDECAY,
///   TOFF set to those codes; DTIME, TDRIVE and IDRIVE from the pre-driver speed;
/// - the DC-motor mode clears the BINx buttons mode;
/// - the name cut to DriverNameLength characters.
DrvSettingsRecord asShown(DrvSettingsRecord settings, double currentMaximum = Current.maximum);

} // namespace DriverLimits
