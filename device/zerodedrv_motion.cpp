// Motion commands with a payload: the step generator and the trajectory.
#include "zerodedrv.h"

#include "byte_order.h"
#include "operating_mode.h"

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

    OutReport[Report::Out::Command] = Report::Cmd::SetStepSpeed;
    Bytes::putLe32(OutReport + Report::StepSpeedCmd::Period, static_cast<quint32>(StepPeriod));
    OutReport[Report::StepSpeedCmd::Direction] = static_cast<unsigned char>(SpeedDirection);
    SendReport();

    if (magnitude == 0)
        return 0;
    return static_cast<int>((speed < 0 ? -StepTimerHz : StepTimerHz) / (StepPeriod + 1));
}

int ZerodeDRV::WriteTrajectory()
{
    namespace T = Report::TrajectoryCmd;
    const TrajectorySettingsRecord &t = TrajectorySettings;
    OutReport[Report::Out::Command] = Report::Cmd::WriteTrajectory;
    OutReport[T::ModeBits] = OperatingMode::trajectoryModeBits(DrvSettings);
    Bytes::putLe32(OutReport + T::FinalPosition, static_cast<quint32>(t.FinalPosition));
    Bytes::putLe32(OutReport + T::MaxSpeed, static_cast<quint32>(t.MaxSpeed));
    Bytes::putLe32(OutReport + T::MaxAccel, static_cast<quint32>(t.MaxAccel));
    Bytes::putLe32(OutReport + T::MaxDecel, static_cast<quint32>(t.MaxDecel));
    OutReport[T::Flags] = static_cast<unsigned char>((t.EnableEndSwitch ? T::EnableEndSwitch : 0)
                                                     | (t.NCTypeSwitch ? T::NCTypeSwitch : 0)
                                                     | (t.AutoRunInvertDirection ? T::AutoRunInvertDirection : 0));
    Bytes::putLe32(OutReport + T::BIN1Steps, static_cast<quint32>(t.BIN1Steps));
    Bytes::putLe32(OutReport + T::BIN2Steps, static_cast<quint32>(t.BIN2Steps));
    Bytes::putLe32(OutReport + T::RequestedSpeed, static_cast<quint32>(t.RequestedSpeed));
    return SendReport();
}

qint64 ZerodeDRV::AutoRunActualSpeed(qint64 requestedSpeed)
{
    // The board turns the speed into a whole number of timer counts per step.
    const qint64 counts = requestedSpeed != 0 ? StepTimerHz / requestedSpeed : 0;
    return counts != 0 ? StepTimerHz / counts : 0;
}
