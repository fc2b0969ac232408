#pragma once

#include <QtGlobal>

/// The two PWM channels of the DC-motor mode: what the user asks for and the
/// timer values the board needs for it (ZerodeDRV::CalculatePWMTimers).
struct PwmSettingsRecord {
    qint32 DutyA = 0;              ///< channel A duty, %, -100..100; the sign picks the bridge direction
    qint32 DutyB = 0;              ///< channel B duty, %, -100..100
    qint32 PwmFrequency = 0;       ///< requested frequency, Hz, 10..100000
    qint32 PwmPeriod = 0;          ///< PWM timer reload value
    qint32 ForwardA = 0;           ///< 0..100
    qint32 ReverseA = 0;           ///< 0..100
    qint32 ForwardB = 0;           ///< 0..100
    qint32 ReverseB = 0;           ///< 0..100
    qint32 ActualPwmFrequency = 0; ///< Hz, the frequency the integer period really gives
};
