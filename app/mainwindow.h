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

    /// Driver status line for each DriverState of the real-time record (0..5).
    static const QStringList DriverStateTexts;
    /// The driver status line for @p state; states the board should never
    /// report get "Unknown driver state (N)".
    static QString DriverStateText(int state);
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

    /// Sets up both charts and selects the pages the window opens on.
    void InitCharts();
    /// "Clear Temperature Log Data": empties the log chart and restarts its clock.
    void on_btnClearTempLog_clicked();
    /// "Clear chart": empties the position chart and restarts its clock.
    void on_btnClearPosGraph_clicked();

private:
    /// Shows "release/Logo.png" on the About page when it exists and picks the web link.
    void LoadLogoAndLink();

    /// Shows @p lines in the fault pane, one per line, unless it shows them already.
    void ShowFaultLines(const QStringList &lines);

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
