// Keyboard shortcuts and the switch for the controls meant for developers.
#include "mainwindow.h"

#include "app_globals.h"
#include "report_layout.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

#include <QKeyEvent>

namespace {
/// Full-scale and idle current limits, in A, with and without advanced controls.
constexpr double AdvancedCurrentMaximum = 15.0;
constexpr double NormalCurrentMaximum = 6.0;
} // namespace

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F12:
        DeveloperMode = !DeveloperMode;
        ShowHideAdvancedControls(DeveloperMode);
        break;
    case Qt::Key_Escape:
        // Only a trajectory can be stopped this way; auto-repeat stops it again.
        if (ZerodeDrv.DriverMode == Report::DriverModeCode::Trajectory)
            ZerodeDrv.StopTrajectory();
        break;
    default:
        event->ignore();
        break;
    }
}

void MainWindow::ShowHideAdvancedControls(bool SetVisible)
{
    ui->pteRegistersValues->setVisible(SetVisible);
    ui->cbAutoApplyChanges->setEnabled(SetVisible);
    ui->ptePWMValues->setVisible(SetVisible);
    ui->lblTrajCalcTickRate->setVisible(SetVisible);
    if (!SetVisible)
        ui->cbAutoApplyChanges->setChecked(false);
    ui->cbAutoResetFaultsOnEnableToggle->setVisible(SetVisible);
    ui->btnTestBIN1->setVisible(SetVisible);
    ui->btnTestBIN2->setVisible(SetVisible);
    // Lowering the maximum clamps a larger value; the reduced current keeps the form's 6.0.
    const double currentMaximum = SetVisible ? AdvancedCurrentMaximum : NormalCurrentMaximum;
    ui->dsbFSCurrent->setMaximum(currentMaximum);
    ui->dsbIdleCurrent->setMaximum(currentMaximum);
}
