#pragma once

#include "driver_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

/// The named configurations the user can pick from: the built-in presets, the
/// values last read from or written to the board, the user's unsaved edits and
/// every settings file saved or loaded in this run. Each entry holds a
/// configuration string (the entry name, ";", the 13-field settings text) and
/// a copy of the trajectory settings taken when it was made or last refreshed.
///
/// The list is bounded at Capacity entries. When a new name would make it
/// longer, the oldest settings-file entry gives up its place to the new one;
/// the built-in presets, "Driver values" and "Custom settings" are never given up.
class ConfigurationList
{
public:
    /// The store of trajectory blocks has this many slots.
    static constexpr int Capacity = 100;

    /// The configuration strings of the built-in presets, in list order.
    static const QStringList PresetStrings;
    /// The entry refreshed from the board's values.
    static const QString DriverValuesName;
    /// The entry refreshed on every user edit.
    static const QString CustomSettingsName;

    struct Entry {
        QString configuration;          ///< name + ";" + settings text
        TrajectorySettingsRecord block; ///< trajectory settings of the entry
        /// The text shown for the entry: the configuration string up to its first ";".
        QString name() const;
    };

    /// What an upsert did.
    struct Upsert {
        int index = -1;        ///< the entry's index; -1 when it could not be made
        bool added = false;    ///< a new entry was appended
        QString replacedName;  ///< non-empty: the new entry took this old entry's place
    };

    /// A name fit for a configuration string: ";" separates the columns, so it is removed.
    static QString entryName(const QString &name);

    /// Appends the built-in presets, each with a copy of @p block.
    void addPresets(const TrajectorySettingsRecord &block);

    int size() const { return entries.size(); }
    const Entry &at(int index) const { return entries.at(index).entry; }
    /// Index of the entry named exactly @p name (case-sensitive), or -1.
    int indexOf(const QString &name) const;

    /// Makes or refreshes the entry @p name (";" removed) with @p settingsText
    /// and @p block. An existing entry keeps its place; a new one is appended,
    /// or, with the list full, takes the place of the oldest settings-file entry.
    Upsert upsert(const QString &name, const QString &settingsText, const TrajectorySettingsRecord &block);

    /// Removes the entry @p name (";" removed); its index, or -1 if there was none.
    int remove(const QString &name);

private:
    struct Slot {
        Entry entry;
        bool fileEntry = false; ///< made from a settings file: the one kind that may be replaced
        quint64 madeAt = 0;     ///< order of making; refreshing keeps it
    };

    int oldestFileEntry() const;

    QList<Slot> entries;
    quint64 made = 0;
};
