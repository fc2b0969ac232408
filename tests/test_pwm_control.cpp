// The "DC motor control" tab driving the simulated board's PWM outputs: the
// mirrored controls, the timer values sent and listed, auto update, "Set
// PWMs", "Stop" and a wiring failure.
#include "board_window.h"

#include "user_prompt.h"

#include <QCheckBox>
#include <QDial>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>
#include <memory>

namespace {

constexpr unsigned char PwmCode = 0xB0;

/// Period and forward A, reverse A, forward B, reverse B of a 0xB0 report.
QList<int> pwmValues(const SimBoard::Command &c)
{
    const auto *d = reinterpret_cast<const unsigned char *>(c.data.constData());
    return {int(Bytes::le32(d + 21)), d[25], d[26], d[27], d[28]};
}

QList<int> pwmValues(const SimBoard::PwmOutputs &p)
{
    return {p.period, p.forwardA, p.reverseA, p.forwardB, p.reverseB};
}

} // namespace

class TestPwmControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardWindow> f;

    template <typename T>
    T *w(const char *name) const { return f->widget<T>(name); }
    QStringList listedValues() const { return w<QPlainTextEdit>("ptePWMValues")->toPlainText().split('\n'); }
    QList<SimBoard::Command> pwmCommands() const { return f->board->commandsWithCode(PwmCode); }

