#include "settings_text.h"

#include "settings_fields.h"

#include <QStringList>
#include <cmath>
#include <type_traits>
#include <variant>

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

/// A field's value as its text column shows it: a switch as 0 or 1, a byte as a number.
QString column(const char *format, int value)
{
    return QString::asprintf(format, value);
}

QString column(const char *format, double value)
{
    return QString::asprintf(format, value);
}

QString column(const char *format, bool value)
{
    return QString::asprintf(format, value ? 1 : 0);
}

QString column(const char *format, quint8 value)
{
    return QString::asprintf(format, int(value));
}

/// A text column read as a field of its type: a switch is set by any number
/// but 0, a byte keeps the low eight bits.
void parse(const QString &text, int &field)
{
    field = toInteger(text);
}

void parse(const QString &text, double &field)
{
    field = toNumber(text);
}

void parse(const QString &text, bool &field)
{
    field = toInteger(text) != 0;
}

void parse(const QString &text, quint8 &field)
{
    field = static_cast<quint8>(toInteger(text) & 0xFF);
}

/// A number or switch of the driver record: what a ";"-separated column can carry.
template <typename Member>
constexpr bool IsColumn = false;
template <typename T>
constexpr bool IsColumn<SettingsFields::Member<DrvSettingsRecord, T>> = std::is_arithmetic_v<T>;

constexpr bool everyColumnFits()
{
    for (const SettingsFields::Field &f : SettingsFields::Table) {
        const bool fits = std::visit([](const auto &m) { return IsColumn<std::decay_t<decltype(m)>>; }, f.storage);
        if (f.textFormat && !fits)
            return false;
    }
    return true;
}
static_assert(everyColumnFits(), "a field with a text format is no number of the driver record");

/// Runs @p action with the format and the field of each column of the settings text, in order.
template <typename Action>
void forEachColumn(Action action)
{
    for (const SettingsFields::Field &f : SettingsFields::Table) {
        if (!f.textFormat)
            continue;
        std::visit(
            [&](const auto &m) {
                if constexpr (IsColumn<std::decay_t<decltype(m)>>)
                    action(f.textFormat, m.field);
            },
            f.storage);
    }
}

} // namespace

QString settingsToText(const DrvSettingsRecord &s)
{
    QStringList columns;
    forEachColumn([&](const char *format, auto field) { columns << column(format, s.*field); });
    return columns.join(QLatin1Char(';'));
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
    int next = 1;
    forEachColumn([&](const char *, auto field) { parse(columns.at(next++), s.*field); });
    return s;
}

} // namespace SettingsText
