// The operating mode without a window: the mode bytes the switches send, the
// switches a board's mode gives back, and the controls each mode enables.
#include "driver_settings.h"
#include "operating_mode.h"

#include <QtTest>

namespace {

// Sets only the three mode switches and leaves every other field at the record's defaults.
DrvSettingsRecord withSwitches(bool pwm, bool binx, bool autoRun)
{
    DrvSettingsRecord s;
    s.PWMMode = pwm;
    s.BINxButtonsMode = binx;
    s.AutoRunMode = autoRun;
    return s;
}

/// The enabled controls in the order of the Controls record, the step-mode
/// list last ("-" when left as it is).
QString enabledText(const OperatingMode::Controls &c)
{
    QString text;
    for (bool on : {c.stepGenerator, c.stepControlTab, c.binxSwitch, c.autoRunSwitch, c.dcMotorSwitch,
                    c.autoControlTab, c.dcMotorTab, c.navigationPage, c.externalPage, c.speedModePage,
                    c.targetAndLimits, c.binxTests, c.defaultModeButton})
        text += on ? QLatin1Char('1') : QLatin1Char('0');
    text += QLatin1Char(' ');
    // The last character is '-' when the step-mode list is left alone, otherwise '1' or '0' for
    // its state.
    text += !c.stepModeList ? QLatin1Char('-') : *c.stepModeList ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

} // namespace

class TestOperatingMode : public QObject
{
    Q_OBJECT

private slots:
    // Every combination of the three switches, as an edit and as shown settings.
    void switches_data()
    {
        QTest::addColumn<bool>("pwm");
        QTest::addColumn<bool>("binx");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("trajectoryBits");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("shown");
        // Auto run outranks BINx, which outranks the DC motor, in the mode byte, and the
        // trajectory bits ignore PWM. The edit strings always leave the step-mode list alone. The
        // shown strings set it to 0 with PWM and 1 without, and turn the DC-motor switch (fifth
        // flag) back on whenever PWM is set.
        QTest::newRow("none") << false << false << false << 1 << 0 << "1111111111101 -" << "1111111111101 1";
        QTest::newRow("DC motor") << true << false << false << 3 << 0 << "0000101111100 -" << "0000101111100 0";
        QTest::newRow("BINx") << false << true << false << 5 << 1 << "1010010010010 -" << "1010010010010 1";
        QTest::newRow("auto run") << false << false << true << 6 << 2 << "0001010001010 -" << "0001010001010 1";
        QTest::newRow("DC motor, BINx") << true << true << false << 5 << 1 << "0000000010010 -"
                                        << "0000100010010 0";
        QTest::newRow("DC motor, auto run") << true << false << true << 6 << 2 << "0000000001010 -"
                                            << "0000100001010 0";
        QTest::newRow("BINx, auto run") << false << true << true << 6 << 3 << "0000010000010 -" << "0000010000010 1";
        QTest::newRow("all") << true << true << true << 6 << 3 << "0000000000010 -" << "0000100000010 0";
    }
    // QTEST compares each computed value against the current row's column of that name.
    void switches()
    {
        QFETCH(bool, pwm);
        QFETCH(bool, binx);
        QFETCH(bool, autoRun);
        const DrvSettingsRecord s = withSwitches(pwm, binx, autoRun);
        QTEST(int(OperatingMode::driverValuesMode(s)), "mode");
        QTEST(int(OperatingMode::trajectoryModeBits(s)), "trajectoryBits");
        QTEST(enabledText(OperatingMode::enabledControls(s)), "edit");
        QTEST(enabledText(OperatingMode::shownControls(s)), "shown");
    }

    // A 0x81 reply sets the BINx-buttons and auto-run switches exactly in
    // their modes; a real-time report only ever sets auto run. Neither
    // touches the DC-motor switch.
    void boardModesGiveTheSwitches_data()
    {
        // The three bool columns are what the reply and report must produce. Codes without a
        // matching switch, including the unknown 0, clear both switches from a reply.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("binx");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<bool>("reportedAutoRun");
        QTest::newRow("default") << 1 << false << false << false;
        QTest::newRow("step generator") << 2 << false << false << false;
        QTest::newRow("DC motor") << 3 << false << false << false;
        QTest::newRow("trajectory") << 4 << false << false << false;
        QTest::newRow("BINx") << 5 << true << false << false;
        QTest::newRow("auto run") << 6 << false << true << true;
        QTest::newRow("unknown") << 0 << false << false << false;
    }
    void boardModesGiveTheSwitches()
    {
        QFETCH(int, code);
        // Running with every switch first off and then on tells apart the switches a call
        // overwrites from the ones it keeps.
        for (const bool before : {false, true}) {
            DrvSettingsRecord reply = withSwitches(before, before, before);
            OperatingMode::takeDriverValuesMode(reply, static_cast<unsigned char>(code));
            QTEST(reply.BINxButtonsMode, "binx");
            QTEST(reply.AutoRunMode, "autoRun");
            // A reply never changes the DC-motor switch.
            QCOMPARE(reply.PWMMode, before);

            DrvSettingsRecord report = withSwitches(before, before, before);
            OperatingMode::takeReportedMode(report, static_cast<unsigned char>(code));
            QFETCH(bool, reportedAutoRun);
            // A reported mode can only turn auto run on, so an earlier true survives every code.
            QCOMPARE(report.AutoRunMode, before || reportedAutoRun);
            QCOMPARE(report.BINxButtonsMode, before);
            QCOMPARE(report.PWMMode, before);
        }
    }

    // Settling clears the BINx buttons exactly when PWM is on, and leaves both PWM and auto run as
    // they were.
    void dcMotorRulesOutTheBinxButtons()
    {
        for (const bool pwm : {false, true}) {
            DrvSettingsRecord s = withSwitches(pwm, true, true);
            OperatingMode::settle(s);
            QCOMPARE(s.BINxButtonsMode, !pwm);
            QCOMPARE(s.PWMMode, pwm);
            QVERIFY(s.AutoRunMode);
        }
    }
};

// The whole test runs without a GUI, since only the mode logic is under test.
QTEST_GUILESS_MAIN(TestOperatingMode)
#include "test_operating_mode.moc"
