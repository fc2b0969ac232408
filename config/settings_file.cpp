#include "settings_file.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <limits>

namespace SettingsFile {

namespace {

constexpr qint64 Int32Min = std::numeric_limits<qint32>::min();
constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();

// An INI value with a comma reads back as a list; its text is the whole value.
/// The value as QSettings read it; a text holding commas comes back as a list.
QString rawText(const QVariant &value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

/// A number or a word, without the blanks around it.
QString text(const QVariant &value)
{
    return rawText(value).trimmed();
}

/// The whole number a file value means, saturated to [minimum, maximum]: an
/// integer, or a finite number truncated toward zero. Anything else gives @p fallback.
qint64 wholeNumber(const QVariant &value, qint64 fallback, qint64 minimum, qint64 maximum)
{
    if (!value.isValid())
        return fallback;
    const QString t = text(value);
    bool ok = false;
    const qint64 integer = t.toLongLong(&ok, 10);
    if (ok)
        return qBound(minimum, integer, maximum);
    const double number = t.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return fallback;
    if (number <= double(minimum))
        return minimum;
    if (number >= double(maximum))
        return maximum;
    return static_cast<qint64>(number);
}

double realNumber(const QVariant &value, double fallback)
{
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = text(value).toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

bool onOff(const QVariant &value, bool fallback)
{
    if (!value.isValid())
        return fallback;
    const QString t = text(value).toLower();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    return ok ? number != 0.0 : fallback;
}

/// Reads the keys of one file in the order they are listed.
class Reader
{
public:
    explicit Reader(QSettings &s) : settings(s) {}

    int integer(const char *key, int fallback)
    {
        return static_cast<int>(wholeNumber(value(key), fallback, Int32Min, Int32Max));
    }
    quint8 byte(const char *key, quint8 fallback)
    {
        return static_cast<quint8>(wholeNumber(value(key), fallback, 0, 255));
    }
    double number(const char *key, double fallback) { return realNumber(value(key), fallback); }
    bool flag(const char *key, bool fallback) { return onOff(value(key), fallback); }
    QString string(const char *key)
    {
        const QVariant v = value(key);
        return v.isValid() ? rawText(v) : QString(); // a name keeps its blanks
    }

private:
    QVariant value(const char *key) const { return settings.value(QLatin1String(key)); }
    QSettings &settings;
};

} // namespace

bool save(const QString &path, const Contents &contents)
{
    QSettings settings(path, QSettings::IniFormat);
    const DrvSettingsRecord &d = contents.driver;
    settings.setValue(QStringLiteral("DriverSettings/StepMode"), d.StepMode);
    settings.setValue(QStringLiteral("DriverSettings/FullScaleCurrent"), d.FullScaleCurrent);
    settings.setValue(QStringLiteral("DriverSettings/IdleCurrent"), d.IdleCurrent);
    settings.setValue(QStringLiteral("DriverSettings/TemperatureLimit"), d.TemperatureLimit);
    settings.setValue(QStringLiteral("DriverSettings/ReducedCurrent"), d.ReducedCurrent);
    settings.setValue(QStringLiteral("DriverSettings/PredriverSpeed"), d.PredriverSpeed);
    settings.setValue(QStringLiteral("DriverSettings/DecayMode"), d.DecayMode);
    settings.setValue(QStringLiteral("DriverSettings/BlankingTime"), d.BlankingTime);
    settings.setValue(QStringLiteral("DriverSettings/AdaptiveBlanking"), d.AdaptiveBlanking);
    settings.setValue(QStringLiteral("DriverSettings/MixedDecayTime"), d.MixedDecayTime);
    settings.setValue(QStringLiteral("DriverSettings/FixedOffTime"), d.FixedOffTime);
    settings.setValue(QStringLiteral("DriverSettings/DriverName"), d.DriverName);
    settings.setValue(QStringLiteral("DriverSettings/PWMMode"), d.PWMMode);
    settings.setValue(QStringLiteral("DriverSettings/I2CAddress"), int(d.I2CAddress));
    settings.setValue(QStringLiteral("DriverSettings/BINxButtonsMode"), d.BINxButtonsMode);
    settings.setValue(QStringLiteral("DriverSettings/AutoRunMode"), d.AutoRunMode);

    const TrajectorySettingsRecord &t = contents.trajectory;
    settings.setValue(QStringLiteral("TrajectorySettings/MaxSpeed"), t.MaxSpeed);
    settings.setValue(QStringLiteral("TrajectorySettings/MaxAccel"), t.MaxAccel);
    settings.setValue(QStringLiteral("TrajectorySettings/MaxDecel"), t.MaxDecel);
    settings.setValue(QStringLiteral("TrajectorySettings/EnableEndSwitch"), t.EnableEndSwitch);
    settings.setValue(QStringLiteral("TrajectorySettings/NCTypeSwitch"), t.NCTypeSwitch);
    settings.setValue(QStringLiteral("TrajectorySettings/PosLimitLower"), t.PosLimitLower);
    settings.setValue(QStringLiteral("TrajectorySettings/PosLimitUpper"), t.PosLimitUpper);
    settings.setValue(QStringLiteral("TrajectorySettings/SmallStep"), t.SmallStep);
    settings.setValue(QStringLiteral("TrajectorySettings/LargeStep"), t.LargeStep);
    settings.setValue(QStringLiteral("TrajectorySettings/BIN1Steps"), t.BIN1Steps);
    settings.setValue(QStringLiteral("TrajectorySettings/BIN2Steps"), t.BIN2Steps);
    settings.setValue(QStringLiteral("TrajectorySettings/AutoRunInvertDirection"), t.AutoRunInvertDirection);
    settings.setValue(QStringLiteral("TrajectorySettings/RequestedSpeed"), t.RequestedSpeed);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

Contents defaults()
{
    Contents c;
    DrvSettingsRecord &d = c.driver;
    d.StepMode = -1;
    d.PredriverSpeed = -1;
    d.DecayMode = -1;
    TrajectorySettingsRecord &t = c.trajectory;
    t.MaxSpeed = 10000;
    t.MaxAccel = 2000;
    t.MaxDecel = 2000;
    t.EnableEndSwitch = true;
    t.NCTypeSwitch = true;
    t.PosLimitLower = 0;
    t.PosLimitUpper = 100000;
    t.SmallStep = 1000;
    t.LargeStep = 5000;
    t.BIN1Steps = -1000;
    t.BIN2Steps = 1000;
    t.AutoRunInvertDirection = false;
    t.RequestedSpeed = 10000;
    return c;
}

void load(const QString &path, Contents &contents)
{
    QSettings settings(path, QSettings::IniFormat);
    Reader r(settings);
    const Contents fallback = defaults();
    const DrvSettingsRecord &dd = fallback.driver;
    DrvSettingsRecord &d = contents.driver;
    d.StepMode = r.integer("DriverSettings/StepMode", dd.StepMode);
    d.FullScaleCurrent = r.number("DriverSettings/FullScaleCurrent", dd.FullScaleCurrent);
    d.IdleCurrent = r.number("DriverSettings/IdleCurrent", dd.IdleCurrent);
    d.TemperatureLimit = r.integer("DriverSettings/TemperatureLimit", dd.TemperatureLimit);
    d.ReducedCurrent = r.number("DriverSettings/ReducedCurrent", dd.ReducedCurrent);
    d.PredriverSpeed = r.integer("DriverSettings/PredriverSpeed", dd.PredriverSpeed);
    d.DecayMode = r.integer("DriverSettings/DecayMode", dd.DecayMode);
    d.BlankingTime = r.number("DriverSettings/BlankingTime", dd.BlankingTime);
    d.AdaptiveBlanking = r.integer("DriverSettings/AdaptiveBlanking", dd.AdaptiveBlanking);
    d.MixedDecayTime = r.number("DriverSettings/MixedDecayTime", dd.MixedDecayTime);
    d.FixedOffTime = r.number("DriverSettings/FixedOffTime", dd.FixedOffTime);
    d.DriverName = r.string("DriverSettings/DriverName");
    d.PWMMode = r.flag("DriverSettings/PWMMode", dd.PWMMode);
    d.I2CAddress = r.byte("DriverSettings/I2CAddress", dd.I2CAddress);
    d.BINxButtonsMode = r.flag("DriverSettings/BINxButtonsMode", dd.BINxButtonsMode);
    d.AutoRunMode = r.flag("DriverSettings/AutoRunMode", dd.AutoRunMode);

    const TrajectorySettingsRecord &dt = fallback.trajectory;
    TrajectorySettingsRecord &t = contents.trajectory;
    t.MaxSpeed = r.integer("TrajectorySettings/MaxSpeed", dt.MaxSpeed);
    t.MaxAccel = r.integer("TrajectorySettings/MaxAccel", dt.MaxAccel);
    t.MaxDecel = r.integer("TrajectorySettings/MaxDecel", dt.MaxDecel);
    t.EnableEndSwitch = r.flag("TrajectorySettings/EnableEndSwitch", dt.EnableEndSwitch);
    t.NCTypeSwitch = r.flag("TrajectorySettings/NCTypeSwitch", dt.NCTypeSwitch);
    t.PosLimitLower = r.integer("TrajectorySettings/PosLimitLower", dt.PosLimitLower);
    t.PosLimitUpper = r.integer("TrajectorySettings/PosLimitUpper", dt.PosLimitUpper);
    t.SmallStep = r.integer("TrajectorySettings/SmallStep", dt.SmallStep);
    t.LargeStep = r.integer("TrajectorySettings/LargeStep", dt.LargeStep);
    t.BIN1Steps = r.integer("TrajectorySettings/BIN1Steps", dt.BIN1Steps);
    t.BIN2Steps = r.integer("TrajectorySettings/BIN2Steps", dt.BIN2Steps);
    t.AutoRunInvertDirection = r.flag("TrajectorySettings/AutoRunInvertDirection", dt.AutoRunInvertDirection);
    t.RequestedSpeed = r.integer("TrajectorySettings/RequestedSpeed", dt.RequestedSpeed);
}

} // namespace SettingsFile
