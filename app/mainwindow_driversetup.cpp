// The Driver setup tab: driver controls <-> DrvSettings, the coupled timing
// sliders, user edits, the timing calculator, the board's values, and the
// read and write buttons.
#include "mainwindow.h"

#include "app_globals.h"
#include "driver_encoding.h"
#include "driver_limits.h"
#include "operating_mode.h"
#include "rewire.h"
#include "time_code_pair.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

#include <QSignalBlocker>
#include <algorithm>

namespace {

/// Any state but unchecked counts as set.
bool isSet(const QCheckBox *box)
{
    return box->checkState() != Qt::Unchecked;
}

/// The three timing pairs of the advanced driver setup.
TimeCodePair blankingTime(Ui_MainWindow *ui)
{
    return {ui->hsBlankingTime, ui->dsbBlankingTime, DriverEncoding::blankingTimeFromCode,
            DriverEncoding::blankingCodeFromTime};
}

TimeCodePair fixedOffTime(Ui_MainWindow *ui)
{
    return {ui->hsFixedOffTime, ui->dsbFixedOffTime, DriverEncoding::halfMicrosecondTimeFromCode,
            DriverEncoding::halfMicrosecondCodeFromTime};
}

TimeCodePair mixedDecayTime(Ui_MainWindow *ui)
{
    return {ui->hsMixedDecayTime, ui->dsbMixedDecayTime, DriverEncoding::halfMicrosecondTimeFromCode,
            DriverEncoding::halfMicrosecondCodeFromTime};
}

int tableIndex(int code)
{
    return std::clamp(code, 0, 3);
}

} // namespace

// FIELD COPY: the range of each driver control with limits.
void MainWindow::ApplyDriverLimits()
{
    using namespace DriverLimits;
    for (QDoubleSpinBox *current : {ui->dsbFSCurrent, ui->dsbIdleCurrent, ui->dsbReducedCurrent}) {
        current->setDecimals(Current.decimals);
        current->setRange(Current.minimum, Current.maximum);
    }
    ui->sbTempLimit->setRange(TemperatureLimit.minimum, TemperatureLimit.maximum);
    ui->sbI2CAddress->setRange(I2CAddress.minimum, I2CAddress.maximum);
    ui->dsbBlankingTime->setDecimals(BlankingTime.decimals);
    ui->dsbBlankingTime->setRange(BlankingTime.minimum, BlankingTime.maximum);
    for (QDoubleSpinBox *time : {ui->dsbMixedDecayTime, ui->dsbFixedOffTime}) {
        time->setDecimals(HalfMicrosecondTime.decimals);
        time->setRange(HalfMicrosecondTime.minimum, HalfMicrosecondTime.maximum);
    }
    for (QSlider *code : {ui->hsBlankingTime, ui->hsMixedDecayTime, ui->hsFixedOffTime})
        code->setRange(TimingCode.minimum, TimingCode.maximum);
    ui->leDriverName->setMaxLength(DriverNameLength);
}

// FIELD COPY: every driver control into its field.
void MainWindow::ControlValues2DrvSettings()
{
    DrvSettingsRecord &s = ZerodeDrv.DrvSettings;
    s.PredriverSpeed = ui->cbPredriverSpeed->currentIndex();
    const DriverEncoding::PredriverCodes codes = DriverEncoding::predriverCodes(s.PredriverSpeed);
    s.DTIME = codes.DTIME;
    s.TDRIVE = codes.TDRIVE;
    s.IDRIVE = codes.IDRIVE;
    s.StepMode = ui->cbStepMode->currentIndex();
    s.FullScaleCurrent = ui->dsbFSCurrent->value();
    s.IdleCurrent = ui->dsbIdleCurrent->value();
    s.TemperatureLimit = ui->sbTempLimit->value();
    s.ReducedCurrent = ui->dsbReducedCurrent->value();
    s.DecayMode = ui->cbDecayMode->currentIndex();
    s.BlankingTime = ui->dsbBlankingTime->value();
    s.AdaptiveBlanking = ui->cbAdaptiveBlanking->currentIndex();
    s.MixedDecayTime = ui->dsbMixedDecayTime->value();
    s.FixedOffTime = ui->dsbFixedOffTime->value();
    s.PWMMode = isSet(ui->cbDCMotorMode);
    s.BINxButtonsMode = isSet(ui->cbEnableBINxUpDown);
    s.AutoRunMode = isSet(ui->cbEnableAutoRun);
    s.TBLANK = ui->hsBlankingTime->value();
    s.TDECAY = ui->hsMixedDecayTime->value();
    s.TOFF = ui->hsFixedOffTime->value();
    s.DriverName = ui->leDriverName->text();
    s.I2CAddress = static_cast<quint8>(ui->sbI2CAddress->value());
}

