/*
 * Maps the three mode switches of a DrvSettingsRecord to the board's mode code, to the trajectory
 * command's mode bits and to the window controls they leave enabled. It also takes mode codes the
 * board reports back into those switches; every function reads or changes only the record it is
 * given.
 */
#include "operating_mode.h"

#include "driver_settings.h"

namespace OperatingMode {

// The checks run in priority order, so with both AutoRunMode and BINxButtonsMode set the result is
// AutoRun, and PWMMode counts only when neither of them is set.
unsigned char driverValuesMode(const DrvSettingsRecord &s)
{
    if (s.AutoRunMode)
        return Code::AutoRun;
    if (s.BINxButtonsMode)
        return Code::BinxUpDown;
    if (s.PWMMode)
        return Code::DcMotor;
    return Code::Default;
}

unsigned char trajectoryModeBits(const DrvSettingsRecord &s)
{
    return static_cast<unsigned char>((s.BINxButtonsMode ? TrajectoryBit::BinxButtons : 0)
                                      | (s.AutoRunMode ? TrajectoryBit::AutoRun : 0));
}

void takeDriverValuesMode(DrvSettingsRecord &s, unsigned char code)
{
    // Any code other than these two clears both switches; PWMMode is never touched here.
    s.BINxButtonsMode = code == Code::BinxUpDown;
    s.AutoRunMode = code == Code::AutoRun;
}

void takeReportedMode(DrvSettingsRecord &s, unsigned char code)
{
    // Other codes leave the switch as it was, so a report can set auto run but never clear it.
    if (code == Code::AutoRun)
        s.AutoRunMode = true;
}

void settle(DrvSettingsRecord &s)
{
    if (s.PWMMode)
        s.BINxButtonsMode = false;
}

Controls enabledControls(const DrvSettingsRecord &s)
{
    const bool pwm = s.PWMMode;
    const bool binx = s.BINxButtonsMode;
    const bool autoRun = s.AutoRunMode;
    // The BINx buttons and auto run let the board move on its own.
    const bool standalone = binx || autoRun;
    Controls c;
    c.stepGenerator = !autoRun && !pwm;
    c.stepControlTab = !standalone && !pwm;
    c.binxSwitch = !autoRun && !pwm;
    c.autoRunSwitch = !binx && !pwm;
    c.dcMotorSwitch = !standalone;
    c.autoControlTab = !pwm;
    c.dcMotorTab = !standalone;
    c.navigationPage = !standalone;
    c.externalPage = !autoRun;
    c.speedModePage = !binx;
    c.targetAndLimits = !standalone;
    c.binxTests = standalone;
    c.defaultModeButton = !standalone && !pwm;
    return c;
}

Controls shownControls(const DrvSettingsRecord &s)
{
    Controls c = enabledControls(s);
    // This field is left empty by enabledControls, so only shown settings decide the step-mode
    // list.
    c.stepModeList = !s.PWMMode;
    if (s.PWMMode)
        c.dcMotorSwitch = true;
    return c;
}

} // namespace OperatingMode
