#pragma once

#include "configuration_list.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

namespace OperatingMode {
struct Controls;
}

class BoardChooser;
class ChartClock;
class ChartHistory;
class Logger;
class QCheckBox;
class QCustomPlot;
class QKeyEvent;
class Ui_MainWindow;

/// The single main window. Its widgets come from the designer form
/// (resources/mainwindow.ui); the board is reached through the program's one
/// device link, ZerodeDrv (app_globals.h). The slots are spread over several
/// source files, one per concern:
///   mainwindow.cpp            construction, start-up wiring, destruction
///   mainwindow_shortcuts.cpp  keyboard shortcuts and the advanced controls
///   mainwindow_buttons.cpp    the small buttons of the status panel
///   mainwindow_status.cpp     the status panel: title, firmware lines, displays, faults;
///                             the board chooser
///   mainwindow_charts.cpp     the log chart and the position chart
///   mainwindow_stepcontrol.cpp the "Step control" tab: the board's step generator
///   mainwindow_pwm.cpp        the "DC motor control" tab: the two PWM channels
///   mainwindow_binx.cpp       the BINx button tests
///   mainwindow_firmware.cpp   the Firmware page: restart, full update, progress
///   mainwindow_driversetup.cpp the Driver setup tab
///   mainwindow_presets.cpp    the configuration list and the settings-file buttons
///   mainwindow_position.cpp   position control, navigation and speed mode
///   mainwindow_mode.cpp       the operating mode: enable rules, the mode switches of
///                             both tabs, switching into and out of DC-motor mode
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /// Web site linked from the About page.
    static const QString MakerWebSite;
    /// Web site linked instead when "release/Logo.png" is exactly LogoWidthForSecondSite wide.
    static const QString SecondWebSite;
    static constexpr int LogoWidthForSecondSite = 2000;

    /// Every RTReportsPerLogPoint-th real-time report adds a log-chart point.
    static constexpr int RTReportsPerLogPoint = 20;

public slots:
    /// F12 shows or hides the advanced controls; Escape stops a running trajectory.
    void keyPressEvent(QKeyEvent *event) override;
    /// Shows (true) or hides (false) the controls meant for developers.
    void ShowHideAdvancedControls(bool SetVisible);

    void on_btnRunStop_clicked();
    void on_btnSetDefault_clicked();
    void on_btnGetDeviceInfo_clicked();
    void on_btnResetFaults_clicked();

    /// Title, firmware-update group, display enabling and firmware lines after
    /// a connect, a disconnect or a device-information request.
    void UpdateMainWindowDriverInfo();
    /// Shows one real-time report: displays, inputs, status and faults, mode,
    /// position read-outs, and the points of both charts.
    void DisplayRTData();
    /// Shows the link's board list in the board chooser without reacting to it.
    void ShowBoards();

    /// "Restart": the board restarts (into its boot loader from the application).
    void on_btnRestart_clicked();
    /// "Full update": rewrites the board's application at once, without a question.
    void on_btnFullUpdate_clicked();
    /// Shows the upload block being sent in pbUploadStatus.
    void UpdateFWProgressBar();

    /// Sets up both charts and selects the pages the window opens on.
    void InitCharts();
    /// "Clear Temperature Log Data": empties the log chart and restarts its clock.
    void on_btnClearTempLog_clicked();
    /// "Clear chart": empties the position chart and restarts its clock.
    void on_btnClearPosGraph_clicked();

    // "Step control": the maximum dial bounds the speed slider; speeds go to the step generator.
    void on_dialMaxStepSpeed_valueChanged(int value);
    void on_hsStepSpeed_valueChanged(int);
    void on_dialStepSpeed_valueChanged();
    /// Sends the slider's speed and shows the speed the board really runs.
    void on_btnSetFrequency_clicked();
    void on_hsStepSpeed_sliderReleased();
    void on_btnStopStepDir_clicked();

    // "DC motor control": spin boxes and sliders/dial mirror each other; the
    // sliders and the dial are the values sent.
    void on_sbPWM_A_valueChanged(int value);
    void on_vsPWM_A_valueChanged(int value);
    void on_sbPWM_B_valueChanged(int value);
    void on_vsPWM_B_valueChanged(int value);
    void on_sbPWMFreq_valueChanged(int value);
    void on_dialPWMFreq_valueChanged(int value);
    /// Connects (true) or disconnects (false) both duty sliders and the frequency dial to PWMValueChanged.
    void ConnectToPWMValueChanged(bool state);
    /// A duty or the frequency changed: recomputes and, with "Auto update", sends.
    void PWMValueChanged();
    /// Copies the controls into the link's PwmSettings, works out the timers and lists them.
    void ControlValues2PWMSettings();
    void on_btnSetPWM_clicked();
    /// Zeroes both duties and sends them, whatever "Auto update" says.
    void on_btnStopPWM_clicked();

    // BINx tests: the board acts as if the button was pressed.
    void on_btnTestBIN1_clicked();
    void on_btnTestBIN2_clicked();

    // ---- Driver setup tab -------------------------------------------------
    /// Gives the driver controls the ranges of DriverLimits, the limits a
    /// loaded settings file is held to as well.
    void ApplyDriverLimits();
    /// Copies every driver control into DrvSettings (and the gate driver codes
    /// the pre-driver speed selects).
    void ControlValues2DrvSettings();
    /// Shows DrvSettings and TrajectorySettings in the controls without any of
    /// them reacting (nothing is sent), then reads the clamped values back.
    void DrvSettings2ControlValues();
    void on_hsBlankingTime_valueChanged();
    void on_dsbBlankingTime_valueChanged(double value);
    void on_hsFixedOffTime_valueChanged();
    void on_dsbFixedOffTime_valueChanged(double value);
    void on_hsMixedDecayTime_valueChanged(int value);
    void on_dsbMixedDecayTime_valueChanged(double value);
    void on_cbEnableAdvancedDriverSetup_stateChanged(int state);
    /// Connects (true) or disconnects (false) the driver controls to ControlValueChanged.
    void ConnectToValueChanged(bool state);
    /// A user edit of a driver control: record, enable rules, auto-apply,
    /// calculator, "Custom settings".
    void ControlValueChanged();
    /// Enables the controls of every tab and checks the mode switches by the
    /// operating mode of DrvSettings.
    void CheckEnableConstraints();
    /// The timing calculator, the settings text and the register dump.
    void ListValues();
    /// Shows driver values that arrived from the board as "Driver values".
    void DisplayDrvValues();
    void on_btnReadDrvValues_clicked();
    void on_btnWriteDrvValues_clicked();

    // ---- configurations and settings files --------------------------------
    void on_cbConfigurations_currentIndexChanged(int index);
    void on_pbSaveSettings_clicked();
    void on_pbLoadSettings_clicked();

    // ---- position control, navigation, speed mode --------------------------
    /// Connects (true) or disconnects (false) the trajectory controls.
    void ConnectToPositionValueChanged(bool state);
    /// Reads the trajectory controls into TrajectorySettings, bounds them and,
    /// with "Auto update", sends the trajectory.
    void TrajDataChanged();
    void on_vsFinPos_valueChanged();
    void on_sbFinPos_valueChanged(int value);
    void on_sbPosLimitUpper_valueChanged(int value);
    void on_sbPosLimitLower_valueChanged(int value);
    void on_btnLargDec_clicked();
    void on_btnSmallDec_clicked();
    void on_btnSmallInc_clicked();
    void on_btnLargInc_clicked();
    void on_btnWriteTraj_clicked();
    void on_btnStopTraj_clicked();
    void on_btnZeroCurPos_clicked();
    void on_hsReqSpeed_valueChanged();
    void on_sbReqSpeed_valueChanged(int value);
    void on_cbEnableAutoRunPosCtrl_toggled(bool checked);
    void on_cbEnableBINxButtonsPosCtrl_toggled(bool checked);

    /// "Enable DC motor control": warns, zeroes the duties, stops the driver
    /// and writes the driver values with the new mode.
    void on_gbPWMControl_toggled(bool checked);

