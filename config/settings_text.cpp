#include "settings_text.h"

#include <QStringList>
#include <cmath>

namespace SettingsText {

namespace {

int toInteger(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// QString::toDouble reads "." as the decimal point whatever the locale; it
// also accepts "inf" and "nan", which no setting can hold.
double toNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

QString settingsToText(const DrvSettingsRecord &s)
{
    return QString::asprintf("%d;%0.1f;%0.1f;%d;%0.1f;%d;%d;%0.2f;%d;%0.1f;%0.1f;%d;%d", s.StepMode,
                             s.FullScaleCurrent, s.IdleCurrent, s.TemperatureLimit, s.ReducedCurrent,
                             s.PredriverSpeed, s.DecayMode, s.BlankingTime, s.AdaptiveBlanking, s.MixedDecayTime,
                             s.FixedOffTime, s.PWMMode ? 1 : 0, int(s.I2CAddress));
}

QString registersToText(const DriverRegistersRecord &r, quint8 i2cAddress)
{
    return QString::asprintf("0x%03X;0x%03X;0x%03X;0x%03X;0x%03X;0x%03X;0x%03X;0x%03X;%d;0x%03X;0x%03X;0x%02X",
                             r.CtrlReg, r.CurrentReg, r.OffTimeReg, r.BlankReg, r.DecayReg, r.Reg5, r.DriveReg,
                             r.Reg7, int(r.TempLimitWord), r.IdleCurrentWord, r.ReducedCurrentWord,
                             unsigned(i2cAddress));
}

std::optional<DrvSettingsRecord> applyConfigurationString(const QString &text, DrvSettingsRecord s)
{
    const QStringList columns = text.split(QLatin1Char(';'));
    if (columns.size() < FieldCount + 1)
        return std::nullopt;
    const QStringList f = columns.mid(1, FieldCount);
    s.StepMode = toInteger(f[0]);
    s.FullScaleCurrent = toNumber(f[1]);
    s.IdleCurrent = toNumber(f[2]);
    s.TemperatureLimit = toInteger(f[3]);
    s.ReducedCurrent = toNumber(f[4]);
    s.PredriverSpeed = toInteger(f[5]);
    s.DecayMode = toInteger(f[6]);
    s.BlankingTime = toNumber(f[7]);
    s.AdaptiveBlanking = toInteger(f[8]);
    s.MixedDecayTime = toNumber(f[9]);
    s.FixedOffTime = toNumber(f[10]);
    s.PWMMode = toInteger(f[11]) != 0;
    s.I2CAddress = static_cast<quint8>(toInteger(f[12]) & 0xFF);
    return s;
}

} // namespace SettingsText
