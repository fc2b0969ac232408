// The operating mode in the window: the enable rules of every tab, the
// BINx-buttons and auto-run switches that stand on two tabs, and switching
// the driver between stepper use and DC-motor (PWM) use. The rules
// themselves are OperatingMode's.
#include "mainwindow.h"

#include "app_globals.h"
#include "logger.h"
#include "operating_mode.h"
#include "ui_mainwindow.h"
#include "user_prompt.h"
#include "zerodedrv.h"

#include <QSignalBlocker>
#include <initializer_list>
#include <utility>

void MainWindow::ApplyEnableRules(const OperatingMode::Controls &on)
{
    ui->gbStepMode->setEnabled(on.stepGenerator);
    ui->tabStepDirControl->setEnabled(on.stepControlTab);
    ui->cbEnableBINxUpDown->setEnabled(on.binxSwitch);
    ui->cbEnableAutoRun->setEnabled(on.autoRunSwitch);
    ui->cbDCMotorMode->setEnabled(on.dcMotorSwitch);
    ui->tabPositionControl->setEnabled(on.autoControlTab);
    ui->tabPWMControl->setEnabled(on.dcMotorTab);
    ui->tabInternalNavigation->setEnabled(on.navigationPage);
    ui->tabExternalNavigation->setEnabled(on.externalPage);
    ui->tabSpeedMode->setEnabled(on.speedModePage);
    using Controls = std::initializer_list<QWidget *>;
    for (QWidget *control : Controls{ui->sbFinPos, ui->vsFinPos, ui->sbPosLimitUpper, ui->sbPosLimitLower})
        control->setEnabled(on.targetAndLimits);
    for (QWidget *control : Controls{ui->btnTestBIN1, ui->btnTestBIN2, ui->sbBIN1Steps, ui->sbBIN2Steps})
        control->setEnabled(on.binxTests);
    ui->btnSetDefault->setEnabled(on.defaultModeButton);
    if (on.stepModeList)
        ui->cbStepMode->setEnabled(*on.stepModeList);
}

void MainWindow::CheckEnableConstraints()
{
    // A copy: the DC-motor switch below may take the controls into the record again.
    const DrvSettingsRecord s = ZerodeDrv.DrvSettings;
    ApplyEnableRules(OperatingMode::enabledControls(s));
    ShowModeSwitches(s.BINxButtonsMode, s.AutoRunMode);
    // A change here runs the DC-motor switch unless the caller has cut it.
    ui->gbPWMControl->setChecked(s.PWMMode);
}

void MainWindow::ShowModeSwitches(bool binx, bool autoRun)
{
    const std::pair<QCheckBox *, bool> boxes[] = {{ui->cbEnableBINxUpDown, binx},
                                                  {ui->cbEnableBINxButtonsPosCtrl, binx},
                                                  {ui->cbEnableAutoRun, autoRun},
                                                  {ui->cbEnableAutoRunPosCtrl, autoRun}};
    for (const auto &[box, checked] : boxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
}

// ---- the switches that stand on two tabs ------------------------------------

void MainWindow::ModeSwitchChanged(QCheckBox *box, bool checked)
{
    const bool autoRun = box == ui->cbEnableAutoRun || box == ui->cbEnableAutoRunPosCtrl;
    const bool fromAutoControlTab = box == ui->cbEnableBINxButtonsPosCtrl || box == ui->cbEnableAutoRunPosCtrl;
    // A row a switch, a column a tab: Driver setup, Auto control.
    QCheckBox *const twins[2][2] = {{ui->cbEnableBINxUpDown, ui->cbEnableBINxButtonsPosCtrl},
                                    {ui->cbEnableAutoRun, ui->cbEnableAutoRunPosCtrl}};
    QCheckBox *const twin = twins[autoRun ? 1 : 0][fromAutoControlTab ? 0 : 1];
    {
        const QSignalBlocker quiet(twin);
        twin->setChecked(checked);
    }
    // Leaving speed mode always ends with the motor stopped and its position zeroed.
    const auto leaveSpeedMode = [autoRun, checked] {
        if (autoRun && !checked) {
            ZerodeDrv.StopTrajectory();
            ZerodeDrv.SetHome();
        }
    };
    // The tab the box stands on is served first. From the Auto control tab
    // the trajectory goes out, then the driver edit, then the stop; from the
    // Driver setup tab the edit takes the record and applies the rules, the
    // trajectory and the stop follow, and the edit's write comes last.
    if (fromAutoControlTab) {
        TrajDataChanged();
        TakeDriverEdit({});
        leaveSpeedMode();
    } else {
        TakeDriverEdit([this, &leaveSpeedMode] {
            TrajDataChanged();
            leaveSpeedMode();
        });
    }
}

void MainWindow::on_cbEnableAutoRunPosCtrl_toggled(bool checked)
{
    ModeSwitchChanged(ui->cbEnableAutoRunPosCtrl, checked);
}

void MainWindow::on_cbEnableBINxButtonsPosCtrl_toggled(bool checked)
{
    ModeSwitchChanged(ui->cbEnableBINxButtonsPosCtrl, checked);
}

// ---- DC-motor mode ------------------------------------------------------------

void MainWindow::on_gbPWMControl_toggled(bool)
{
    // The box's state now, whatever the signal carried.
    const bool dcMotor = ui->gbPWMControl->isChecked();
    if (dcMotor) {
        ZerodeDrv.Prompt->information(
            QStringLiteral("PWM Information"),
            QStringLiteral("Please make sure DC motor is connected to output terminals!!! Driver will be stopped."));
        Log->write(QStringLiteral("Enabling PWMs."));
    } else {
        ZerodeDrv.Prompt->warning(QStringLiteral("PWM warning"),
                                  QStringLiteral("Please make sure STEPPER MOTOR is now connected to output terminals. "
                                                 "DC motor can suddenly move with fast speed. Driver will be stopped."));
        Log->write(QStringLiteral("Disabling PWMs."));
    }
    ui->sbPWM_A->setValue(0);
    ui->sbPWM_B->setValue(0);
    ui->cbDCMotorMode->setChecked(dcMotor);
    ui->btnRunStop->setText(QStringLiteral("Run"));
    ZerodeDrv.DisableDriver();
    // The board learns the new mode from the driver values.
    ControlValues2DrvSettings();
    ApplyEnableRules(OperatingMode::enabledControls(ZerodeDrv.DrvSettings));
    ZerodeDrv.WriteDriverValues();
}