private:
    /// "Error connecting slot/signals": shows @p text and logs it.
    void ReportWiringFailure(const QString &text);
    /// Shows the form's pictures and the window icon from wherever the program finds them.
    void ShowPictures();
    /// The presets in cbConfigurations; selecting the first applies it.
    void InitConfigurations();
    /// Makes or refreshes the configuration entry @p name from the current
    /// settings and selects it, without applying it again.
    void UpsertConfigurationEntry(const QString &name);
    /// Removes the configuration entry @p name, if there is one.
    void RemoveConfigurationEntry(const QString &name);
    /// Steps 2 to 9 of the trajectory update: no connections touched, nothing sent.
    void ReadTrajectoryControls();
    /// Shows TrajectorySettings in the trajectory controls without any of them reacting.
    void ShowTrajectorySettings();
    /// Moves the target by @p steps (the update clamps it to the limits).
    void MoveTarget(qint64 steps);

    /// Shows "release/Logo.png" on the About page when it exists and picks the web link.
    void LoadLogoAndLink();

    /// A driver edit: the record takes the controls and the enable rules
    /// apply, then @p afterRules runs (when given), then auto-apply writes,
    /// the calculator and "Custom settings" follow.
    void TakeDriverEdit(const std::function<void()> &afterRules);
    /// Enables the controls of every tab as @p controls says.
    void ApplyEnableRules(const OperatingMode::Controls &controls);
    /// The BINx-buttons boxes of both tabs show @p binx, the auto-run boxes
    /// @p autoRun; none of them reacts.
    void ShowModeSwitches(bool binx, bool autoRun);
    /// The user set the BINx-buttons or auto-run box @p box of either tab to
    /// @p checked: its twin follows, and the record, the rules, the trajectory
    /// and the driver values after it.
    void ModeSwitchChanged(QCheckBox *box, bool checked);

    /// Puts the board chooser, with its caption, above the main tabs.
    void AddBoardChooser();
    /// Connects (true) or disconnects (false) the board chooser to BoardPicked.
    void ConnectToBoardChooser(bool state);
    /// The user picked item @p index of the board chooser: the link takes that board.
    void BoardPicked(int index);

    /// Shows @p lines in the fault pane, one per line, unless it shows them already.
    void ShowFaultLines(const QStringList &lines);

    /// Adds temperature, current and voltage to the log chart.
    void AddLogChartPoint();
    /// Adds required value, position and speed to the position chart.
    void AddPositionChartPoint();
    /// Restarts @p clock, empties @p plot through @p removePoints and leaves
    /// its axes at their start ranges.
    void ClearChart(QCustomPlot *plot, ChartClock &clock, const std::function<void()> &removePoints);

    Ui_MainWindow *ui;
    Logger *Log = nullptr;
    /// The board chooser, made beside the form (a child widget).
    BoardChooser *Chooser = nullptr;
    /// The entries behind cbConfigurations: item i is entry i.
    ConfigurationList Configurations;
    /// Real-time reports shown since the window was made; never reset.
    int RTReportCount = 0;
    /// The points of the position chart's three graphs.
    std::shared_ptr<ChartHistory> PositionHistory;
};
