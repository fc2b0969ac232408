// The status panel: window title and firmware lines from the device
// information, and the live displays, inputs, status, faults and mode from
// each real-time report; the board chooser from the link's board list.
#include "mainwindow.h"

#include "app_globals.h"
#include "board_chooser.h"
#include "board_texts.h"
#include "report_layout.h"
#include "rewire.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

#include <QHBoxLayout>
#include <QLabel>

void MainWindow::AddBoardChooser()
{
    Chooser = new BoardChooser;
    Chooser->setObjectName(QStringLiteral("cbBoard"));
    auto *caption = new QLabel(QStringLiteral("Board"));
    caption->setObjectName(QStringLiteral("lblBoardCaption"));
    caption->setBuddy(Chooser);
    auto *row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(Chooser, 1);
    // Above the main tabs: the status column has no height to spare at the
    // window's minimum size, and the row is wide enough there for a name and
    // a serial number in full.
    auto *column = new QVBoxLayout;
    column->setSpacing(ui->verticalLayout_5->spacing());
    column->addLayout(row);
    ui->horizontalLayout_11->removeWidget(ui->tabMainTab);
    column->addWidget(ui->tabMainTab, 1);
    ui->horizontalLayout_11->addLayout(column, 1);
}

void MainWindow::ConnectToBoardChooser(bool state)
{
    using IndexSignal = void (QComboBox::*)(int);
    const auto index = static_cast<IndexSignal>(&QComboBox::currentIndexChanged);
    if (!rewire(state, Chooser, index, this, &MainWindow::BoardPicked))
        ReportWiringFailure(QStringLiteral("Unexpected error occured while connecting the board chooser."));
}

void MainWindow::ShowBoards()
{
    ConnectToBoardChooser(false);
    Chooser->showBoards(ZerodeDrv.Boards());
    ConnectToBoardChooser(true);
}

void MainWindow::BoardPicked(int index)
{
    if (index >= 0)
        ZerodeDrv.ChooseBoard(Chooser->serialAt(index));
}

void MainWindow::UpdateMainWindowDriverInfo()
{
    const ZerodeDRV &drv = ZerodeDrv;
    const DeviceInfo &info = drv.Info;
    if (drv.Connected) {
        setWindowTitle(AppTitle + QStringLiteral(" - ") + drv.ProductName + QStringLiteral(". Serial: ")
                       + drv.SerialNumber
                       + QString::asprintf("; BL: 0x%02X%02X, AP: 0x%02X%02X, %02X, %d", unsigned(info.BLVersionHigh),
                                          unsigned(info.BLVersionLow), unsigned(info.APVersionHigh),
                                          unsigned(info.APVersionLow), unsigned(info.Mode), info.SignatureValid ? 1 : 0));
        // Only the boot loader takes a new firmware.
        ui->gbFWUpdate->setEnabled(info.BootloaderMode);
        ui->lcdTemperature->setEnabled(true);
        ui->lcdVoltage->setEnabled(true);
    } else {
        setWindowTitle(AppTitle + QStringLiteral(" - No device connected"));
        // Disabled, the displays go on showing the last values received.
        ui->lcdTemperature->setEnabled(false);
        ui->lcdVoltage->setEnabled(false);
    }

    // The device information is kept after a disconnect, so these lines
    // describe the last board seen.
    ui->pteFWLog->clear();
    ui->pteFWLog->appendPlainText(
        QString::asprintf("BLver: 0x%02X%02X", unsigned(info.BLVersionHigh), unsigned(info.BLVersionLow)));
    ui->pteFWLog->appendPlainText(QString::asprintf(info.FirmwareUpToDate ? "AP: 0x%02X%02X, FW OK"
                                                                         : "AP: 0x%02X%02X - Update needed",
                                                    unsigned(info.APVersionHigh), unsigned(info.APVersionLow)));
    ui->pteFWLog->appendPlainText(QString::asprintf("Mode: %02X", unsigned(info.Mode)));
    ui->pteFWLog->appendPlainText(QString::asprintf("Sig: %d", info.SignatureValid ? 1 : 0));
}

void MainWindow::ShowFaultLines(const QStringList &lines)
{
    // Every report carries the fault bits; rebuilding the pane's document
    // 50 times a second for the same lines would only cost layout and paint.
    if (ui->pteFaults->toPlainText() == lines.join(QLatin1Char('\n')))
        return;
    ui->pteFaults->clear();
    for (const QString &line : lines)
        ui->pteFaults->appendPlainText(line);
}

void MainWindow::DisplayRTData()
{
    const RTData &rt = ZerodeDrv.RT;

    ui->lcdVoltage->display(QString::asprintf("%0.1f", rt.SupplyVoltageFiltered));
    ui->lcdTemperature->display(QString::asprintf("%0.1f", rt.TemperatureFiltered));
    ui->lblTrajCalcTickRate->setText(QString::asprintf("TCT rate: %d", rt.TrajCalcTickRate));

    ui->cbInpBootloaderOverride->setChecked(rt.InBootloaderOverride);
    ui->cbInpSleep->setChecked(rt.DriverEnabled);
    // The board's state wins over whatever the user last clicked.
    ui->btnRunStop->setText(rt.DriverEnabled ? QStringLiteral("Stop") : QStringLiteral("Run"));
    ui->cbInpStep->setChecked(rt.InStep);
    ui->cbInpDir->setChecked(rt.InDir);
    ui->cbInpBin1->setChecked(rt.InBin1);
    ui->cbInpBin2->setChecked(rt.InBin2);
    ui->cbInpEndSwitch->setChecked(rt.InEndSwitch);

    if (rt.MotorPowerAvailable) {
        ui->lblDriverStatus->setText(BoardTexts::driverState(rt.DriverState));
        QStringList faultLines;
        if (rt.FaultFlags > 0) {
            ui->lblFaultsStatus->setText(BoardTexts::faultSummary(rt.FaultFlags));
            faultLines = BoardTexts::faults(rt.FaultFlags);
            ui->frmStatus->show();
        } else {
            ui->lblFaultsStatus->setText(BoardTexts::faultSummary(0));
            faultLines.append(QStringLiteral("No faults detected!"));
            ui->frmStatus->hide();
        }
        ShowFaultLines(faultLines);
    } else {
        // Without motor power the fault bits say little: the fault pane and
        // the red box keep what the last powered report showed.
        ui->lblFaultsStatus->setText(QStringLiteral("No motor power available."));
        ui->lblDriverStatus->setText(QString());
    }

    // Indicator i shows mode i + 1. A mode outside 1..6 leaves them as they
    // are. The new one is checked first: an exclusive group refuses to
    // uncheck its checked button, but lets go of it for another.
    QRadioButton *const modeIndicators[] = {ui->rbMode,   ui->rbMode_2, ui->rbMode_3,
                                            ui->rbMode_4, ui->rbMode_5, ui->rbMode_6};
    const int current = rt.DriverMode - 1;
    if (current >= 0 && current < 6) {
        modeIndicators[current]->setChecked(true);
        for (int i = 0; i < 6; ++i)
            if (i != current)
                modeIndicators[i]->setChecked(false);
    }

    ++RTReportCount;
    if (RTReportCount % RTReportsPerLogPoint == 0)
        AddLogChartPoint();

    ui->sbCurPos->setValue(rt.CurrentPosition);
    ui->sbCurSpeed->setValue(rt.CurrentSpeed);

    // Only the board's own motion generator moves the position chart.
    using namespace Report::DriverModeCode;
    if (rt.DriverMode == Trajectory || rt.DriverMode == BinxUpDown || rt.DriverMode == AutoRun)
        AddPositionChartPoint();
}
