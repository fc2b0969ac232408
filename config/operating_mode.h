#pragma once

#include <optional>

struct DrvSettingsRecord;

/// The board's operating mode and the three switches of the driver settings
/// that choose it: DC motor (PWMMode), BINx buttons (BINxButtonsMode) and auto
/// run (AutoRunMode). Every rule that ties the switches to the board's mode,
/// to the mode bytes the commands carry and to the controls the window
/// enables is written here; the functions depend only on their arguments.
namespace OperatingMode {

/// The board's modes, as each real-time report and the 0x81 reply carry them
/// and the 0x80 write sets them.
namespace Code {
constexpr unsigned char Default = 1; ///< external Step/Dir
constexpr unsigned char StepDir = 2; ///< the board's step generator
constexpr unsigned char DcMotor = 3;
constexpr unsigned char Trajectory = 4;
constexpr unsigned char BinxUpDown = 5;
constexpr unsigned char AutoRun = 6;
} // namespace Code

/// Bits of the mode byte of the trajectory command (0xB1).
namespace TrajectoryBit {
constexpr unsigned char BinxButtons = 0x01;
constexpr unsigned char AutoRun = 0x02;
} // namespace TrajectoryBit

/// The mode the 0x80 write puts the board in. The board takes one mode:
/// auto run wins over the BINx buttons, which win over the DC motor; without
/// any switch, the default.
unsigned char driverValuesMode(const DrvSettingsRecord &settings);

/// The mode byte of the trajectory command: the BINx-buttons and auto-run bits.
unsigned char trajectoryModeBits(const DrvSettingsRecord &settings);

/// Takes the mode @p code of a 0x81 reply into @p settings: the BINx-buttons
/// and auto-run switches are set exactly in their modes. (The DC-motor switch
/// comes with the off-time register.)
void takeDriverValuesMode(DrvSettingsRecord &settings, unsigned char code);

/// Takes the mode @p code of a real-time report into @p settings: a board
/// running in auto run sets that switch; no report clears it.
void takeReportedMode(DrvSettingsRecord &settings, unsigned char code);

/// The DC-motor mode rules out the BINx buttons: clears that switch in
/// @p settings when the DC-motor switch is set.
void settle(DrvSettingsRecord &settings);

/// Which controls of the window a mode leaves enabled.
struct Controls {
    bool stepGenerator = true;    ///< the "Step control" group of the Step control tab
    bool stepControlTab = true;   ///< the Step control tab
    bool binxSwitch = true;       ///< "Enable BINx buttons" of the Driver setup tab
    bool autoRunSwitch = true;    ///< "Enable Auto run" of the Driver setup tab
    bool dcMotorSwitch = true;    ///< "DC motor mode"
    bool autoControlTab = true;   ///< the Auto control tab
    bool dcMotorTab = true;       ///< the DC motor control tab
    bool navigationPage = true;   ///< the Navigation page of the Auto control tab
    bool externalPage = true;     ///< the External page
    bool speedModePage = true;    ///< the Speed mode page
    bool targetAndLimits = true;  ///< the target position and the two position limits
    bool binxTests = true;        ///< the BIN1 and BIN2 test buttons and step counts
    bool defaultModeButton = true; ///< "Default (ext Step/Dir)"
    /// The step-mode list; only settings being shown decide it, an edit leaves it.
    std::optional<bool> stepModeList;
};

/// The controls enabled in the mode of @p settings, as every edit of a
/// switch applies them.
Controls enabledControls(const DrvSettingsRecord &settings);

/// The same for settings being shown (read from the board, loaded from a
/// file, selected in the list): the step-mode list is enabled only without
/// the DC motor, and in DC-motor mode the DC-motor switch always is, so that
/// the mode can be left.
Controls shownControls(const DrvSettingsRecord &settings);

} // namespace OperatingMode
