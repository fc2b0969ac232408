// The Firmware page: restart, full update and the upload progress.
#include "mainwindow.h"

#include "app_globals.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

void MainWindow::on_btnRestart_clicked()
{
    ZerodeDrv.RestartDevice();
}

void MainWindow::on_btnFullUpdate_clicked()
{
    ZerodeDrv.FullFirmwareUpdate();
}

void MainWindow::UpdateFWProgressBar()
{
    // The update runs without returning to the event loop. The page is brought
    // forward so the bar can be seen also when the update started by itself
    // after a connect; setValue repaints the bar at once whenever the change
    // shows, and that repaint also paints the page's pending updates.
    if (ui->tabWidget_2->currentWidget() != ui->tab_7)
        ui->tabWidget_2->setCurrentWidget(ui->tab_7);
    ui->pbUploadStatus->setValue(ZerodeDrv.FWProgressValue);
}
