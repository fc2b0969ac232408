// The "Step control" tab: the board's own step generator runs the motor at the
// speed of the slider, bounded by the maximum-speed dial.
#include "mainwindow.h"

#include "app_globals.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

namespace {
/// The slider's page step is this fraction of the maximum speed.
constexpr int PageStepsPerRange = 10;
} // namespace

void MainWindow::on_dialMaxStepSpeed_valueChanged(int value)
{
    // A slider beyond the new bounds is clamped by Qt, and its own slot then
    // shows (and, with auto update, sends) the speed the slider really shows.
    ui->hsStepSpeed->setRange(-value, value);
    ui->hsStepSpeed->setPageStep(value / PageStepsPerRange);
    ui->lblMaxStepSpeed->setText(QString::number(value));
}

void MainWindow::on_hsStepSpeed_valueChanged(int value)
{
    ui->lblFrequency->setText(QString::number(value));
    if (ui->cbAutoUpdate->isChecked())
        on_btnSetFrequency_clicked();
}

void MainWindow::on_dialStepSpeed_valueChanged()
{
    ui->lblFrequency->setText(QString::number(ui->dialStepSpeed->value()));
    if (ui->cbAutoUpdate->isChecked())
        on_btnSetFrequency_clicked();
}

void MainWindow::on_btnSetFrequency_clicked()
{
    // The board's timer works with an integer period: show what it gives.
    const int achieved = ZerodeDrv.SetStepSpeed(ui->hsStepSpeed->value());
    ui->lblPR->setText(QStringLiteral("Actual speed: ") + QString::number(achieved));
}

void MainWindow::on_hsStepSpeed_sliderReleased()
{
    if (ui->cbAutoStop->isChecked())
        ui->hsStepSpeed->setValue(0);
}

void MainWindow::on_btnStopStepDir_clicked()
{
    ui->hsStepSpeed->setValue(0);
    // A slider already at 0 emits nothing: the speed is shown (and sent) once more anyway.
    on_hsStepSpeed_valueChanged(ui->hsStepSpeed->value());
}
