#pragma once

#include "driver_settings.h"

#include <QString>

/// Settings files (".kss"): the driver and trajectory settings as an INI file
/// with the groups "DriverSettings" and "TrajectorySettings", written and read
/// through QSettings. Every key is written on each save; on load a missing key
/// gives its default. The register-level codes, the target position and the
/// board-reported position and speed are not stored.
namespace SettingsFile {

/// The file's contents as plain records.
struct Contents {
    DrvSettingsRecord driver;
    TrajectorySettingsRecord trajectory;
};

/// Every key's default (SettingsFields::Table): what a load gives for a key
/// the file does not hold. Fields the file does not store are left as a fresh
/// record has them.
Contents defaults();

/// Writes every key of @p contents to the INI file @p path (an existing file
/// is updated, keys it holds beyond these are kept). False when the file could
/// not be written.
bool save(const QString &path, const Contents &contents);

/// Reads every key of the INI file @p path into @p contents; fields the file
/// does not store keep their values. A missing key, or one whose text is not
/// a number (or, for a switch, not true/false or a number), gives the key's
/// default, so a missing, unreadable, empty or foreign file gives the defaults
/// throughout. A number beyond what its field can hold is saturated to the
/// field's range, never wrapped; the controls that show it clamp it further.
void load(const QString &path, Contents &contents);

} // namespace SettingsFile
