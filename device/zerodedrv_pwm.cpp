// The PWM outputs of the DC-motor mode: timer values and command 0xB0.
#include "zerodedrv.h"

#include "board_codecs.h"

#include <algorithm>

namespace {
constexpr qint32 PwmTimerHz = 480000;
constexpr qint32 MaxDuty = 100;

/// Splits a signed duty into the forward and reverse duty of one bridge.
void splitDuty(qint32 duty, qint32 &forward, qint32 &reverse)
{
    // Duties beyond +-100 % would not fit the report's percent bytes.
    const qint32 d = std::clamp(duty, -MaxDuty, MaxDuty);
    forward = d > 0 ? d : 0;
    reverse = d > 0 ? 0 : -d;
}
} // namespace

void ZerodeDRV::CalculatePWMTimers()
{
    PwmSettingsRecord &p = PwmSettings;
    // The controls stay within 10..100000 Hz; a frequency beyond the timer
    // rate (or none) would give a zero divisor, so the timer's own bounds hold.
    const qint32 counts = PwmTimerHz / std::clamp(p.PwmFrequency, 1, PwmTimerHz);
    p.PwmPeriod = counts - 1;
    p.ActualPwmFrequency = PwmTimerHz / counts;
    splitDuty(p.DutyA, p.ForwardA, p.ReverseA);
    splitDuty(p.DutyB, p.ForwardB, p.ReverseB);
}

int ZerodeDRV::WritePWMSettings()
{
    encodePwm(OutReport, PwmSettings);
    return SendReport();
}
