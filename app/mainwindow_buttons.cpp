// The small buttons of the status panel: Run/Stop, the default mode, device
// information and the fault reset.
#include "mainwindow.h"

#include "app_globals.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

void MainWindow::on_btnRunStop_clicked()
{
    // The last real-time report decides, not the button text; the next report
    // puts the text right if the board did not follow.
    if (ZerodeDrv.RT.DriverEnabled) {
        ui->btnRunStop->setText(QStringLiteral("Run"));
        ZerodeDrv.DisableDriver();
    } else {
        ui->btnRunStop->setText(QStringLiteral("Stop"));
        ZerodeDrv.EnableDriver();
    }
}

void MainWindow::on_btnSetDefault_clicked()
{
    // Speed 0 returns the board to its default mode (external Step/Dir).
    ZerodeDrv.SetStepSpeed(0);
}

void MainWindow::on_btnGetDeviceInfo_clicked()
{
    ZerodeDrv.GetDeviceInfo();
}

void MainWindow::on_btnResetFaults_clicked()
{
    ZerodeDrv.ResetFaults();
}
