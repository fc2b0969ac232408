// The "DC motor control" tab: two PWM channels with signed duties and one
// common frequency, worked out into the board's timer values and sent with
// command 0xB0. The mode switch itself (the group box) lives with the operating
// mode (mainwindow_mode.cpp).
#include "mainwindow.h"

#include "app_globals.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

// Each control of a pair sets the other. Both hold the same range, so the
// echo finds the value already there and goes no further; the slider or dial
// changes once, and PWMValueChanged, connected to it, hears of it once.

void MainWindow::on_sbPWM_A_valueChanged(int value)
{
    ui->vsPWM_A->setValue(value);
}

void MainWindow::on_vsPWM_A_valueChanged(int value)
{
    ui->sbPWM_A->setValue(value);
}

void MainWindow::on_sbPWM_B_valueChanged(int value)
{
    ui->vsPWM_B->setValue(value);
}

void MainWindow::on_vsPWM_B_valueChanged(int value)
{
    ui->sbPWM_B->setValue(value);
}

void MainWindow::on_sbPWMFreq_valueChanged(int value)
{
    ui->dialPWMFreq->setValue(value);
}

void MainWindow::on_dialPWMFreq_valueChanged(int value)
{
    ui->sbPWMFreq->setValue(value);
}

void MainWindow::ConnectToPWMValueChanged(bool state)
{
    QAbstractSlider *const sources[] = {ui->vsPWM_A, ui->vsPWM_B, ui->dialPWMFreq};
    bool ok = true;
    for (QAbstractSlider *source : sources) {
        // A second connection would send every change twice: it counts as a failure.
        const bool done = state ? bool(connect(source, &QAbstractSlider::valueChanged, this,
                                               &MainWindow::PWMValueChanged, Qt::UniqueConnection))
                                : disconnect(source, &QAbstractSlider::valueChanged, this, &MainWindow::PWMValueChanged);
        ok = ok && done;
    }
    if (!ok)
        ReportWiringFailure(QStringLiteral("Unexpected error occured while connecting signals."));
}

void MainWindow::PWMValueChanged()
{
    ConnectToPWMValueChanged(false);
    ControlValues2PWMSettings();
    if (ui->cbAutoUpdatePWMs->isChecked())
        ZerodeDrv.WritePWMSettings();
    ConnectToPWMValueChanged(true);
}

void MainWindow::ControlValues2PWMSettings()
{
    PwmSettingsRecord &p = ZerodeDrv.PwmSettings;
    p.DutyA = ui->vsPWM_A->value();
    p.DutyB = ui->vsPWM_B->value();
    p.PwmFrequency = ui->dialPWMFreq->value();
    ZerodeDrv.CalculatePWMTimers();

    ui->ptePWMValues->clear();
    ui->ptePWMValues->appendPlainText(
        QString::asprintf("PWM A: % 4d%%, PWM B: % 4d%%, Freq: %d Hz", p.DutyA, p.DutyB, p.PwmFrequency));
    ui->ptePWMValues->appendPlainText(QString::asprintf("TMR_A: % 4d, % 4d, TMR_B: % 4d, % 4d, Actual Freq: %d Hz",
                                                        p.ForwardA, p.ReverseA, p.ForwardB, p.ReverseB,
                                                        p.ActualPwmFrequency));
}

void MainWindow::on_btnSetPWM_clicked()
{
    ControlValues2PWMSettings();
    ZerodeDrv.WritePWMSettings();
}

void MainWindow::on_btnStopPWM_clicked()
{
    ConnectToPWMValueChanged(false);
    // The spin boxes move the sliders through their mirrors.
    ui->sbPWM_A->setValue(0);
    ui->sbPWM_B->setValue(0);
    ControlValues2PWMSettings();
    ZerodeDrv.WritePWMSettings();
    ConnectToPWMValueChanged(true);
}
