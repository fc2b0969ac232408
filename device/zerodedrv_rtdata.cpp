// Decoding and smoothing of the 0xA0 real-time reports.
#include "zerodedrv.h"

#include "byte_order.h"
#include "driver_encoding.h"
#include "operating_mode.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr double MotorPowerThresholdV = 8.0;

double rawToSupplyVoltage(unsigned raw)
{
    return raw * (1.0 / 1024.0) * 3.3 * 49.2 / 2.2;
}

// Pushes a sample into a newest-first history of five and returns the mean
// of the three middle samples.
double filterSample(double (&history)[5], double sample)
{
    std::copy_backward(history, history + 4, history + 5);
    history[0] = sample;
    const auto [low, high] = std::minmax_element(history, history + 5);
    const double sum = std::accumulate(history, history + 5, 0.0);
    return (sum - *high - *low) / 3.0;
}

} // namespace

void ZerodeDRV::DecodeRTData()
{
    namespace RT = Report::RtReport;
    const unsigned char *r = InReport;

    SupplyVoltage = rawToSupplyVoltage(Bytes::be16(r + RT::SupplyVoltage));
    Temperature = (Bytes::be16(r + RT::Temperature) * 0.125 + Temperature) * 0.5;
    MotorPowerAvailable = SupplyVoltage >= MotorPowerThresholdV;
    VM_T_Filter();
    TrajCalcTickRate = Bytes::le16(r + RT::TickCount) * 20;

    FaultFlags = r[RT::Faults] & RT::FaultMask;
    DriverState = r[RT::DriverState];
    DriverMode = r[RT::DriverMode];
    OperatingMode::takeReportedMode(DrvSettings, r[RT::DriverMode]);

    const unsigned char inputs = r[RT::InputBits];
    InBootloaderOverride = inputs & RT::BootloaderOverride;
    DriverEnabled = inputs & RT::Enable;
    InStep = inputs & RT::Step;
    InDir = inputs & RT::Dir;
    InBin1 = inputs & RT::Bin1;
    InBin2 = inputs & RT::Bin2;
    InEndSwitch = inputs & RT::EndSwitch;

    MotorCurrent = (MotorPowerAvailable && DriverEnabled && FaultFlags == 0)
        ? DriverEncoding::decodeCurrent(r[RT::CurrentTorque], r[RT::CurrentGain] & 0x03)
        : 0.0;

    TrajectorySettings.CurrentPosition = static_cast<qint32>(Bytes::be32(r + RT::Position));
    TrajectorySettings.CurrentSpeed = static_cast<qint32>(Bytes::be32(r + RT::Speed));
}

void ZerodeDRV::VM_T_Filter()
{
    SupplyVoltageFiltered = filterSample(VoltageHistory, SupplyVoltage);
    TemperatureFiltered = filterSample(TemperatureHistory, Temperature);
}
