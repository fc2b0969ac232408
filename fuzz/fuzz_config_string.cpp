// Configuration strings ("name;13 settings fields"), as they come from the
// configuration list and from settings files: parsed, turned into the codes
// the Driver setup tab derives from them, encoded into the registers.
//
// Input: the string as UTF-8.

#include "fuzz_support.h"

#include "driver_encoding.h"
#include "settings_text.h"

#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

constexpr quint32 TwelveBits = 0xFFF;

// The register-level codes follow the times and the pre-driver speed, as the
// Driver setup tab sets them when it shows the settings.
DrvSettingsRecord withDerivedCodes(DrvSettingsRecord s)
{
    s.TBLANK = DriverEncoding::blankingCodeFromTime(s.BlankingTime);
    s.TDECAY = DriverEncoding::halfMicrosecondCodeFromTime(s.MixedDecayTime);
    s.TOFF = DriverEncoding::halfMicrosecondCodeFromTime(s.FixedOffTime);
    const DriverEncoding::PredriverCodes p = DriverEncoding::predriverCodes(s.PredriverSpeed);
    s.DTIME = p.DTIME;
    s.TDRIVE = p.TDRIVE;
    s.IDRIVE = p.IDRIVE;
    return s;
}

void checkRegisters(const DrvSettingsRecord &s)
{
    FUZZ_REQUIRE(s.TBLANK >= 0 && s.TBLANK <= 255);
    FUZZ_REQUIRE(s.TDECAY >= 0 && s.TDECAY <= 255);
    FUZZ_REQUIRE(s.TOFF >= 0 && s.TOFF <= 255);
    const DriverRegistersRecord r = DriverEncoding::settingsToRegisters(s);
    for (quint32 reg : {r.CtrlReg, r.CurrentReg, r.OffTimeReg, r.BlankReg, r.DecayReg, r.Reg5, r.DriveReg, r.Reg7})
        FUZZ_REQUIRE(reg <= TwelveBits);
    FUZZ_REQUIRE((r.CtrlReg & 0x1) == 1 && (r.CtrlReg & 0x6) == 0 && (r.CtrlReg & 0x80) == 0);
    FUZZ_REQUIRE((r.CurrentReg & 0x700) == 0x700);
    FUZZ_REQUIRE(r.OffTimeReg <= 0x1FF && r.BlankReg <= 0x1FF && r.DecayReg <= 0x7FF);
    FUZZ_REQUIRE(r.Reg5 == 0xF00 && r.Reg7 == 0);
    FUZZ_REQUIRE(r.TempLimitWord <= 0xFF);
    FUZZ_REQUIRE(r.IdleCurrentWord <= 0x3FF && r.ReducedCurrentWord <= 0x3FF);
    // A field kept inside its bits is the field itself.
    if (s.StepMode >= 0 && s.StepMode <= 15)
        FUZZ_REQUIRE(((r.CtrlReg >> 3) & 0xF) == quint32(s.StepMode));
    if (s.TemperatureLimit >= 0 && s.TemperatureLimit <= 255)
        FUZZ_REQUIRE(r.TempLimitWord == quint32(s.TemperatureLimit));
}

bool closeTo(double printed, double value, double halfStep)
{
    return std::fabs(printed - value) <= halfStep * (1.0 + 1e-9) + std::fabs(value) * 1e-15;
}

void checkSameUpToPrinting(const DrvSettingsRecord &a, const DrvSettingsRecord &b)
{
    FUZZ_REQUIRE(a.StepMode == b.StepMode && a.TemperatureLimit == b.TemperatureLimit);
    FUZZ_REQUIRE(a.PredriverSpeed == b.PredriverSpeed && a.DecayMode == b.DecayMode);
    FUZZ_REQUIRE(a.AdaptiveBlanking == b.AdaptiveBlanking && a.PWMMode == b.PWMMode);
    FUZZ_REQUIRE(a.I2CAddress == b.I2CAddress);
    FUZZ_REQUIRE(closeTo(b.FullScaleCurrent, a.FullScaleCurrent, 0.05));
    FUZZ_REQUIRE(closeTo(b.IdleCurrent, a.IdleCurrent, 0.05));
    FUZZ_REQUIRE(closeTo(b.ReducedCurrent, a.ReducedCurrent, 0.05));
    FUZZ_REQUIRE(closeTo(b.BlankingTime, a.BlankingTime, 0.005));
    FUZZ_REQUIRE(closeTo(b.MixedDecayTime, a.MixedDecayTime, 0.05));
    FUZZ_REQUIRE(closeTo(b.FixedOffTime, a.FixedOffTime, 0.05));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    DrvSettingsRecord start;
    start.DriverName = QStringLiteral("kept");
    start.BINxButtonsMode = true;
    const std::optional<DrvSettingsRecord> parsed = SettingsText::applyConfigurationString(text, start);
    if (!parsed)
        return 0;
    FUZZ_REQUIRE(parsed->DriverName == start.DriverName && parsed->BINxButtonsMode && !parsed->AutoRunMode);

    const DrvSettingsRecord settings = withDerivedCodes(*parsed);
    checkRegisters(settings);

    // The settings text the program makes of the result reads back to the
    // same settings, up to the printed decimals (Qt reads "-0.0" as 0, so the
    // texts themselves may differ in that sign), and from then on to itself.
    const QString once = SettingsText::settingsToText(settings);
    const std::optional<DrvSettingsRecord> again =
        SettingsText::applyConfigurationString(QStringLiteral("again;") + once, start);
    FUZZ_REQUIRE(again.has_value());
    checkSameUpToPrinting(settings, *again);
    const QString twice = SettingsText::settingsToText(*again);
    const std::optional<DrvSettingsRecord> third =
        SettingsText::applyConfigurationString(QStringLiteral("third;") + twice, start);
    FUZZ_REQUIRE(third.has_value() && SettingsText::settingsToText(*third) == twice);
    return 0;
}
