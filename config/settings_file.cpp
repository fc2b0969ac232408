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

void load(const QString &path, Contents &contents)
{
    QSettings settings(path, QSettings::IniFormat);
    Reader r(settings);
    DrvSettingsRecord &d = contents.driver;
    d.StepMode = r.integer("DriverSettings/StepMode", -1);
    d.FullScaleCurrent = r.number("DriverSettings/FullScaleCurrent", 0.0);
    d.IdleCurrent = r.number("DriverSettings/IdleCurrent", 0.0);
    d.TemperatureLimit = r.integer("DriverSettings/TemperatureLimit", 0);
    d.ReducedCurrent = r.number("DriverSettings/ReducedCurrent", 0.0);
    d.PredriverSpeed = r.integer("DriverSettings/PredriverSpeed", -1);
    d.DecayMode = r.integer("DriverSettings/DecayMode", -1);
    d.BlankingTime = r.number("DriverSettings/BlankingTime", 0.0);
    d.AdaptiveBlanking = r.integer("DriverSettings/AdaptiveBlanking", 0);
    d.MixedDecayTime = r.number("DriverSettings/MixedDecayTime", 0.0);
    d.FixedOffTime = r.number("DriverSettings/FixedOffTime", 0.0);
    d.DriverName = r.string("DriverSettings/DriverName");
    d.PWMMode = r.flag("DriverSettings/PWMMode", false);
    d.I2CAddress = r.byte("DriverSettings/I2CAddress", 0);
    d.BINxButtonsMode = r.flag("DriverSettings/BINxButtonsMode", false);
    d.AutoRunMode = r.flag("DriverSettings/AutoRunMode", false);

    TrajectorySettingsRecord &t = contents.trajectory;
    t.MaxSpeed = r.integer("TrajectorySettings/MaxSpeed", 10000);
    t.MaxAccel = r.integer("TrajectorySettings/MaxAccel", 2000);
    t.MaxDecel = r.integer("TrajectorySettings/MaxDecel", 2000);
    t.EnableEndSwitch = r.flag("TrajectorySettings/EnableEndSwitch", true);
    t.NCTypeSwitch = r.flag("TrajectorySettings/NCTypeSwitch", true);
    t.PosLimitLower = r.integer("TrajectorySettings/PosLimitLower", 0);
    t.PosLimitUpper = r.integer("TrajectorySettings/PosLimitUpper", 100000);
    t.SmallStep = r.integer("TrajectorySettings/SmallStep", 1000);
    t.LargeStep = r.integer("TrajectorySettings/LargeStep", 5000);
    t.BIN1Steps = r.integer("TrajectorySettings/BIN1Steps", -1000);
    t.BIN2Steps = r.integer("TrajectorySettings/BIN2Steps", 1000);
    t.AutoRunInvertDirection = r.flag("TrajectorySettings/AutoRunInvertDirection", false);
    t.RequestedSpeed = r.integer("TrajectorySettings/RequestedSpeed", 10000);
}

} // namespace SettingsFile
