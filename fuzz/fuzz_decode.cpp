// The decoders on their own: device information (0x01), real-time data
// (0xA0), driver values (0x81) with their conversion to settings, other
// settings (0x87).
//
// Input: records of one selector byte (modulo the decoder table) and a
// 64-byte report; a short last record is padded with zeros. A sequence lets
// the real-time filter see histories and the settings build on each other.

#include "fuzz_support.h"

#include "board_codecs.h"
#include "byte_order.h"
#include "carried_firmware.h"
#include "driver_encoding.h"
#include "report_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr quint32 TwelveBits = 0xFFF;
constexpr quint32 CurrentWordBits = 0x3FF; // code and gain index
// The largest current a code can stand for: code 255 at gain 5.
const double MaxCurrent = DriverEncoding::decodeCurrent(255, 0);

/// What a sequence of reports carries from one to the next.
struct State {
    RTData realTime;
    DrvSettingsRecord settings;
    TrajectorySettingsRecord trajectory;
};

void checkDeviceInfo(const unsigned char *report, State &)
{
    const DeviceInfo info = decodeDeviceInfo(report, AppHeader::read(CarriedFirmware::Image));
    FUZZ_REQUIRE(info.SerialText.size() == 4 * 10 + 3);
    FUZZ_REQUIRE(info.BootloaderMode == (info.Mode == Report::InfoReply::BootloaderMode));
    // Every serial bit reaches the key: flipping one flips the key.
    unsigned char flipped[Report::InSize];
    std::copy(report, report + Report::InSize, flipped);
    flipped[Report::InfoReply::Serial + report[0] % Report::InfoReply::SerialLength] ^= 0x01;
    FUZZ_REQUIRE(decodeReportKey(flipped) != decodeReportKey(report));
    const double temperature = decodeInfoTemperature(report);
    FUZZ_REQUIRE(temperature >= 0.0 && temperature <= 65535 * 0.125);
}

void checkRealTime(const unsigned char *report, State &state)
{
    const RTData d = decodeRealTime(report, state.realTime);
    FUZZ_REQUIRE(std::isfinite(d.SupplyVoltage) && d.SupplyVoltage >= 0.0);
    FUZZ_REQUIRE(std::isfinite(d.Temperature) && std::isfinite(d.TemperatureFiltered));
    FUZZ_REQUIRE(std::isfinite(d.SupplyVoltageFiltered));
    // Nothing but the previous record and the report goes in.
    const RTData again = decodeRealTime(report, state.realTime);
    FUZZ_REQUIRE(again.TemperatureFiltered == d.TemperatureFiltered && again.SupplyVoltageFiltered == d.SupplyVoltageFiltered);
    const auto [low, high] = std::minmax_element(d.VoltageHistory, d.VoltageHistory + 5);
    FUZZ_REQUIRE(d.SupplyVoltageFiltered >= *low - 1e-9 && d.SupplyVoltageFiltered <= *high + 1e-9);
    FUZZ_REQUIRE(d.MotorCurrent >= 0.0 && d.MotorCurrent <= MaxCurrent);
    FUZZ_REQUIRE(d.FaultFlags >= 0 && d.FaultFlags <= Report::RtReport::FaultMask);
    FUZZ_REQUIRE(d.MotorCurrent == 0.0 || (d.FaultFlags == 0 && d.DriverEnabled && d.MotorPowerAvailable));
    FUZZ_REQUIRE(d.TrajCalcTickRate == int(Bytes::le16(report + Report::RtReport::TickCount)) * 20);
    state.realTime = d;
}

// A current decoded from a register comes back from the encoder within one
// code step of the chosen gain.
void checkCurrentRoundTrip(double amperes)
{
    FUZZ_REQUIRE(std::isfinite(amperes) && amperes >= 0.0 && amperes <= MaxCurrent + 1e-9);
    const DriverEncoding::CurrentCode c = DriverEncoding::encodeCurrent(amperes);
    FUZZ_REQUIRE(c.code >= 0 && c.code <= 255 && c.gainIndex >= 0 && c.gainIndex <= 3);
    const double back = DriverEncoding::decodeCurrent(c.code, c.gainIndex);
    const double step = DriverEncoding::decodeCurrent(1, c.gainIndex);
    FUZZ_REQUIRE(back <= amperes + 1e-9 && amperes - back <= step + 1e-9);
}

