// The "Auto control" tab: the target position between two limits, the speed
// profile, navigation, the speed mode and the BINx values, all kept in
// TrajectorySettings and sent in one trajectory report.
#include "mainwindow.h"

#include "app_globals.h"
#include "rewire.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

/// The widest range the form gives the limit spin boxes.
constexpr int LimitRange = 100000000;

} // namespace

// FIELD COPY: every trajectory control whose edit is recorded.
void MainWindow::ConnectToPositionValueChanged(bool state)
{
    using IntSignal = void (QSpinBox::*)(int);
    const auto spin = static_cast<IntSignal>(&QSpinBox::valueChanged);
    const auto update = &MainWindow::TrajDataChanged;
    bool ok = true;
    ok = rewire(state, ui->vsFinPos, SIGNAL(valueChanged(int)), this, SLOT(on_vsFinPos_valueChanged())) && ok;
    ok = rewire(state, ui->sbFinPos, SIGNAL(valueChanged(int)), this, SLOT(on_sbFinPos_valueChanged(int))) && ok;
    for (QSpinBox *box : {ui->sbVmax, ui->sbAccel, ui->sbDecel, ui->sbBIN1Steps, ui->sbBIN2Steps, ui->sbSmallInc,
                          ui->sbLargeInc})
        ok = rewire(state, box, spin, this, update) && ok;
    ok = rewire(state, ui->hsReqSpeed, &QSlider::valueChanged, this, update) && ok;
    // The BINx-buttons and auto-run boxes send the trajectory through ModeSwitchChanged.
    for (QCheckBox *box : {ui->cbEnableEndSwitch, ui->cbNCTypeEndSwitch, ui->cbInvDirection})
        ok = rewire(state, box, &QCheckBox::stateChanged, this, update) && ok;
    if (!ok)
        ReportWiringFailure(QStringLiteral("Unexpected error occured while connecting signals for position changed."));
}

void MainWindow::TrajDataChanged()
{
    ConnectToPositionValueChanged(false);
    ReadTrajectoryControls();
    ConnectToPositionValueChanged(true);
    if (ui->cbAutoUpdatePos->isChecked())
        ZerodeDrv.WriteTrajectory();
}

// FIELD COPY: every trajectory control into its field.
void MainWindow::ReadTrajectoryControls()
{
    TrajectorySettingsRecord &t = ZerodeDrv.TrajectorySettings;
    DrvSettingsRecord &s = ZerodeDrv.DrvSettings;
    t.MaxSpeed = ui->sbVmax->value();
    t.MaxAccel = ui->sbAccel->value();
    t.MaxDecel = ui->sbDecel->value();
    t.PosLimitUpper = ui->sbPosLimitUpper->value();
    t.PosLimitLower = ui->sbPosLimitLower->value();
    t.SmallStep = ui->sbSmallInc->value();
    t.LargeStep = ui->sbLargeInc->value();

    {
        // The controls set here report nothing: every effect of a change is
        // taken care of below.
        const QSignalBlocker slider(ui->vsFinPos), target(ui->sbFinPos), lower(ui->sbPosLimitLower),
            upper(ui->sbPosLimitUpper);
        // The lower limit can never pass the upper one, nor the target either.
        ui->vsFinPos->setMaximum(t.PosLimitUpper);
        ui->sbFinPos->setMaximum(t.PosLimitUpper);
        ui->sbPosLimitLower->setMaximum(t.PosLimitUpper);
        ui->vsFinPos->setMinimum(t.PosLimitLower);
        ui->sbFinPos->setMinimum(t.PosLimitLower);
        ui->sbPosLimitUpper->setMinimum(t.PosLimitLower);
        ui->sbFinPos->setValue(t.FinalPosition);
        t.FinalPosition = ui->sbFinPos->value();
        ui->vsFinPos->setValue(t.FinalPosition);
    }
    ui->cbNCTypeEndSwitch->setEnabled(ui->cbEnableEndSwitch->isChecked());

    t.EnableEndSwitch = ui->cbEnableEndSwitch->isChecked();
    t.NCTypeSwitch = ui->cbNCTypeEndSwitch->isChecked();
    s.BINxButtonsMode = ui->cbEnableBINxButtonsPosCtrl->isChecked();
    t.BIN1Steps = ui->sbBIN1Steps->value();
    t.BIN2Steps = ui->sbBIN2Steps->value();
    t.AutoRunInvertDirection = ui->cbInvDirection->isChecked();

    // The speed controls hold magnitudes up to the maximum speed, the sign
    // comes from "Invert direction". A stored speed beyond the maximum (from
    // a settings file) is brought down to it, as the controls show it.
    const qint64 magnitude = std::min<qint64>(std::llabs(qint64(t.RequestedSpeed)), std::max(t.MaxSpeed, 0));
    t.RequestedSpeed = static_cast<qint32>(t.AutoRunInvertDirection ? -magnitude : magnitude);
    ui->lblAutoRunActualSpeed->setText(
        QStringLiteral("AcSp: %1").arg(ZerodeDRV::AutoRunActualSpeed(t.RequestedSpeed)));
    s.AutoRunMode = ui->cbEnableAutoRunPosCtrl->isChecked();
    {
        const QSignalBlocker slider(ui->hsReqSpeed), spin(ui->sbReqSpeed);
        ui->hsReqSpeed->setMaximum(t.MaxSpeed);
        ui->hsReqSpeed->setSingleStep(t.MaxSpeed / 20);
        ui->sbReqSpeed->setMaximum(t.MaxSpeed);
        ui->hsReqSpeed->setValue(static_cast<int>(magnitude));
        ui->sbReqSpeed->setValue(static_cast<int>(magnitude));
    }
}

