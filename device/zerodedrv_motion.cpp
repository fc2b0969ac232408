// Motion commands with a payload: the step generator and the trajectory.
#include "zerodedrv.h"

#include "board_codecs.h"
#include "operating_mode.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr qint64 StepTimerHz = 4800000;
} // namespace

int ZerodeDRV::SetStepSpeed(int speed)
{
    // Speeds beyond the timer rate would give a zero period and a division by
    // zero; the timer cannot step faster than one step per count anyway.
    const qint64 magnitude = std::min<qint64>(std::llabs(static_cast<qint64>(speed)), StepTimerHz);
    SpeedMagnitude = static_cast<qint32>(magnitude);
    SpeedDirection = speed >= 0 ? 1 : 0;
    StepPeriod = magnitude != 0 ? static_cast<qint32>(StepTimerHz / magnitude - 1) : -1;

    encodeStepSpeed(OutReport, StepPeriod, SpeedDirection);
    SendReport();

    if (magnitude == 0)
        return 0;
    return static_cast<int>((speed < 0 ? -StepTimerHz : StepTimerHz) / (StepPeriod + 1));
}

int ZerodeDRV::WriteTrajectory()
{
    encodeTrajectory(OutReport, TrajectorySettings, OperatingMode::trajectoryModeBits(DrvSettings));
    return SendReport();
}

qint64 ZerodeDRV::AutoRunActualSpeed(qint64 requestedSpeed)
{
    // The board turns the speed into a whole number of timer counts per step.
    const qint64 counts = requestedSpeed != 0 ? StepTimerHz / requestedSpeed : 0;
    return counts != 0 ? StepTimerHz / counts : 0;
}
