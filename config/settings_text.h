#pragma once

#include "driver_settings.h"
#include "settings_fields.h"

#include <QString>
#include <optional>

/// The two text forms of the driver settings: the settings text that
/// configuration strings carry, and the register dump of the timing calculator.
namespace SettingsText {

/// Number of ";"-separated fields of the settings text.
constexpr int FieldCount = SettingsFields::textFieldCount();

/// The fields of SettingsFields::Table that have a text format, in its order,
/// each in its format (a switch as 0 or 1), joined by ";": for example
/// "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;1".
QString settingsToText(const DrvSettingsRecord &settings);

/// The eight registers in hexadecimal, the temperature limit in decimal, the
/// idle and reduced current words and the I2C address, joined by ";".
QString registersToText(const DriverRegistersRecord &registers, quint8 i2cAddress);

/// Parses a configuration string (an entry name, ";", the settings text) and
/// returns @p settings with the FieldCount fields of the text replaced. A
/// field whose text does not convert (or converts to a non-finite number)
/// becomes 0; a switch is set by any number but 0, the I2C address keeps the
/// low eight bits. The fields are columns 1 to FieldCount; column 0 (the
/// name) and any columns after them are ignored. A string with fewer columns
/// is refused: nothing is returned. The fields the text does not carry (the
/// name, the BINx and auto-run modes) and the register-level codes are never
/// changed.
std::optional<DrvSettingsRecord> applyConfigurationString(const QString &text, DrvSettingsRecord settings);

} // namespace SettingsText