// FIELD COPY: every driver field into its control.
void MainWindow::DrvSettings2ControlValues()
{
    ConnectToValueChanged(false);
    ConnectToPositionValueChanged(false);

    const DrvSettingsRecord s = ZerodeDrv.DrvSettings;
    ui->cbStepMode->setCurrentIndex(s.StepMode);
    ui->dsbFSCurrent->setValue(s.FullScaleCurrent);
    ui->dsbIdleCurrent->setValue(s.IdleCurrent);
    ui->sbTempLimit->setValue(s.TemperatureLimit);
    ui->dsbReducedCurrent->setValue(s.ReducedCurrent);
    ui->cbPredriverSpeed->setCurrentIndex(s.PredriverSpeed);
    ui->cbDecayMode->setCurrentIndex(s.DecayMode);
    ui->dsbBlankingTime->setValue(s.BlankingTime);
    ui->cbAdaptiveBlanking->setCurrentIndex(s.AdaptiveBlanking);
    ui->dsbMixedDecayTime->setValue(s.MixedDecayTime);
    ui->dsbFixedOffTime->setValue(s.FixedOffTime);
    ui->cbDCMotorMode->setChecked(s.PWMMode);
    ApplyEnableRules(OperatingMode::shownControls(s));
    {
        // The group box follows the mode without its slot: no message box,
        // no write to the board.
        const QSignalBlocker pwmSwitch(ui->gbPWMControl);
        ui->gbPWMControl->setChecked(s.PWMMode);
    }
    // Showing a mode is no user action: nothing reacts, and leaving speed
    // mode this way sends no stop to the board.
    DrvSettingsRecord shown = s;
    OperatingMode::settle(shown);
    ShowModeSwitches(shown.BINxButtonsMode, shown.AutoRunMode);
    ShowTrajectorySettings();

    ui->leDriverName->setText(s.DriverName);
    ui->sbI2CAddress->setValue(s.I2CAddress);

    ControlValues2DrvSettings();
    ListValues();
    ConnectToValueChanged(true);
    ConnectToPositionValueChanged(true);
}

// ---- slider and spin-box pairs ---------------------------------------------
// The slider holds the register code, the spin box the time in us
// (TimeCodePair). The sliders are connected to their handlers by name when the
// form is set up, before ConnectToValueChanged, and never cut: a slider's
// handler always runs before the edit reaches ControlValueChanged. A typed
// time reaches the record through its slider. The off-time and mixed-decay
// handlers pull the partner silently, so the record and the board only ever
// see both codes settled, the mixed decay time never longer than the off
// time, in one write.

void MainWindow::on_hsBlankingTime_valueChanged()
{
    blankingTime(ui).showSliderTime();
}

void MainWindow::on_dsbBlankingTime_valueChanged(double value)
{
    blankingTime(ui).takeTypedTime(value);
}

void MainWindow::on_hsFixedOffTime_valueChanged()
{
    const TimeCodePair off = fixedOffTime(ui);
    const TimeCodePair mixed = mixedDecayTime(ui);
    off.showSliderTime();
    if (off.code() < mixed.code())
        mixed.showCode(off.code());
}

void MainWindow::on_dsbFixedOffTime_valueChanged(double value)
{
    fixedOffTime(ui).takeTypedTime(value);
}

void MainWindow::on_hsMixedDecayTime_valueChanged(int value)
{
    const TimeCodePair off = fixedOffTime(ui);
    mixedDecayTime(ui).showSliderTime();
    if (off.code() < value)
        off.showCode(value);
}

void MainWindow::on_dsbMixedDecayTime_valueChanged(double value)
{
    mixedDecayTime(ui).takeTypedTime(value);
}

void MainWindow::on_cbEnableAdvancedDriverSetup_stateChanged(int state)
{
    ui->gbAdvancedDriverSetup->setEnabled(state == Qt::Checked);
}

// ---- user edits ---------------------------------------------------------------

// FIELD COPY: every driver control whose edit is recorded.
void MainWindow::ConnectToValueChanged(bool state)
{
    using IntSignal = void (QSpinBox::*)(int);
    using DoubleSignal = void (QDoubleSpinBox::*)(double);
    using IndexSignal = void (QComboBox::*)(int);
    const auto spin = static_cast<IntSignal>(&QSpinBox::valueChanged);
    const auto doubleSpin = static_cast<DoubleSignal>(&QDoubleSpinBox::valueChanged);
    const auto index = static_cast<IndexSignal>(&QComboBox::currentIndexChanged);
    const auto edit = &MainWindow::ControlValueChanged;
    bool ok = true;
    ok = rewire(state, ui->cbStepMode, index, this, edit) && ok;
    ok = rewire(state, ui->cbDCMotorMode, &QCheckBox::stateChanged, this, edit) && ok;
    ok = rewire(state, ui->dsbFSCurrent, doubleSpin, this, edit) && ok;
    ok = rewire(state, ui->dsbIdleCurrent, doubleSpin, this, edit) && ok;
    ok = rewire(state, ui->dsbReducedCurrent, doubleSpin, this, edit) && ok;
    ok = rewire(state, ui->sbTempLimit, spin, this, edit) && ok;
    ok = rewire(state, ui->hsBlankingTime, &QSlider::valueChanged, this, edit) && ok;
    ok = rewire(state, ui->hsMixedDecayTime, &QSlider::valueChanged, this, edit) && ok;
    ok = rewire(state, ui->hsFixedOffTime, &QSlider::valueChanged, this, edit) && ok;
    ok = rewire(state, ui->cbPredriverSpeed, index, this, edit) && ok;
    ok = rewire(state, ui->cbAdaptiveBlanking, index, this, edit) && ok;
    ok = rewire(state, ui->cbDecayMode, index, this, edit) && ok;
    ok = rewire(state, ui->sbI2CAddress, spin, this, edit) && ok;
    if (!ok)
        ReportWiringFailure(QStringLiteral("Unexpected error occured while connecting signals."));
}

