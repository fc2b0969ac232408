// The decoders on their own: device information (0x01), real-time data
// (0xA0), driver values (0x81) with their conversion to settings, other
// settings (0x87).
//
// Input: records of one selector byte (modulo the decoder table) and a
// 64-byte report; a short last record is padded with zeros. A sequence lets
// the real-time filter see histories.

#include "fuzz_support.h"

#include "byte_order.h"
#include "driver_encoding.h"
#include "report_layout.h"
#include "zerodedrv.h"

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

void checkDeviceInfo(ZerodeDRV &link)
{
    link.DecodeDeviceInfo();
    FUZZ_REQUIRE(link.SerialText.size() == 4 * 10 + 3);
    quint32 key = 0;
    for (int word = 0; word < 4; ++word)
        key ^= Bytes::be32(link.InReport + Report::InfoReply::Serial + 4 * word);
    FUZZ_REQUIRE(link.ReportKey == key);
    FUZZ_REQUIRE(link.BootloaderMode == (link.Mode == Report::InfoReply::BootloaderMode));
    FUZZ_REQUIRE(link.Temperature >= 0.0 && link.Temperature <= 65535 * 0.125);
}

void checkRealTime(ZerodeDRV &link)
{
    link.DecodeRTData();
    FUZZ_REQUIRE(std::isfinite(link.SupplyVoltage) && link.SupplyVoltage >= 0.0);
    FUZZ_REQUIRE(std::isfinite(link.Temperature) && std::isfinite(link.TemperatureFiltered));
    FUZZ_REQUIRE(std::isfinite(link.SupplyVoltageFiltered));
    FUZZ_REQUIRE(link.MotorCurrent >= 0.0 && link.MotorCurrent <= MaxCurrent);
    FUZZ_REQUIRE(link.FaultFlags >= 0 && link.FaultFlags <= Report::RtReport::FaultMask);
    FUZZ_REQUIRE(link.MotorCurrent == 0.0 || (link.FaultFlags == 0 && link.DriverEnabled && link.MotorPowerAvailable));
    FUZZ_REQUIRE(link.TrajCalcTickRate == int(Bytes::le16(link.InReport + Report::RtReport::TickCount)) * 20);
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

void checkDriverValues(ZerodeDRV &link)
{
    link.Buffer2DriverRegisters();
    link.RegistersToSettings();
    const DrvSettingsRecord &s = link.DrvSettings;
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
    link.SettingsToRegisters();
    const DriverRegistersRecord &r = link.DriverRegisters;
    for (quint32 reg : {r.CtrlReg, r.CurrentReg, r.OffTimeReg, r.BlankReg, r.DecayReg, r.Reg5, r.DriveReg, r.Reg7})
        FUZZ_REQUIRE(reg <= TwelveBits);
    FUZZ_REQUIRE(r.TempLimitWord <= 0xFF);
    FUZZ_REQUIRE(r.IdleCurrentWord <= CurrentWordBits && r.ReducedCurrentWord <= CurrentWordBits);
    FUZZ_REQUIRE(((r.CtrlReg >> 3) & 0xF) == quint32(s.StepMode));
}

void checkOtherSettings(ZerodeDRV &link)
{
    const TrajectorySettingsRecord before = link.TrajectorySettings;
    link.Buffer2OtherSettings();
    const TrajectorySettingsRecord &t = link.TrajectorySettings;
    // Only the fields the reply carries change.
    FUZZ_REQUIRE(t.FinalPosition == before.FinalPosition && t.RequestedSpeed == before.RequestedSpeed);
    FUZZ_REQUIRE(t.PosLimitUpper == before.PosLimitUpper && t.SmallStep == before.SmallStep);
    FUZZ_REQUIRE(t.MaxSpeed == qint32(Bytes::le32(link.InReport + Report::OtherSettingsReply::MaxSpeed)));
}

using Decoder = void (*)(ZerodeDRV &);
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
    ZerodeDRV link;
    constexpr std::size_t Record = 1 + Report::InSize;
    for (std::size_t at = 0; at < size; at += Record) {
        std::memset(link.InReport, 0, sizeof link.InReport);
        const std::size_t length = std::min<std::size_t>(Report::InSize, size - at - 1);
        std::memcpy(link.InReport, data + at + 1, length);
        Decoders[data[at] % DecoderCount](link);
    }
    return 0;
}
