// Switching the driver between stepper use and DC-motor (PWM) use.
#include "mainwindow.h"

#include "app_globals.h"
#include "logger.h"
#include "ui_mainwindow.h"
#include "user_prompt.h"
#include "zerodedrv.h"

void MainWindow::on_gbPWMControl_toggled(bool)
{
    // The box's state now, whatever the signal carried.
    const bool dcMotor = ui->gbPWMControl->isChecked();
    if (dcMotor) {
        ZerodeDrv.Prompt->information(
            QStringLiteral("PWM Information"),
            QStringLiteral("Please make sure DC motor is connected to output terminals!!! Driver will be stopped."));
        Log->write(QStringLiteral("Enabling PWMs."));
    } else {
        ZerodeDrv.Prompt->warning(QStringLiteral("PWM warning"),
                                  QStringLiteral("Please make sure STEPPER MOTOR is now connected to output terminals. "
                                                 "DC motor can suddenly move with fast speed. Driver will be stopped."));
        Log->write(QStringLiteral("Disabling PWMs."));
    }
    ui->sbPWM_A->setValue(0);
    ui->sbPWM_B->setValue(0);
    ui->cbDCMotorMode->setChecked(dcMotor);
    ui->tabPositionControl->setEnabled(!dcMotor);
    ui->btnSetDefault->setEnabled(!dcMotor);
    ui->btnRunStop->setText(QStringLiteral("Run"));
    ZerodeDrv.DisableDriver();
    // The board learns the new mode from the driver values.
    ControlValues2DrvSettings();
    ZerodeDrv.WriteDriverValues();
}