// FIELD COPY: every trajectory field into its control.
void MainWindow::ShowTrajectorySettings()
{
    // Taken first: the record is read back from the controls at the end.
    const TrajectorySettingsRecord t = ZerodeDrv.TrajectorySettings;
    QSpinBox *const spins[] = {ui->sbVmax,        ui->sbAccel,         ui->sbDecel,    ui->sbPosLimitUpper,
                               ui->sbPosLimitLower, ui->sbSmallInc,    ui->sbLargeInc, ui->sbBIN1Steps,
                               ui->sbBIN2Steps};
    QCheckBox *const boxes[] = {ui->cbEnableEndSwitch, ui->cbNCTypeEndSwitch, ui->cbInvDirection};
    std::vector<QSignalBlocker> blockers;
    for (QSpinBox *spin : spins)
        blockers.emplace_back(spin);
    for (QCheckBox *box : boxes)
        blockers.emplace_back(box);

    ui->sbVmax->setValue(t.MaxSpeed);
    ui->sbAccel->setValue(t.MaxAccel);
    ui->sbDecel->setValue(t.MaxDecel);
    ui->cbEnableEndSwitch->setChecked(t.EnableEndSwitch);
    ui->cbNCTypeEndSwitch->setChecked(t.NCTypeSwitch);
    // Opened wide first, so that neither limit is held back by the other's old value.
    ui->sbPosLimitUpper->setMinimum(-LimitRange);
    ui->sbPosLimitLower->setMaximum(LimitRange);
    ui->sbPosLimitUpper->setValue(t.PosLimitUpper);
    ui->sbPosLimitLower->setValue(std::min(t.PosLimitLower, ui->sbPosLimitUpper->value()));
    ui->sbSmallInc->setValue(t.SmallStep);
    ui->sbLargeInc->setValue(t.LargeStep);
    ui->sbBIN1Steps->setValue(t.BIN1Steps);
    ui->sbBIN2Steps->setValue(t.BIN2Steps);
    ui->cbInvDirection->setChecked(t.AutoRunInvertDirection);
    ReadTrajectoryControls();
}

void MainWindow::on_vsFinPos_valueChanged()
{
    ZerodeDrv.TrajectorySettings.FinalPosition = ui->vsFinPos->value();
    TrajDataChanged();
}

void MainWindow::on_sbFinPos_valueChanged(int value)
{
    ZerodeDrv.TrajectorySettings.FinalPosition = value;
    TrajDataChanged();
}

void MainWindow::on_sbPosLimitUpper_valueChanged(int)
{
    TrajDataChanged();
}

void MainWindow::on_sbPosLimitLower_valueChanged(int)
{
    TrajDataChanged();
}

void MainWindow::MoveTarget(qint64 steps)
{
    qint32 &target = ZerodeDrv.TrajectorySettings.FinalPosition;
    // Clamped to the limits by the update; bounded here so it cannot wrap first.
    target = static_cast<qint32>(std::clamp<qint64>(target + steps, -LimitRange, LimitRange));
    TrajDataChanged();
}

void MainWindow::on_btnLargDec_clicked()
{
    MoveTarget(-qint64(ui->sbLargeInc->value()));
}

void MainWindow::on_btnSmallDec_clicked()
{
    MoveTarget(-qint64(ui->sbSmallInc->value()));
}

void MainWindow::on_btnSmallInc_clicked()
{
    MoveTarget(ui->sbSmallInc->value());
}

void MainWindow::on_btnLargInc_clicked()
{
    MoveTarget(ui->sbLargeInc->value());
}

void MainWindow::on_btnWriteTraj_clicked()
{
    // The stored record, as the last update left it.
    ZerodeDrv.WriteTrajectory();
}

void MainWindow::on_btnStopTraj_clicked()
{
    ZerodeDrv.StopTrajectory();
}

void MainWindow::on_btnZeroCurPos_clicked()
{
    // Through its slot: the target is clamped to the limits and may be sent.
    ui->sbFinPos->setValue(0);
    ZerodeDrv.SetHome();
}

void MainWindow::on_hsReqSpeed_valueChanged()
{
    ZerodeDrv.TrajectorySettings.RequestedSpeed = ui->hsReqSpeed->value();
    TrajDataChanged();
}

void MainWindow::on_sbReqSpeed_valueChanged(int value)
{
    ZerodeDrv.TrajectorySettings.RequestedSpeed = value;
    TrajDataChanged();
}
