#pragma once

#include <QMainWindow>

class Logger;
class QKeyEvent;
class Ui_MainWindow;

/// The single main window. Its widgets come from the designer form
/// (resources/mainwindow.ui); the board is reached through the program's one
/// device link, ZerodeDrv (app_globals.h). The slots are spread over several
/// source files, one per concern:
///   mainwindow.cpp            construction, start-up wiring, destruction
///   mainwindow_shortcuts.cpp  keyboard shortcuts and the advanced controls
///   mainwindow_buttons.cpp    the small buttons of the status panel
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

public slots:
    /// F12 shows or hides the advanced controls; Escape stops a running trajectory.
    void keyPressEvent(QKeyEvent *event) override;
    /// Shows (true) or hides (false) the controls meant for developers.
    void ShowHideAdvancedControls(bool SetVisible);

    void on_btnRunStop_clicked();
    void on_btnSetDefault_clicked();
    void on_btnGetDeviceInfo_clicked();
    void on_btnResetFaults_clicked();

private:
    /// Shows "release/Logo.png" on the About page when it exists and picks the web link.
    void LoadLogoAndLink();

    Ui_MainWindow *ui;
    Logger *Log = nullptr;
};