void MainWindow::ControlValueChanged()
{
    TakeDriverEdit({});
}

void MainWindow::TakeDriverEdit(const std::function<void()> &afterRules)
{
    ConnectToValueChanged(false);
    ControlValues2DrvSettings();
    CheckEnableConstraints();
    if (afterRules)
        afterRules();
    // Only with advanced controls shown can this box be checked.
    if (ui->cbAutoApplyChanges->isChecked())
        ZerodeDrv.WriteDriverValues();
    ListValues();
    UpsertConfigurationEntry(ConfigurationList::CustomSettingsName);
    ConnectToValueChanged(true);
}

void MainWindow::ListValues()
{
    ZerodeDRV &drv = ZerodeDrv;
    const DrvSettingsRecord &s = drv.DrvSettings;
    const double rt = drv.DeadTimeNs[tableIndex(s.DTIME)];
    const double q = drv.GateChargeNc;
    const double id = drv.DriveCurrentMa[tableIndex(s.IDRIVE)];
    const double td = drv.DriveTimeNs[tableIndex(s.TDRIVE)];
    const double tb = s.BlankingTime;
    const double toff = s.FixedOffTime;
    const double tdec = s.MixedDecayTime;
    const double fPwm = 1e9 / (toff * 1000.0 + (tb * 1000.0 + 2.0 * rt));

    QPlainTextEdit *out = ui->pteRegistersValues;
    out->clear();
    out->appendPlainText(
        QString::asprintf("IDRIVE > Q / RT == %0.1fmA > %0.1fnC / %0.1fns = %0.1fmA", id, q, rt, q * 1000.0 / rt));
    out->appendPlainText(QString::asprintf("TDRIVE > 2 x RT == %0.1fns > %0.1fns", td, 2.0 * rt));
    out->appendPlainText(QString::asprintf(
        "DTIME = %0.1fns, TBLANK = %0.0fns, TOFF = %0.0fns, (TDECAY = %0.0fns) >> fPWM ~ %0.1fkHz", rt, tb * 1000.0,
        toff * 1000.0, tdec * 1000.0, fPwm / 1000.0));
    out->appendPlainText(QString::asprintf("Q < 20mA/4xfPWM == %0.1fnC", 0.02 / (4.0 * fPwm) * 1e9));
    out->appendPlainText(drv.SettingsToText());
    drv.SettingsToRegisters();
    out->appendPlainText(drv.RegistersToText());

    ui->lblTblank->setText(QString::asprintf("%0.2fus", tb));
    ui->lblTdecay->setText(QString::asprintf("%0.1fus", tdec));
    ui->lblToff->setText(QString::asprintf("%0.1fus", toff));
    ui->lblTon->setText(QString::asprintf("%0.2fus < ", std::max(td / 1000.0, tb)));
}

void MainWindow::DisplayDrvValues()
{
    DrvSettings2ControlValues();
    ListValues();
    UpsertConfigurationEntry(ConfigurationList::DriverValuesName);
}

void MainWindow::on_btnReadDrvValues_clicked()
{
    ui->leDriverName->clear();
    ConnectToValueChanged(false);
    ui->dsbFSCurrent->setValue(0.0);
    ConnectToValueChanged(true);
    ZerodeDrv.DelayMs(50);
    ZerodeDrv.ReadDriverValues();
    ZerodeDrv.DelayMs(50);
    ZerodeDrv.ReadDriverName();
}

void MainWindow::on_btnWriteDrvValues_clicked()
{
    ControlValues2DrvSettings();
    // Without valid values the name and a permanent save would store the
    // board's old values under the user's name: nothing goes out then.
    if (!ZerodeDrv.WriteDriverValues())
        return;
    ZerodeDrv.SetDriverName(ui->leDriverName->text());
    ZerodeDrv.SaveDriverValues();
    UpsertConfigurationEntry(ConfigurationList::DriverValuesName);
}
