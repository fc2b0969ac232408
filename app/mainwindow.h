#pragma once

#include <QMainWindow>
#include <QStringList>

class Logger;
class QCustomPlot;
class QElapsedTimer;
class QKeyEvent;
class Ui_MainWindow;

/// The single main window. Its widgets come from the designer form
/// (resources/mainwindow.ui); the board is reached through the program's one
/// device link, ZerodeDrv (app_globals.h). The slots are spread over several
/// source files, one per concern:
///   mainwindow.cpp            construction, start-up wiring, destruction
///   mainwindow_shortcuts.cpp  keyboard shortcuts and the advanced controls
///   mainwindow_buttons.cpp    the small buttons of the status panel
///   mainwindow_status.cpp     the status panel: title, firmware lines, displays, faults
///   mainwindow_charts.cpp     the log chart and the position chart
///   mainwindow_stepcontrol.cpp the "Step control" tab: the board's step generator
///   mainwindow_pwm.cpp        the "DC motor control" tab: the two PWM channels
///   mainwindow_binx.cpp       the BINx button tests
///   mainwindow_firmware.cpp   the Firmware page: restart, full update, progress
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

private:
    /// Shows the form's pictures and the window icon from wherever the program finds them.
    void ShowPictures();
    /// Shows "release/Logo.png" on the About page when it exists and picks the web link.
    void LoadLogoAndLink();

    /// Adds temperature, current and voltage to the log chart.
    void AddLogChartPoint();
    /// Adds required value, position and speed to the position chart.
    void AddPositionChartPoint();
    /// Restarts @p clock and empties @p plot, leaving its axes at their start ranges.
    void ClearChart(QCustomPlot *plot, QElapsedTimer &clock);

    Ui_MainWindow *ui;
    Logger *Log = nullptr;
    /// Real-time reports shown since the window was made; never reset.
    int RTReportCount = 0;
};
