#include "settings_file.h"

#include "settings_fields.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <limits>
#include <variant>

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

/// The field @p m of the file's contents @p c.
template <typename C, typename T, typename Default>
auto &in(C &c, const SettingsFields::Member<DrvSettingsRecord, T, Default> &m)
{
    return c.driver.*m.field;
}

template <typename C, typename T, typename Default>
auto &in(C &c, const SettingsFields::Member<TrajectorySettingsRecord, T, Default> &m)
{
    return c.trajectory.*m.field;
}

/// A field's value as it is written: a byte as a number.
QVariant stored(int value) { return value; }
QVariant stored(double value) { return value; }
QVariant stored(bool value) { return value; }
QVariant stored(quint8 value) { return int(value); }
QVariant stored(const QString &value) { return value; }

/// The field's default: a name's is none.
template <typename T>
T fallbackOf(T fallback)
{
    return fallback;
}

QString fallbackOf(const char *fallback)
{
    return QString::fromUtf8(fallback);
}

/// Reads a file value as a field of its type, @p fallback when it has none:
/// a whole number saturated to the field's range, a finite number, a switch
/// (true, false or a number), a name with its blanks.
int read(const QVariant &value, int fallback)
{
    return static_cast<int>(wholeNumber(value, fallback, Int32Min, Int32Max));
}

quint8 read(const QVariant &value, quint8 fallback)
{
    return static_cast<quint8>(wholeNumber(value, fallback, 0, 255));
}

double read(const QVariant &value, double fallback)
{
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = text(value).toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

bool read(const QVariant &value, bool fallback)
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

QString read(const QVariant &value, const QString &fallback)
{
    return value.isValid() ? rawText(value) : fallback;
}

} // namespace

bool save(const QString &path, const Contents &contents)
{
    QSettings settings(path, QSettings::IniFormat);
    for (const SettingsFields::Field &f : SettingsFields::Table)
        std::visit([&](const auto &m) { settings.setValue(QLatin1String(f.key), stored(in(contents, m))); },
                   f.storage);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

Contents defaults()
{
    Contents c;
    for (const SettingsFields::Field &f : SettingsFields::Table)
        std::visit([&c](const auto &m) { in(c, m) = fallbackOf(m.fallback); }, f.storage);
    return c;
}

void load(const QString &path, Contents &contents)
{
    QSettings settings(path, QSettings::IniFormat);
    for (const SettingsFields::Field &f : SettingsFields::Table) {
        const QVariant value = settings.value(QLatin1String(f.key));
        std::visit([&](const auto &m) { in(contents, m) = read(value, fallbackOf(m.fallback)); }, f.storage);
    }
}

} // namespace SettingsFile
