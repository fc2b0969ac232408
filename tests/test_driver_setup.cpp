// The Driver setup tab with a simulated board: the timing calculator, the
// coupled sliders, the enable rules, edits and auto-apply, DC-motor mode,
// configuration entries, settings files and the round trip through the board.
#include "desk.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

// This is what the calculator box shows for the default configuration: four timing lines, then the
// settings text and the register dump of the settled record, whose I2C address is 1.
const QStringList DefaultCalculator = {
    "IDRIVE > Q / RT == 100.0mA > 43.0nC / 450.0ns = 95.6mA",
    "TDRIVE > 2 x RT == 1000.0ns > 900.0ns",
    "DTIME = 450.0ns, TBLANK = 1000ns, TOFF = 15000ns, (TDECAY = 500ns) >> fPWM ~ 59.2kHz",
    "Q < 20mA/4xfPWM == 84.5nC",
    "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;1",
    "0x619;0x787;0x01D;0x031;0x500;0xF00;0x5AF;0x000;85;0x37A;0x33D;0x01",
};

// On failure QVERIFY returns only from this helper, so the failure is recorded but the calling
// test function goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestDriverSetup : public QObject
{
    Q_OBJECT

private slots:
    // This runs before every test function, so a developer-mode setting cannot carry over from one
    // function to the next.
    void init() { DeveloperMode = false; }

    void timingCalculatorForDefaultConfiguration()
    {
        // A fresh Desk shows the first preset without any user action, and the I2C spin box shows
        // its value in hex.
        Desk d;
        QCOMPARE(d.widget<QComboBox>("cbConfigurations")->currentText(), QStringLiteral("Default configuration"));
        QCOMPARE(d.widget<QPlainTextEdit>("pteRegistersValues")->toPlainText().split(QLatin1Char('\n')), DefaultCalculator);
        // The calculator lists a 1000 ns drive bound and a 1000 ns TBLANK, so both candidates for
        // the on-time are 1.00 us.
        QCOMPARE(d.widget<QLabel>("lblTon")->text(), QStringLiteral("1.00us < "));
        QCOMPARE(d.widget<QLabel>("lblTblank")->text(), QStringLiteral("1.00us"));
        QCOMPARE(d.widget<QLabel>("lblToff")->text(), QStringLiteral("15.0us"));
        QCOMPARE(d.widget<QLabel>("lblTdecay")->text(), QStringLiteral("0.5us"));
        QCOMPARE(d.widget<QSpinBox>("sbI2CAddress")->text(), QStringLiteral("0x1"));
    }

    // The on-time label shows the longer of the drive time and the blanking time.
    void onTimeLabelTakesTheLongerTime()
    {
        Desk d;
        // A 2.0 us blanking time exceeds the 1.0 us drive-side time, so the on-time label now
        // follows the blanking time.
        d.widget<QDoubleSpinBox>("dsbBlankingTime")->setValue(2.0);
        QCOMPARE(d.widget<QLabel>("lblTblank")->text(), QStringLiteral("2.00us"));
        QCOMPARE(d.widget<QLabel>("lblTon")->text(), QStringLiteral("2.00us < "));
    }

    void blankingGridMapsBothWays()
    {
        Desk d;
        auto *slider = d.widget<QSlider>("hsBlankingTime");
        auto *spin = d.widget<QDoubleSpinBox>("dsbBlankingTime");
        for (int code = 0; code <= 255; ++code) {
            // Code n sits at (n + 1) × 0.02 us, so code 0 is 0.02 us and code 255 is 5.12 us.
            spin->setValue((code + 1) * 0.02);
            QCOMPARE(slider->value(), code);
            // QSlider emits no change for its current value, so the slider is first moved to the
            // far end. The following setValue(code) then really drives the spin box.
            slider->setValue(code == 0 ? 255 : 0);
            slider->setValue(code);
            QCOMPARE(spin->text(), QString::number((code + 1) * 0.02, 'f', 2));
        }
        // 0.05 us lies halfway between code 1 (0.04 us) and code 2 (0.06 us) and goes to code 2.
        // Both the box and the record take 0.06, so the value shown matches the value sent.
        spin->setValue(0.05); // between two codes: snaps to the one sent
        QCOMPARE(slider->value(), 2);
        QCOMPARE(spin->value(), 0.06);
        QCOMPARE(ZerodeDrv.DrvSettings.BlankingTime, 0.06);
        QCOMPARE(ZerodeDrv.DrvSettings.TBLANK, 2);
    }

    // A slider moved after its time was typed still brings its time into the
    // record: the settings text and the registers tell the same time.
    void sliderAfterATypedTime_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("time");
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The typed time is replaced by the later slider move. Code 80 gives 81 × 0.02 = 1.62 us,
        // code 60 gives 61 × 0.5 = 30.5 us, and code 8 gives 9 × 0.5 = 4.5 us.
        QTest::newRow("blanking") << "hsBlankingTime" << "dsbBlankingTime" << 1.02 << 80
                                  << "3;2.2;1.0;85;0.5;1;5;1.62;0;0.5;15.0;0;1";
        QTest::newRow("fixed off") << "hsFixedOffTime" << "dsbFixedOffTime" << 20.0 << 60
                                   << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;30.5;0;1";
        QTest::newRow("mixed decay") << "hsMixedDecayTime" << "dsbMixedDecayTime" << 2.0 << 8
                                     << "3;2.2;1.0;85;0.5;1;5;1.00;0;4.5;15.0;0;1";
    }
    void sliderAfterATypedTime()
    {
        QFETCH(QString, slider);
        QFETCH(QString, time);
        QFETCH(double, typed);
        QFETCH(int, code);
        Desk d;
        d.widget<QDoubleSpinBox>(qPrintable(time))->setValue(typed);
        d.widget<QSlider>(qPrintable(slider))->setValue(code);
        // The record's text must carry the slider's time, not the one typed before.
        QTEST(ZerodeDrv.SettingsToText(), "text");
        QCOMPARE(d.configurationNames().last(), QStringLiteral("Custom settings"));
        // The calculator's fifth line must show the same text, so the view and the record agree.
        QCOMPARE(d.widget<QPlainTextEdit>("pteRegistersValues")->toPlainText().split(QLatin1Char('\n')).value(4),
                 ZerodeDrv.SettingsToText());
    }

    // A time between two codes shows the time of its code, also when that
    // code is set already and the slider does not move.
    void halfMicrosecondTimesSnapToTheirCode()
    {
        Desk d;
        for (const char *name : {"dsbFixedOffTime", "dsbMixedDecayTime"}) {
            auto *time = d.widget<QDoubleSpinBox>(name);
            // 5.5 us is code 10, and 5.3 us also rounds to code 10 (5.3 / 0.5 - 1 = 9.6). The
            // slider therefore does not move, and the box alone must snap back to 5.5.
            time->setValue(5.5);
            time->setValue(5.3);
            QCOMPARE(time->text(), QStringLiteral("5.5"));
        }
        QCOMPARE(d.widget<QSlider>("hsFixedOffTime")->value(), 10);
        QCOMPARE(d.widget<QSlider>("hsMixedDecayTime")->value(), 10);
    }

    // With auto-apply on, a move writes the board once, both times settled:
    // the board never gets a mixed decay time longer than the off time.
    void mixedDecayNeverExceedsOffTime_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("offBefore");
        QTest::addColumn<int>("mixedBefore");
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("offAfter");
        QTest::addColumn<int>("mixedAfter");
        // Columns are codes, with times at (code + 1) × 0.5 us. In the spin-box rows the typed
        // time first becomes its code: 5.5 and 5.3 give 10, 20.0 gives 39 and 7.5 gives 14.
        QTest::newRow("off slider pulls mixed down") << "hsFixedOffTime" << 30 << 20 << 10.0 << 10 << 10;
        QTest::newRow("mixed slider pushes off up") << "hsMixedDecayTime" << 20 << 10 << 30.0 << 30 << 30;
        QTest::newRow("off spin box pulls mixed down") << "dsbFixedOffTime" << 30 << 20 << 5.5 << 10 << 10;
        // Raising the mixed decay to code 39, above off-time code 10, lifts the off time to the
        // same code.
        QTest::newRow("mixed spin box pushes off up") << "dsbMixedDecayTime" << 10 << 5 << 20.0 << 39 << 39;
        QTest::newRow("off between codes snaps, pulls mixed") << "dsbFixedOffTime" << 30 << 20 << 5.3 << 10 << 10;
        // Off code 25 stays above mixed code 20, so the mixed decay time keeps its value.
        QTest::newRow("off above mixed leaves it") << "hsFixedOffTime" << 30 << 20 << 25.0 << 25 << 20;
        QTest::newRow("mixed below off leaves it") << "dsbMixedDecayTime" << 30 << 20 << 7.5 << 30 << 14;
    }
    void mixedDecayNeverExceedsOffTime()
    {
        QFETCH(QString, moved);
        QFETCH(double, typed);
        Desk d;
        QVERIFY(d.connect());
        d.window->ShowHideAdvancedControls(true);
        d.widget<QCheckBox>("cbAutoApplyChanges")->setChecked(true);
        auto *off = d.widget<QSlider>("hsFixedOffTime");
        auto *mixed = d.widget<QSlider>("hsMixedDecayTime");
        // Typed first, as a user would: every box has been used before the move.
        d.widget<QDoubleSpinBox>("dsbFixedOffTime")->setValue(128.0);
        QFETCH(int, mixedBefore);
        d.widget<QDoubleSpinBox>("dsbMixedDecayTime")->setValue((mixedBefore + 1) * 0.5);
        QFETCH(int, offBefore);
        // In every row offBefore is at or above mixedBefore, so lowering the off time here leaves
        // the mixed decay time in place.
        d.widget<QDoubleSpinBox>("dsbFixedOffTime")->setValue((offBefore + 1) * 0.5);
        QCOMPARE(off->value(), offBefore);
        QCOMPARE(mixed->value(), mixedBefore);
        // Only commands after this point count, so the single write checked below belongs to the
        // move alone.
        d.board->clearCommands();
        if (moved.startsWith(QLatin1String("hs")))
            d.window->findChild<QSlider *>(moved)->setValue(int(typed));
        else
            d.window->findChild<QDoubleSpinBox *>(moved)->setValue(typed);
        QTEST(off->value(), "offAfter");
        QTEST(mixed->value(), "mixedAfter");
        // Both spin boxes must show the time of the settled code, not the typed value.
        QCOMPARE(d.widget<QDoubleSpinBox>("dsbFixedOffTime")->value(), (off->value() + 1) * 0.5);
        QCOMPARE(d.widget<QDoubleSpinBox>("dsbMixedDecayTime")->value(), (mixed->value() + 1) * 0.5);
        QCOMPARE(ZerodeDrv.DrvSettings.TOFF, off->value());
        QCOMPARE(ZerodeDrv.DrvSettings.TDECAY, mixed->value());
        const QList<SimBoard::Command> writes = d.board->commandsWithCode(Report::Cmd::WriteDriverValues);
        // There is one write even when both times change, so the board never receives the
        // intermediate state.
        QCOMPARE(writes.size(), 1);
        // The command bytes at the two register offsets hold the low bytes of the words, and these
        // equal the codes because the codes stay within 0..255.
        QTEST(int(writes.first().at(Report::DriverValuesCmd::OffTimeReg)), "offAfter");
        QTEST(int(writes.first().at(Report::DriverValuesCmd::DecayReg)), "mixedAfter");
    }

    void enableRules_data()
    {
        QTest::addColumn<bool>("pwm");
        QTest::addColumn<bool>("binx");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("advanced");
        // Enabled state of each control, in the order of `controls` below; the
        // last three entries are checked states.
        QTest::addColumn<QString>("expected");
        // The groups split at positions 9, 10, 13 and 17, as the loop below inserts them. In the
        // stepper rows only the four BINx test controls are disabled, and showing the advanced
        // controls changes nothing. In the DC-motor row the first six controls are disabled and
        // gbPWMControl is checked.
        QTest::newRow("stepper") << false << false << false << false << "111111111 1 111 0000 1 000";
        QTest::newRow("stepper, advanced shown") << false << false << false << true << "111111111 1 111 0000 1 000";
        QTest::newRow("DC motor") << true << false << false << false << "000000111 1 111 0000 1 100";
        QTest::newRow("BINx buttons") << false << true << false << false << "110001010 0 000 1111 0 010";
        QTest::newRow("BINx buttons, advanced shown") << false << true << false << true << "110001010 0 000 1111 0 010";
        QTest::newRow("auto run") << false << false << true << false << "001001000 0 000 1111 1 001";
    }
    void enableRules()
    {
        QFETCH(bool, pwm);
        QFETCH(bool, binx);
        QFETCH(bool, autoRun);
        QFETCH(bool, advanced);
        QFETCH(QString, expected);
        Desk d;
        d.window->ShowHideAdvancedControls(advanced);
        ZerodeDrv.DrvSettings.PWMMode = pwm;
        ZerodeDrv.DrvSettings.BINxButtonsMode = binx;
        ZerodeDrv.DrvSettings.AutoRunMode = autoRun;
        // Shown as board values are shown: no message box, nothing sent.
        d.window->DrvSettings2ControlValues();
        QVERIFY(d.prompt.shown.isEmpty());
        const char *enabled[] = {"gbStepMode",    "cbEnableBINxUpDown", "cbEnableAutoRun",   "tabStepDirControl",
                                 "btnSetDefault", "tabPositionControl", "tabPWMControl",     "tabExternalNavigation",
                                 "cbDCMotorMode", "tabInternalNavigation", "sbFinPos",       "vsFinPos",
                                 "sbPosLimitLower", "btnTestBIN1",      "btnTestBIN2",       "sbBIN1Steps",
                                 "sbBIN2Steps",   "tabSpeedMode"};
        const char *checked[] = {"gbPWMControl", "cbEnableBINxButtonsPosCtrl", "cbEnableAutoRunPosCtrl"};
        QString actual;
        for (int i = 0; i < 18; ++i) {
            // Spaces go before positions 9, 10, 13 and 17 to match the groups of the expected
            // strings.
            if (i == 9 || i == 10 || i == 13 || i == 17)
                actual += QLatin1Char(' ');
            // The control's own state: a disabled tab also disables what it holds.
            actual += d.widget(enabled[i])->testAttribute(Qt::WA_ForceDisabled) ? QLatin1Char('0') : QLatin1Char('1');
        }
        actual += QLatin1Char(' ');
        // The checked property is read generically, so it works for the group box and for the
        // checkboxes alike.
        for (const char *name : checked)
            actual += d.widget(name)->property("checked").toBool() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(actual, expected);
        // In every row the upper position limit must be enabled exactly when the lower one is.
        QCOMPARE(d.widget("sbPosLimitUpper")->testAttribute(Qt::WA_ForceDisabled),
                 d.widget("sbPosLimitLower")->testAttribute(Qt::WA_ForceDisabled));
        // Auto-apply can be switched only while the advanced controls are shown.
        QCOMPARE(d.widget("cbAutoApplyChanges")->isEnabled(), advanced);
        QCOMPARE(d.widget("cbStepMode")->isEnabled(), !pwm);
        QCOMPARE(d.widget<QCheckBox>("cbEnableBINxUpDown")->isChecked(), binx);
        QCOMPARE(d.widget<QCheckBox>("cbEnableAutoRun")->isChecked(), autoRun);
    }

    // Without advanced controls only the DC-motor switch writes driver values.
    void editsSendNoDriverValuesButTheDcMotorSwitch()
    {
        Desk d;
        QVERIFY(d.connect());
        d.board->clearCommands();
        // With the advanced controls hidden, none of these edits sends WriteDriverValues, yet each
        // still updates the record.
        d.widget<QDoubleSpinBox>("dsbFSCurrent")->setValue(3.0);
        d.widget<QComboBox>("cbStepMode")->setCurrentIndex(5);
        d.widget<QSpinBox>("sbTempLimit")->setValue(70);
        d.widget<QSlider>("hsBlankingTime")->setValue(80);
        d.widget<QSpinBox>("sbI2CAddress")->setValue(9);
        d.widget<QComboBox>("cbDecayMode")->setCurrentIndex(2);
        QCOMPARE(d.received(Report::Cmd::WriteDriverValues), 0);
        QCOMPARE(ZerodeDrv.DrvSettings.FullScaleCurrent, 3.0);
        QCOMPARE(ZerodeDrv.DrvSettings.StepMode, 5);

        // Switching to DC-motor mode is the exception: it prompts once, then sends EnableDriver
        // followed by a single write.
        d.widget<QCheckBox>("cbDCMotorMode")->click();
        QCOMPARE(d.prompt.shown.size(), 1);
        QCOMPARE(d.prompt.shown.first().title, QStringLiteral("PWM Information"));
        QCOMPARE(d.receivedCodes(), QList<int>({Report::Cmd::EnableDriver, Report::Cmd::WriteDriverValues}));
        const SimBoard::Command write = d.board->commandsWithCode(Report::Cmd::WriteDriverValues).first();
        // The byte after the off-time offset is the high byte of the off-time word, and its bit 0
        // is the PWM bit (0x100 of the word).
        QCOMPARE(write.at(Report::DriverValuesCmd::OffTimeReg + 1) & 0x01, 0x01); // PWM mode bit
        QCOMPARE(int(write.at(Report::DriverValuesCmd::Mode)), int(Report::DriverModeCode::DcMotor));
        // The earlier temperature edit, never sent on its own, travels with this write.
        QCOMPARE(int(write.at(Report::DriverValuesCmd::TempLimit)), 70);
        QVERIFY(d.widget<QGroupBox>("gbPWMControl")->isChecked());
        QVERIFY(!d.widget("tabPositionControl")->isEnabled());
        QCOMPARE(d.widget<QPushButton>("btnRunStop")->text(), QStringLiteral("Run"));
        QCOMPARE(d.configurationNames().last(), QStringLiteral("Custom settings"));

        // The board now reports DC-motor mode: shown without a box or a write.
        d.widget<QCheckBox>("cbDCMotorMode")->blockSignals(true);
        d.widget<QCheckBox>("cbDCMotorMode")->setChecked(false);
        d.widget<QGroupBox>("gbPWMControl")->blockSignals(true);
        d.widget<QGroupBox>("gbPWMControl")->setChecked(false);
        d.widget<QGroupBox>("gbPWMControl")->blockSignals(false);
        d.widget<QCheckBox>("cbDCMotorMode")->blockSignals(false);
        d.board->clearCommands();
        d.prompt.shown.clear();
        // Reading restores both checks from the board with no prompt, no write and no
        // EnableDriver, and it selects the Driver values entry.
        d.click("btnReadDrvValues");
        d.drain();
        QVERIFY(d.widget<QCheckBox>("cbDCMotorMode")->isChecked());
        QVERIFY(d.widget<QGroupBox>("gbPWMControl")->isChecked());
        QVERIFY(!d.widget("cbStepMode")->isEnabled());
        QVERIFY(d.prompt.shown.isEmpty());
        QCOMPARE(d.received(Report::Cmd::WriteDriverValues), 0);
        QCOMPARE(d.received(Report::Cmd::EnableDriver), 0);
        QCOMPARE(d.widget<QComboBox>("cbConfigurations")->currentText(), QStringLiteral("Driver values"));
    }

    // Each connected control alone is an edit: it makes "Custom settings" with its value.
    void everyEditMakesCustomSettings_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text"); // the settings text then shown
        // 0x42 appears as 66 in the decimal settings text.
        QTest::newRow("I2C address") << "sbI2CAddress" << QByteArray("value") << QVariant(0x42)
            << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;66";
        // The step-mode index appears as the first field.
        QTest::newRow("step mode") << "cbStepMode" << QByteArray("currentIndex") << QVariant(7)
            << "7;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;1";
        QTest::newRow("reduced current") << "dsbReducedCurrent" << QByteArray("value") << QVariant(1.5)
            << "3;2.2;1.0;85;1.5;1;5;1.00;0;0.5;15.0;0;1";
        QTest::newRow("adaptive blanking") << "cbAdaptiveBlanking" << QByteArray("currentIndex") << QVariant(1)
            << "3;2.2;1.0;85;0.5;1;5;1.00;1;0.5;15.0;0;1";
    }

    void everyEditMakesCustomSettings()
    {
        QFETCH(QString, control);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        Desk d;
        // setProperty returns true only for a declared property, so a misspelt name fails here
        // instead of silently adding a dynamic property.
        QVERIFY(d.widget(control.toLatin1().constData())->setProperty(property.constData(), value));
        QCOMPARE(d.widget<QComboBox>("cbConfigurations")->currentText(), QStringLiteral("Custom settings"));
        // The calculator shows the settings text on its fifth line.
        QCOMPARE(d.widget<QPlainTextEdit>("pteRegistersValues")->toPlainText().split(QLatin1Char('\n')).value(4), text);
    }

    void autoApplyWritesEachEdit()
    {
        Desk d;
        QVERIFY(d.connect());
        d.window->ShowHideAdvancedControls(true);
        d.widget<QCheckBox>("cbAutoApplyChanges")->setChecked(true);
        d.board->clearCommands();
        // With auto-apply on, each edit sends its own write: one for the temperature and one for
        // the mixed decay time.
        d.widget<QSpinBox>("sbTempLimit")->setValue(60);
        d.widget<QDoubleSpinBox>("dsbMixedDecayTime")->setValue(2.0); // one edit through the slider
        QCOMPARE(d.received(Report::Cmd::WriteDriverValues), 2);
        QCOMPARE(d.board->driverValues().temperatureLimit, quint8(60));
        // DecayReg is word 4. 2.0 us is code 3 because (3 + 1) × 0.5 = 2.0, and the off code of 29
        // stays above it, so no coupling applies.
        QCOMPARE(d.board->driverValues().registers[4] & 0xFF, 3);
    }

    void presetsSelectWithoutWriting()
    {
        Desk d;
        QVERIFY(d.connect());
        d.window->ShowHideAdvancedControls(true);
        auto *combo = d.widget<QComboBox>("cbConfigurations");
        // While connected, the list holds both presets plus the Driver values entry read from the
        // board.
        QCOMPARE(d.configurationNames(),
                 QStringList({"Default configuration", "Low temp configuration", "Driver values"}));
        d.widget<QCheckBox>("cbAutoApplyChanges")->setChecked(true);
        // A "Custom settings" entry in DC-motor mode (the switch writes once).
        d.widget<QCheckBox>("cbDCMotorMode")->click();
        // These two edits update the single Custom settings entry rather than adding another.
        d.widget<QSpinBox>("sbTempLimit")->setValue(50);
        d.widget<QSpinBox>("sbTempLimit")->setValue(55);
        QCOMPARE(d.configurationNames().count(QStringLiteral("Custom settings")), 1);
        QCOMPARE(combo->currentText(), QStringLiteral("Custom settings"));
        const QString custom = ZerodeDrv.SettingsToText();
        // The entry ends with PWM 1 and I2C address 1, so DC-motor mode is part of it.
        QVERIFY(custom.endsWith(QLatin1String(";1;1")));
        // From here on, switching entries must send nothing and show no prompt, even with
        // auto-apply on.
        d.board->clearCommands();
        d.prompt.shown.clear();

        combo->setCurrentIndex(0);
        const QString defaults = ZerodeDrv.SettingsToText();
        // Default configuration clears DC-motor mode and reproduces the calculator's settings
        // text.
        QCOMPARE(defaults, DefaultCalculator.at(4));
        QVERIFY(!d.widget<QGroupBox>("gbPWMControl")->isChecked());
        combo->setCurrentIndex(1);
        QString lowTemp = defaults;
        // Low temp differs from Default only in the temperature limit, 45 instead of 85.
        lowTemp.replace(QStringLiteral(";85;"), QStringLiteral(";45;"));
        QCOMPARE(ZerodeDrv.SettingsToText(), lowTemp);
        QCOMPARE(d.widget<QSpinBox>("sbTempLimit")->value(), 45);
        // The board's name stays; presets carry none.
        QCOMPARE(ZerodeDrv.DrvSettings.DriverName, QStringLiteral("Zerode60"));
        QCOMPARE(d.widget<QLineEdit>("leDriverName")->text(), QStringLiteral("Zerode60"));
        // Returning to Custom settings restores its text, DC-motor mode included.
        combo->setCurrentIndex(combo->findText(QStringLiteral("Custom settings")));
        QCOMPARE(ZerodeDrv.SettingsToText(), custom);
        QVERIFY(d.widget<QGroupBox>("gbPWMControl")->isChecked());
        d.board->sync();
        QVERIFY(d.board->commands().isEmpty());
        QVERIFY(d.prompt.shown.isEmpty());
    }

    void entriesRestoreTheirTrajectorySettings()
    {
        Desk d;
        auto *combo = d.widget<QComboBox>("cbConfigurations");
        // These trajectory values are stored in the Custom settings entry when the temperature
        // edit creates it.
        d.widget<QSpinBox>("sbVmax")->setValue(4321);
        d.widget<QSpinBox>("sbFinPos")->setValue(777);
        d.widget<QSpinBox>("sbTempLimit")->setValue(50); // "Custom settings" now holds both
        // This later trajectory-only edit does not reach the entry, so switching back gives 4321
        // rather than 9999.
        d.widget<QSpinBox>("sbVmax")->setValue(9999);
        combo->setCurrentIndex(0);
        // Default configuration brings its own trajectory values: a speed of 10000 and a final
        // position of 0.
        QCOMPARE(d.widget<QSpinBox>("sbVmax")->value(), 10000);
        QCOMPARE(d.widget<QSpinBox>("sbFinPos")->value(), 0);
        combo->setCurrentIndex(combo->findText(QStringLiteral("Custom settings")));
        QCOMPARE(d.widget<QSpinBox>("sbVmax")->value(), 4321);
        QCOMPARE(d.widget<QSpinBox>("sbFinPos")->value(), 777);
        QCOMPARE(ZerodeDrv.TrajectorySettings.MaxSpeed, 4321);
        QCOMPARE(ZerodeDrv.TrajectorySettings.FinalPosition, 777);
    }

    void theHundredAndFirstEntryIsLogged()
    {
        Desk d;
        // Missing files make entries too (with the defaults), and cost no writing.
        for (int i = 0; i < 98; ++i) {
            d.prompt.answerFileName(d.dir.filePath(QStringLiteral("f%1.kss").arg(i)));
            d.click("pbLoadSettings");
        }
        // Two presets plus 98 loaded files make 100 entries. No board is connected, so there is no
        // Driver values entry.
        QCOMPARE(d.configurationNames().size(), 100);
        // A new file would be the 101st entry. Instead the oldest file entry, f0.kss at index 2
        // after the presets, is replaced, the count stays at 100, and the replacement is logged
        // and selected.
        d.prompt.answerFileName(d.dir.filePath(QStringLiteral("new.kss")));
        d.click("pbSaveSettings");
        QCOMPARE(d.configurationNames().size(), 100);
        QCOMPARE(d.configurationNames().at(2), QStringLiteral("new.kss"));
        QCOMPARE(d.widget<QComboBox>("cbConfigurations")->currentIndex(), 2);
        QCOMPARE(d.log().last(), QStringLiteral("Configuration list full: \"f0.kss\" replaced by \"new.kss\"."));
    }

    void cancelledDialogsOnlyLog()
    {
        Desk d;
        d.widget<QSpinBox>("sbTempLimit")->setValue(50);
        const QStringList names = d.configurationNames();
        const QString settings = ZerodeDrv.SettingsToText();
        // No file name is queued for either dialog, so both count as cancelled. Each is logged,
        // and neither the list nor the settings change.
        d.click("pbSaveSettings");
        d.click("pbLoadSettings");
        QCOMPARE(d.log().mid(d.log().size() - 2),
                 QStringList({"Saving settings to file canceled.", "Loading settings from file canceled."}));
        QCOMPARE(d.prompt.shown.size(), 2);
        QCOMPARE(d.prompt.shown.at(0).kind, ScriptedPrompt::Kind::SaveFileName);
        QCOMPARE(d.prompt.shown.at(0).title, QStringLiteral("Save settings to file..."));
        QCOMPARE(d.prompt.shown.at(1).title, QStringLiteral("Load settings from file..."));
        // The load dialog's filter text limits it to .kss files.
        QCOMPARE(d.prompt.shown.at(1).text, QStringLiteral("Zerode Setting Files (*.kss)"));
        QCOMPARE(d.configurationNames(), names);
        QCOMPARE(ZerodeDrv.SettingsToText(), settings);
    }

    void savedFileRestoresExactly()
    {
        Desk d;
        // 1.02 us is exactly code 50 (1.02 / 0.02 - 1), so it lies on the grid and survives the
        // file.
        d.widget<QDoubleSpinBox>("dsbBlankingTime")->setValue(1.02);
        d.widget<QSpinBox>("sbBIN2Steps")->setValue(2222);
        const QString file = d.dir.filePath(QStringLiteral("axis.kss"));
        d.prompt.answerFileName(file);
        d.click("pbSaveSettings");
        d.prompt.answerFileName(file);
        // Saving twice to the same file leaves a single axis.kss entry beside the two presets.
        d.click("pbSaveSettings");
        QCOMPARE(d.configurationNames(), QStringList({"Default configuration", "Low temp configuration", "axis.kss"}));
        QCOMPARE(d.log().last(), QStringLiteral("Settings saved to file: ") + file);
        const QString saved = ZerodeDrv.SettingsToText();

        // Switching to Default first ensures that the values checked next come from the file.
        d.widget<QComboBox>("cbConfigurations")->setCurrentIndex(0);
        d.prompt.answerFileName(file);
        d.click("pbLoadSettings");
        QCOMPARE(d.widget<QDoubleSpinBox>("dsbBlankingTime")->value(), 1.02);
        QCOMPARE(d.widget<QSlider>("hsBlankingTime")->value(), 50);
        QCOMPARE(d.widget<QSpinBox>("sbBIN2Steps")->value(), 2222);
        QCOMPARE(ZerodeDrv.SettingsToText(), saved);
        // Reloading a file that is already listed adds no entry.
        QCOMPARE(d.configurationNames().size(), 3);
        QCOMPARE(d.log().last(), QStringLiteral("Settings loaded from file: ") + file);

        d.widget<QComboBox>("cbConfigurations")->setCurrentIndex(0);
        // Selecting the file's entry again restores its settings, trajectory values included.
        d.widget<QComboBox>("cbConfigurations")->setCurrentIndex(2);
        QCOMPARE(ZerodeDrv.SettingsToText(), saved);
        QCOMPARE(ZerodeDrv.TrajectorySettings.BIN2Steps, 2222);
    }

    void fileSavedFromTheDefaultConfiguration()
    {
        Desk d;
        const QString file = d.dir.filePath(QStringLiteral("default.kss"));
        d.prompt.answerFileName(file);
        d.click("pbSaveSettings");
        QSettings saved(file, QSettings::IniFormat);
        saved.beginGroup(QStringLiteral("DriverSettings"));
        const QStringList keys = {"StepMode", "FullScaleCurrent", "TemperatureLimit", "PredriverSpeed", "DecayMode",
                                  "BlankingTime", "MixedDecayTime", "FixedOffTime", "PWMMode", "I2CAddress"};
        QStringList values;
        for (const QString &key : keys)
            values << saved.value(key).toString();
        // The values follow the key order: blanking 1 and fixed off 15 are stored as times, PWM
        // mode as false and the I2C address as its settled value, 1.
        QCOMPARE(values.join(QLatin1Char(' ')), QStringLiteral("3 2.2 85 1 5 1 0.5 15 false 1"));
    }

    void aFailedSaveIsReported()
    {
        Desk d;
        // A directory path cannot be opened for writing, so the save fails. The failure is logged
        // and warned about, and no entry joins the two presets.
        d.prompt.answerFileName(d.dir.path());
        d.click("pbSaveSettings");
        QCOMPARE(d.log().last(), QStringLiteral("Settings could not be saved to file: ") + d.dir.path());
        QCOMPARE(d.prompt.shown.last().kind, ScriptedPrompt::Kind::Warning);
        QCOMPARE(d.configurationNames().size(), 2);
    }

    // Values out of range are clamped by the controls and taken back into the record.
    void loadedValuesAreClamped_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("maxSpeed");
        QTest::addColumn<int>("requested");
        QTest::addColumn<QString>("actualSpeed");
        // With no driver keys, step mode, pre-driver speed and decay mode show no selection (-1),
        // and the times take their lowest values. The requested -2000 keeps its sign in the record
        // while its box shows 2000.
        QTest::newRow("trajectory only")
            << QByteArray("[TrajectorySettings]\nMaxSpeed=3000\nRequestedSpeed=-2000\nAutoRunInvertDirection=true\n")
            << false << "-1;0.0;0.0;0;0.0;-1;-1;0.02;0;0.5;0.5;0;1" << 3000 << -2000 << "AcSp: -2000";
        // Each absurd value lands at the nearest end of its control: 6.0 A, 120, 5.12 us and 128.0
        // us at the top, and 0.0, 0.5 us and I2C 1 at the bottom. The out-of-list step mode
        // becomes no selection, and both speeds stop at 60000.
        QTest::newRow("absurd numbers")
            << QByteArray("[DriverSettings]\nStepMode=4000000000\nFullScaleCurrent=1e308\nIdleCurrent=-5\n"
                          "TemperatureLimit=4000000000\nI2CAddress=-5\nBlankingTime=1e308\nPredriverSpeed=2\n"
                          "DecayMode=3\nMixedDecayTime=-5\nFixedOffTime=1e308\n"
                          "[TrajectorySettings]\nMaxSpeed=4000000000\nRequestedSpeed=5000000\n")
            << false << "-1;6.0;0.0;120;0.0;2;3;5.12;0;0.5;128.0;0;1" << 60000 << 60000 << "AcSp: 60000";
        // The requested speed is held within the maximum of 500 with its sign kept, so -2147483648
        // becomes -500.
        QTest::newRow("speed beyond the timer, inverted")
            << QByteArray("[DriverSettings]\nStepMode=2\nDecayMode=1\n[TrajectorySettings]\nMaxSpeed=500\n"
                          "RequestedSpeed=-2147483648\nAutoRunInvertDirection=true\n")
            << false << "2;0.0;0.0;0;0.0;-1;1;0.02;0;0.5;0.5;0;1" << 500 << -500 << "AcSp: -500";
        // The advanced controls take the full-scale and idle current up to 15 A.
        const QByteArray strong("[DriverSettings]\nStepMode=3\nDecayMode=5\nFullScaleCurrent=8\nIdleCurrent=7.5\n"
                                "ReducedCurrent=8\n");
        // With the advanced controls hidden, full-scale and idle current stop at 6 A. The reduced
        // current stops at 6 A in both rows.
        QTest::newRow("8 A") << strong << false << "3;6.0;6.0;0;6.0;-1;5;0.02;0;0.5;0.5;0;1" << 10000 << 10000
                             << "AcSp: 10000";
        QTest::newRow("8 A, advanced controls") << strong << true << "3;8.0;7.5;0;6.0;-1;5;0.02;0;0.5;0.5;0;1"
                                                << 10000 << 10000 << "AcSp: 10000";
    }
    void loadedValuesAreClamped()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, requested);
        QFETCH(bool, advanced);
        Desk d;
        QVERIFY(d.connect());
        d.window->ShowHideAdvancedControls(advanced);
        d.board->clearCommands();
        const QString file = d.dir.filePath(QStringLiteral("bad.kss"));
        writeFile(file, content);
        d.prompt.answerFileName(file);
        d.click("pbLoadSettings");
        QTEST(ZerodeDrv.SettingsToText(), "settings");
        QTEST(d.widget<QSpinBox>("sbVmax")->value(), "maxSpeed");
        QCOMPARE(ZerodeDrv.TrajectorySettings.RequestedSpeed, requested);
        // The box shows the magnitude, while the record keeps the sign.
        QCOMPARE(d.widget<QSpinBox>("sbReqSpeed")->value(), std::abs(requested));
        QCOMPARE(d.widget<QLabel>("lblAutoRunActualSpeed")->text(),
                 QStringLiteral("AcSp: %1").arg(ZerodeDRV::AutoRunActualSpeed(requested)));
        QTEST(d.widget<QLabel>("lblAutoRunActualSpeed")->text(), "actualSpeed");
        QCOMPARE(d.configurationNames().last(), QStringLiteral("bad.kss"));
        // Loading sends nothing.
        d.board->sync();
        QVERIFY(d.board->commands().isEmpty());
    }

    // A file without a step or decay mode leaves nothing valid to write.
    void writeWithoutAStepModeSendsNothing()
    {
        Desk d;
        QVERIFY(d.connect());
        const QString file = d.dir.filePath(QStringLiteral("motion.kss"));
        // The file has only trajectory settings, so step mode and decay mode stay unselected.
        writeFile(file, "[TrajectorySettings]\nMaxSpeed=3000\n");
        d.prompt.answerFileName(file);
        d.click("pbLoadSettings");
        QCOMPARE(d.widget<QComboBox>("cbStepMode")->currentIndex(), -1);
        d.board->clearCommands();
        d.click("btnWriteDrvValues");
        d.board->sync();
        QVERIFY(d.board->commands().isEmpty());
        // The write is refused with a log naming both missing selections and a warning box.
        QCOMPARE(d.log().last(), QStringLiteral("Driver values not written: no step mode and no decay mode selected."));
        QCOMPARE(d.prompt.shown.last().kind, ScriptedPrompt::Kind::Warning);
        QCOMPARE(d.configurationNames().last(), QStringLiteral("motion.kss"));

        // Auto-apply takes the same path.
        d.window->ShowHideAdvancedControls(true);
        d.widget<QCheckBox>("cbAutoApplyChanges")->setChecked(true);
        // With auto-apply on, the decay edit meets the same check, which now names only the step
        // mode. Selecting a step mode then sends one write.
        d.widget<QComboBox>("cbDecayMode")->setCurrentIndex(5);
        QCOMPARE(d.log().last(), QStringLiteral("Driver values not written: no step mode selected."));
        d.widget<QComboBox>("cbStepMode")->setCurrentIndex(4);
        QCOMPARE(d.received(Report::Cmd::WriteDriverValues), 1);
    }

    // "Read values from driver" clears the full-scale box while it waits for
    // the board; with auto-apply on that is no edit: nothing is written first.
    void readingWritesNothingWithAutoApply()
    {
        Desk d;
        QVERIFY(d.connect());
        d.window->ShowHideAdvancedControls(true);
        d.widget<QCheckBox>("cbAutoApplyChanges")->setChecked(true);
        // Auto-apply writes this edit at once, so the board already holds 3.0 A before the read.
        d.widget<QDoubleSpinBox>("dsbFSCurrent")->setValue(3.0);
        d.board->clearCommands();
        d.click("btnReadDrvValues");
        d.drain();
        QCOMPARE(d.received(Report::Cmd::WriteDriverValues), 0);
        // The box, cleared during the read, shows the board's 3.0 again, and the clearing caused
        // no write.
        QCOMPARE(d.widget<QDoubleSpinBox>("dsbFSCurrent")->text(), QStringLiteral("3.0"));
    }

    // "Read values from driver" undoes an unsent rename: the name shown is the board's.
    void readingShowsTheBoardsName()
    {
        Desk d;
        QVERIFY(d.connect());
        d.widget<QLineEdit>("leDriverName")->setText(QStringLiteral("Typo"));
        d.widget<QSpinBox>("sbTempLimit")->setValue(60); // the edit takes the typed name into the record
        QCOMPARE(ZerodeDrv.DrvSettings.DriverName, QStringLiteral("Typo"));
        // The read replaces the typed name in the box with the one held by the board.
        d.click("btnReadDrvValues");
        d.drain();
        QCOMPARE(d.widget<QLineEdit>("leDriverName")->text(), QStringLiteral("Zerode60"));
    }

    void valuesSurviveTheBoard()
    {
        Desk d;
        QVERIFY(d.connect());
        d.widget<QComboBox>("cbStepMode")->setCurrentIndex(6);
        d.widget<QDoubleSpinBox>("dsbFSCurrent")->setValue(4.5);
        d.widget<QDoubleSpinBox>("dsbIdleCurrent")->setValue(0.7);
        d.widget<QSpinBox>("sbTempLimit")->setValue(95);
        d.widget<QSpinBox>("sbI2CAddress")->setValue(0x42);
        d.widget<QLineEdit>("leDriverName")->setText(QStringLiteral("Bench axis"));
        // The write carries the registers, the I2C address and the name, and the board keeps the
        // name both live and in its stored settings.
        d.click("btnWriteDrvValues");
        const QString shown = ZerodeDrv.SettingsToText();
        // Recomputing the registers from the record gives the words that were sent, for comparison
        // with the board's copy.
        ZerodeDrv.SettingsToRegisters();
        const DriverRegistersRecord sent = ZerodeDrv.DriverRegisters;
        d.board->sync();
        QCOMPARE(d.board->driverValues().registers[0], quint16(sent.CtrlReg));
        QCOMPARE(d.board->driverValues().registers[1], quint16(sent.CurrentReg));
        QCOMPARE(d.board->driverValues().idleCurrentWord, quint16(sent.IdleCurrentWord));
        QCOMPARE(d.board->driverValues().i2cAddress, quint8(0x42));
        QCOMPARE(d.board->name(), QByteArray("Bench axis"));
        QCOMPARE(d.board->storedSettings().name, QByteArray("Bench axis"));
        QCOMPARE(d.widget<QComboBox>("cbConfigurations")->currentText(), QStringLiteral("Driver values"));

        // After unplugging, the next receive poll notices the loss. Low temp is selected while
        // disconnected so that the record differs before the read.
        d.board->unplug();
        ZerodeDrv.USBRXTimerHandler();
        QVERIFY(!ZerodeDrv.Connected);
        d.widget<QComboBox>("cbConfigurations")->setCurrentIndex(1);
        d.board->plug();
        QVERIFY(d.connect());
        d.click("btnReadDrvValues");
        d.drain();
        // Reading back after reconnecting must restore exactly the written settings text and name.
        QCOMPARE(ZerodeDrv.SettingsToText(), shown);
        QCOMPARE(d.widget<QLineEdit>("leDriverName")->text(), QStringLiteral("Bench axis"));
        QCOMPARE(d.widget<QDoubleSpinBox>("dsbFSCurrent")->text(), QStringLiteral("4.5"));
    }
};

// QTEST_MAIN creates a full application object, which the widgets need.
QTEST_MAIN(TestDriverSetup)
#include "test_driver_setup.moc"
