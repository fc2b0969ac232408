#pragma once

#include "driver_settings.h"

#include <array>
#include <variant>

/// Every stored field of the driver and trajectory settings, described once:
/// its settings-file key, the value a file without the key gives, and its
/// place. The settings file (settings_file.h) writes and reads the fields in
/// this order; the settings text (settings_text.h) carries those with a text
/// format, in this order. A new field is added to its record, here, and to
/// the places no table can drive (the window's controls, the limits, the
/// presets), which a search for "FIELD COPY" finds.
namespace SettingsFields {

/// The field @p field of @p Record, and the value it takes when a settings
/// file lacks its key. Its type decides how it is written and read.
template <typename Record, typename T, typename Default = T>
struct Member {
    T Record::*field;
    Default fallback;
};

/// The fields there are; a name's default is always none (a null text).
using Storage = std::variant<Member<DrvSettingsRecord, int>, Member<DrvSettingsRecord, double>,
                             Member<DrvSettingsRecord, bool>, Member<DrvSettingsRecord, quint8>,
                             Member<DrvSettingsRecord, QString, const char *>, Member<TrajectorySettingsRecord, qint32>,
                             Member<TrajectorySettingsRecord, bool>>;

/// One stored field.
struct Field {
    const char *key;        ///< "group/name" in the settings file
    Storage storage;
    const char *textFormat; ///< printf conversion of its column in the settings text; nullptr: not in the text
};

template <typename Record, typename T, typename Default>
constexpr Storage of(T Record::*field, Default fallback)
{
    return Member<Record, T>{field, static_cast<T>(fallback)};
}

constexpr Storage of(QString DrvSettingsRecord::*field)
{
    return Member<DrvSettingsRecord, QString, const char *>{field, nullptr};
}

/// The fields in file order. The defaults: no step, decay mode or pre-driver
/// speed selected, zero for the other driver values, no name; the usual
/// motion profile and jog steps.
inline constexpr std::array<Field, 29> Table = {{
    {"DriverSettings/StepMode", of(&DrvSettingsRecord::StepMode, -1), "%d"},
    {"DriverSettings/FullScaleCurrent", of(&DrvSettingsRecord::FullScaleCurrent, 0.0), "%0.1f"},
    {"DriverSettings/IdleCurrent", of(&DrvSettingsRecord::IdleCurrent, 0.0), "%0.1f"},
    {"DriverSettings/TemperatureLimit", of(&DrvSettingsRecord::TemperatureLimit, 0), "%d"},
    {"DriverSettings/ReducedCurrent", of(&DrvSettingsRecord::ReducedCurrent, 0.0), "%0.1f"},
    {"DriverSettings/PredriverSpeed", of(&DrvSettingsRecord::PredriverSpeed, -1), "%d"},
    {"DriverSettings/DecayMode", of(&DrvSettingsRecord::DecayMode, -1), "%d"},
    {"DriverSettings/BlankingTime", of(&DrvSettingsRecord::BlankingTime, 0.0), "%0.2f"},
    {"DriverSettings/AdaptiveBlanking", of(&DrvSettingsRecord::AdaptiveBlanking, 0), "%d"},
    {"DriverSettings/MixedDecayTime", of(&DrvSettingsRecord::MixedDecayTime, 0.0), "%0.1f"},
    {"DriverSettings/FixedOffTime", of(&DrvSettingsRecord::FixedOffTime, 0.0), "%0.1f"},
    {"DriverSettings/DriverName", of(&DrvSettingsRecord::DriverName), nullptr},
    {"DriverSettings/PWMMode", of(&DrvSettingsRecord::PWMMode, false), "%d"},
    {"DriverSettings/I2CAddress", of(&DrvSettingsRecord::I2CAddress, 0), "%d"},
    {"DriverSettings/BINxButtonsMode", of(&DrvSettingsRecord::BINxButtonsMode, false), nullptr},
    {"DriverSettings/AutoRunMode", of(&DrvSettingsRecord::AutoRunMode, false), nullptr},
    {"TrajectorySettings/MaxSpeed", of(&TrajectorySettingsRecord::MaxSpeed, 10000), nullptr},
    {"TrajectorySettings/MaxAccel", of(&TrajectorySettingsRecord::MaxAccel, 2000), nullptr},
    {"TrajectorySettings/MaxDecel", of(&TrajectorySettingsRecord::MaxDecel, 2000), nullptr},
    {"TrajectorySettings/EnableEndSwitch", of(&TrajectorySettingsRecord::EnableEndSwitch, true), nullptr},
    {"TrajectorySettings/NCTypeSwitch", of(&TrajectorySettingsRecord::NCTypeSwitch, true), nullptr},
    {"TrajectorySettings/PosLimitLower", of(&TrajectorySettingsRecord::PosLimitLower, 0), nullptr},
    {"TrajectorySettings/PosLimitUpper", of(&TrajectorySettingsRecord::PosLimitUpper, 100000), nullptr},
    {"TrajectorySettings/SmallStep", of(&TrajectorySettingsRecord::SmallStep, 1000), nullptr},
    {"TrajectorySettings/LargeStep", of(&TrajectorySettingsRecord::LargeStep, 5000), nullptr},
    {"TrajectorySettings/BIN1Steps", of(&TrajectorySettingsRecord::BIN1Steps, -1000), nullptr},
    {"TrajectorySettings/BIN2Steps", of(&TrajectorySettingsRecord::BIN2Steps, 1000), nullptr},
    {"TrajectorySettings/AutoRunInvertDirection", of(&TrajectorySettingsRecord::AutoRunInvertDirection, false), nullptr},
    {"TrajectorySettings/RequestedSpeed", of(&TrajectorySettingsRecord::RequestedSpeed, 10000), nullptr},
}};

/// The number of fields the settings text carries.
constexpr int textFieldCount()
{
    int count = 0;
    for (const Field &f : Table)
        count += f.textFormat != nullptr ? 1 : 0;
    return count;
}

} // namespace SettingsFields