void checkDriverValues(const unsigned char *report, State &state)
{
    const BoardDriverValues values = decodeDriverValues(report);
    // The PWM mode, a register bit, rules out the BINx buttons whatever was set before.
    state.settings.BINxButtonsMode = report[0] & 0x01;
    state.settings = DriverEncoding::registersToSettings(values.Registers, state.settings);
    const DrvSettingsRecord &s = state.settings;
    FUZZ_REQUIRE(s.StepMode >= 0 && s.StepMode <= 15);
    FUZZ_REQUIRE(s.PredriverSpeed >= 0 && s.PredriverSpeed <= 3);
    FUZZ_REQUIRE(s.DecayMode >= 0 && s.DecayMode <= 7);
    FUZZ_REQUIRE(s.TemperatureLimit >= 0 && s.TemperatureLimit <= 255);
    FUZZ_REQUIRE(s.FixedOffTime >= 0.5 && s.FixedOffTime <= 128.0);
    FUZZ_REQUIRE(s.MixedDecayTime >= 0.5 && s.MixedDecayTime <= 128.0);
    FUZZ_REQUIRE(s.BlankingTime >= 0.02 && s.BlankingTime <= 5.12 + 1e-9);
    FUZZ_REQUIRE(!(s.PWMMode && s.BINxButtonsMode));
    checkCurrentRoundTrip(s.FullScaleCurrent);
    checkCurrentRoundTrip(s.IdleCurrent);
    checkCurrentRoundTrip(s.ReducedCurrent);

    // Written back, every register stays inside its bits.
    const DriverRegistersRecord r = DriverEncoding::settingsToRegisters(s);
    for (quint32 reg : {r.CtrlReg, r.CurrentReg, r.OffTimeReg, r.BlankReg, r.DecayReg, r.Reg5, r.DriveReg, r.Reg7})
        FUZZ_REQUIRE(reg <= TwelveBits);
    FUZZ_REQUIRE(r.TempLimitWord <= 0xFF);
    FUZZ_REQUIRE(r.IdleCurrentWord <= CurrentWordBits && r.ReducedCurrentWord <= CurrentWordBits);
    FUZZ_REQUIRE(((r.CtrlReg >> 3) & 0xF) == quint32(s.StepMode));
}

void checkOtherSettings(const unsigned char *report, State &state)
{
    const TrajectorySettingsRecord before = state.trajectory;
    state.trajectory = decodeOtherSettings(report, before);
    const TrajectorySettingsRecord &t = state.trajectory;
    // Only the fields the reply carries change.
    FUZZ_REQUIRE(t.FinalPosition == before.FinalPosition && t.RequestedSpeed == before.RequestedSpeed);
    FUZZ_REQUIRE(t.PosLimitUpper == before.PosLimitUpper && t.SmallStep == before.SmallStep);
    FUZZ_REQUIRE(t.MaxSpeed == qint32(Bytes::le32(report + Report::OtherSettingsReply::MaxSpeed)));
}

using Decoder = void (*)(const unsigned char *, State &);
const Decoder Decoders[] = {checkDeviceInfo, checkRealTime, checkDriverValues, checkOtherSettings};
constexpr std::size_t DecoderCount = sizeof Decoders / sizeof Decoders[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    State state;
    constexpr std::size_t Record = 1 + Report::InSize;
    for (std::size_t at = 0; at < size; at += Record) {
        unsigned char report[Report::InSize] = {};
        const std::size_t length = std::min<std::size_t>(Report::InSize, size - at - 1);
        std::memcpy(report, data + at + 1, length);
        Decoders[data[at] % DecoderCount](report, state);
    }
    return 0;
}
