// The BINx button tests of the "External" page: the board acts as if its
// BIN1 or BIN2 input was pressed.
#include "mainwindow.h"

#include "app_globals.h"
#include "zerodedrv.h"

namespace {
constexpr quint8 Bin1 = 1;
constexpr quint8 Bin2 = 2;
} // namespace

void MainWindow::on_btnTestBIN1_clicked()
{
    ZerodeDrv.TrajectorySettings.TestButtonIndex = Bin1;
    ZerodeDrv.TestBINxButton();
}

void MainWindow::on_btnTestBIN2_clicked()
{
    ZerodeDrv.TrajectorySettings.TestButtonIndex = Bin2;
    ZerodeDrv.TestBINxButton();
}