private slots:
    // One window and board for the whole case (each connection takes the
    // link's settle delays). The group is checked, which enables its
    // controls, and the board is in DC-motor mode (written here through the
    // driver values, as the mode switch does), so that it takes PWM values.
    void initTestCase()
    {
        f = std::make_unique<BoardWindow>();
        // The window lists the defaults as it opens.
        QCOMPARE(w<QPlainTextEdit>("ptePWMValues")->toPlainText(),
                 QStringLiteral("PWM A:    0%, PWM B:    0%, Freq: 20000 Hz\n"
                                "TMR_A:    0,    0, TMR_B:    0,    0, Actual Freq: 20000 Hz"));
        QVERIFY(f->connect());
        QVERIFY(pwmCommands().isEmpty()); // start-up and connection send no PWM values
        w<QGroupBox>("gbPWMControl")->setChecked(true);
        ZerodeDrv.DrvSettings.PWMMode = true;
        ZerodeDrv.WriteDriverValues();
        f->board->sync();
        QCOMPARE(f->board->driverMode(), 3);
    }
    void cleanupTestCase() { f.reset(); }

    // Both channels off at 20000 Hz, auto update on.
    void init()
    {
        w<QCheckBox>("cbAutoUpdatePWMs")->setChecked(true);
        w<QSpinBox>("sbPWMFreq")->setValue(20000);
        w<QPushButton>("btnStopPWM")->click();
        f->board->sync();
        QCOMPARE(pwmValues(f->board->pwmOutputs()), QList<int>({23, 0, 0, 0, 0}));
        f->board->clearCommands();
    }

    void dutiesAndFrequency_data()
    {
        QTest::addColumn<int>("dutyA");
        QTest::addColumn<int>("dutyB");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QList<int>>("sent"); // period, forward A, reverse A, forward B, reverse B
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("20000 Hz, duty 0 and -35")
            << 0 << -35 << 20000 << QList<int>{23, 0, 0, 0, 35}
            << QStringList{"PWM A:    0%, PWM B:  -35%, Freq: 20000 Hz",
                           "TMR_A:    0,    0, TMR_B:    0,   35, Actual Freq: 20000 Hz"};
        QTest::newRow("7000 Hz, full forward and reverse")
            << 100 << -100 << 7000 << QList<int>{67, 100, 0, 0, 100}
            << QStringList{"PWM A:  100%, PWM B: -100%, Freq: 7000 Hz",
                           "TMR_A:  100,    0, TMR_B:    0,  100, Actual Freq: 7058 Hz"};
        QTest::newRow("100000 Hz") << -35 << 7 << 100000 << QList<int>{3, 0, 35, 7, 0}
                                   << QStringList{"PWM A:  -35%, PWM B:    7%, Freq: 100000 Hz",
                                                  "TMR_A:    0,   35, TMR_B:    7,    0, Actual Freq: 120000 Hz"};
        QTest::newRow("10 Hz") << -100 << 100 << 10 << QList<int>{47999, 0, 100, 100, 0}
                               << QStringList{"PWM A: -100%, PWM B:  100%, Freq: 10 Hz",
                                              "TMR_A:    0,  100, TMR_B:  100,    0, Actual Freq: 10 Hz"};
    }
    void dutiesAndFrequency()
    {
        QFETCH(int, dutyA);
        QFETCH(int, dutyB);
        QFETCH(int, frequency);
        QFETCH(QList<int>, sent);
        QFETCH(QStringList, listed);
        w<QSpinBox>("sbPWM_A")->setValue(dutyA);
        w<QSpinBox>("sbPWM_B")->setValue(dutyB);
        w<QSpinBox>("sbPWMFreq")->setValue(frequency);
        QCOMPARE(w<QSlider>("vsPWM_A")->value(), dutyA);
        QCOMPARE(w<QSlider>("vsPWM_B")->value(), dutyB);
        QCOMPARE(w<QDial>("dialPWMFreq")->value(), frequency);
        QVERIFY(!pwmCommands().isEmpty());
        QCOMPARE(pwmValues(pwmCommands().last()), sent);
        QCOMPARE(listedValues(), listed);
        f->board->sync();
        QCOMPARE(pwmValues(f->board->pwmOutputs()), sent);
    }

    // Every change of one control is mirrored to its twin and sent once.
    void mirroredPairs_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("twin");
        QTest::addColumn<int>("value");
        QTest::newRow("channel A slider") << "vsPWM_A" << "sbPWM_A" << -35;
        QTest::newRow("channel A spin box") << "sbPWM_A" << "vsPWM_A" << 64;
        QTest::newRow("channel B slider") << "vsPWM_B" << "sbPWM_B" << 100;
        QTest::newRow("channel B spin box") << "sbPWM_B" << "vsPWM_B" << -1;
        QTest::newRow("frequency dial") << "dialPWMFreq" << "sbPWMFreq" << 480;
        QTest::newRow("frequency spin box") << "sbPWMFreq" << "dialPWMFreq" << 99999;
    }
    void mirroredPairs()
    {
        QFETCH(QString, source);
        QFETCH(QString, twin);
        QFETCH(int, value);
        QVERIFY(QMetaObject::invokeMethod(w<QWidget>(qPrintable(source)), "setValue", Q_ARG(int, value)));
        QCOMPARE(w<QWidget>(qPrintable(twin))->property("value").toInt(), value);
        QCOMPARE(pwmCommands().size(), 1);
    }

    void typedFrequencyMovesTheDial()
    {
        QSpinBox *frequency = w<QSpinBox>("sbPWMFreq");
        QTest::keyClick(frequency, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(frequency, QStringLiteral("7000"));
        QCOMPARE(w<QDial>("dialPWMFreq")->value(), 7000);
        QCOMPARE(pwmValues(pwmCommands().last()).first(), 67);
        QVERIFY(listedValues().at(1).endsWith(QLatin1String("Actual Freq: 7058 Hz")));
        f->board->sync();
        QCOMPARE(f->board->pwmOutputs().period, 67);
    }

    // "Stop" zeroes both channels and sends once, whatever "Auto update" says.
    void stopAlwaysSends_data()
    {
        QTest::addColumn<bool>("autoUpdate");
        QTest::newRow("auto update") << true;
        QTest::newRow("no auto update") << false;
    }
    void stopAlwaysSends()
    {
        QFETCH(bool, autoUpdate);
        w<QSpinBox>("sbPWM_A")->setValue(60);
        w<QSpinBox>("sbPWM_B")->setValue(-40);
        w<QCheckBox>("cbAutoUpdatePWMs")->setChecked(autoUpdate);
        f->board->sync();
        QCOMPARE(f->board->pwmOutputs().forwardA, quint8(60));
        f->board->clearCommands();

        w<QPushButton>("btnStopPWM")->click();
        QCOMPARE(pwmCommands().size(), 1);
        QCOMPARE(pwmValues(pwmCommands().first()), QList<int>({23, 0, 0, 0, 0}));
        for (const char *name : {"sbPWM_A", "sbPWM_B", "vsPWM_A", "vsPWM_B"})
            QCOMPARE(w<QWidget>(name)->property("value").toInt(), 0);
        QCOMPARE(listedValues().first(), QStringLiteral("PWM A:    0%, PWM B:    0%, Freq: 20000 Hz"));
        f->board->sync();
        QCOMPARE(pwmValues(f->board->pwmOutputs()), QList<int>({23, 0, 0, 0, 0}));

        // The controls are wired again afterwards.
        w<QSpinBox>("sbPWM_B")->setValue(5);
        QCOMPARE(pwmCommands().size(), autoUpdate ? 2 : 1);
    }

    // Without auto update the values are worked out and listed; "Set PWMs" sends them.
    void setSendsWithoutAutoUpdate()
    {
        w<QCheckBox>("cbAutoUpdatePWMs")->setChecked(false);
        w<QSpinBox>("sbPWM_A")->setValue(-35);
        w<QSpinBox>("sbPWMFreq")->setValue(7000);
        QVERIFY(pwmCommands().isEmpty());
        QCOMPARE(listedValues().at(1), QStringLiteral("TMR_A:    0,   35, TMR_B:    0,    0, Actual Freq: 7058 Hz"));

        w<QPushButton>("btnSetPWM")->click();
        QCOMPARE(pwmCommands().size(), 1);
        QCOMPARE(pwmValues(pwmCommands().first()), QList<int>({67, 0, 35, 0, 0}));
        f->board->sync();
        QCOMPARE(f->board->pwmOutputs().reverseA, quint8(35));
    }

    // A wiring that fails (here: connected or disconnected twice) is shown
    // and logged; the controls never send a change twice.
    void wiringFailureIsReported()
    {
        ScriptedPrompt prompt;
        UserPrompt *const saved = ZerodeDrv.Prompt;
        ZerodeDrv.Prompt = &prompt;
        f->window->ConnectToPWMValueChanged(true);
        ZerodeDrv.Prompt = saved;

        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.first().title, QStringLiteral("Error connecting slot/signals"));
        QCOMPARE(prompt.shown.first().text, QStringLiteral("Unexpected error occured while connecting signals."));
        QVERIFY(w<QPlainTextEdit>("pteLog")->toPlainText().endsWith(
            QLatin1String(" Unexpected error occured while connecting signals.")));
        w<QSpinBox>("sbPWM_A")->setValue(10);
        QCOMPARE(pwmCommands().size(), 1);

        ZerodeDrv.Prompt = &prompt;
        f->window->ConnectToPWMValueChanged(false);
        QCOMPARE(prompt.shown.size(), 1);
        f->window->ConnectToPWMValueChanged(false);
        QCOMPARE(prompt.shown.size(), 2);
        w<QSpinBox>("sbPWM_A")->setValue(20);
        QCOMPARE(pwmCommands().size(), 1);

        // Wired again, once.
        f->window->ConnectToPWMValueChanged(true);
        ZerodeDrv.Prompt = saved;
        QCOMPARE(prompt.shown.size(), 2);
        w<QSpinBox>("sbPWM_A")->setValue(30);
        QCOMPARE(pwmCommands().size(), 2);
    }
};

QTEST_MAIN(TestPwmControl)
#include "test_pwm_control.moc"
