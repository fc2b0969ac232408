// Keyboard shortcuts and the switch for the controls meant for developers.
#include "mainwindow.h"

#include "app_globals.h"
#include "driver_limits.h"
#include "report_layout.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

#include <QKeyEvent>

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F12:
        DeveloperMode = !DeveloperMode;
        ShowHideAdvancedControls(DeveloperMode);
        break;
    case Qt::Key_Escape:
        // Only a trajectory can be stopped this way; auto-repeat stops it again.
        if (ZerodeDrv.RT.DriverMode == Report::DriverModeCode::Trajectory)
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
    const double currentMaximum = SetVisible ? DriverLimits::AdvancedCurrentMaximum : DriverLimits::Current.maximum;
    ui->dsbFSCurrent->setMaximum(currentMaximum);
    ui->dsbIdleCurrent->setMaximum(currentMaximum);
}
