/*
 * Keeps a bounded list of named configurations. Each slot holds an entry, whether it came from a
 * settings file, and a stamp from the counter made. upsert and remove strip ";" from the name and
 * then find the entry by exact match. upsert refreshes an entry in place, appends while the list
 * is below Capacity, and otherwise overwrites the oldest file entry.
 */
#include "configuration_list.h"

// FIELD COPY: a preset holds a column for each field of the settings text.
const QStringList ConfigurationList::PresetStrings = {
    QStringLiteral("Default configuration;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;0"),
    QStringLiteral("Low temp configuration;3;2.2;1.0;45;0.5;1;5;1.0;0;0.5;15.0;0;0"),
};
const QString ConfigurationList::DriverValuesName = QStringLiteral("Driver values");
const QString ConfigurationList::CustomSettingsName = QStringLiteral("Custom settings");

QString ConfigurationList::Entry::name() const
{
    // A string with no ";" yields the whole string as its name.
    return configuration.section(QLatin1Char(';'), 0, 0);
}

QString ConfigurationList::entryName(const QString &name)
{
    QString cleaned = name;
    return cleaned.remove(QLatin1Char(';'));
}

void ConfigurationList::addPresets(const TrajectorySettingsRecord &block)
{
    // Presets take stamps like any slot, but fileEntry is false, so oldestFileEntry never picks
    // them.
    for (const QString &preset : PresetStrings)
        entries.append({{preset, block}, false, made++});
}

int ConfigurationList::indexOf(const QString &name) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).entry.name() == name)
            return i;
    return -1;
}

int ConfigurationList::oldestFileEntry() const
{
    // The smallest madeAt marks the first made. A refresh keeps the stamp, so refreshing an entry
    // does not delay its replacement.
    int oldest = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).fileEntry && (oldest < 0 || entries.at(i).madeAt < entries.at(oldest).madeAt))
            oldest = i;
    return oldest;
}

ConfigurationList::Upsert ConfigurationList::upsert(const QString &name, const QString &settingsText,
                                                    const TrajectorySettingsRecord &block)
{
    const QString cleaned = entryName(name);
    const Entry entry{cleaned + QLatin1Char(';') + settingsText, block};
    Upsert result;
    result.index = indexOf(cleaned);
    if (result.index >= 0) {
        // A refresh changes only the entry; fileEntry and madeAt stay as they were.
        entries[result.index].entry = entry;
        return result;
    }

    // "Driver values" and "Custom settings" are made through this path but are marked as not
    // replaceable.
    const bool fileEntry = cleaned != DriverValuesName && cleaned != CustomSettingsName;
    const Slot slot{entry, fileEntry, made++};
    if (entries.size() < Capacity) {
        entries.append(slot);
        result.index = entries.size() - 1;
        result.added = true;
        return result;
    }
    // With the list full and no file entry in it, this is -1: nothing is stored, and added stays
    // false.
    result.index = oldestFileEntry();
    if (result.index >= 0) {
        result.replacedName = entries.at(result.index).entry.name();
        entries[result.index] = slot;
    }
    return result;
}

int ConfigurationList::remove(const QString &name)
{
    const int index = indexOf(entryName(name));
    if (index >= 0)
        entries.removeAt(index);
    return index;
}
