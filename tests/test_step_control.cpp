// The "Step control" tab driving the simulated board's step generator: the
// period and direction it sends, the speed it shows, the maximum dial, auto
// update and auto stop.
#include "board_window.h"

#include <QCheckBox>
#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <memory>

namespace {

constexpr unsigned char StepSpeedCode = 0x90;

qint32 periodOf(const SimBoard::Command &c)
{
    return static_cast<qint32>(Bytes::le32(reinterpret_cast<const unsigned char *>(c.data.constData()) + 21));
}

} // namespace

class TestStepControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardWindow> f;

    QSlider *slider() const { return f->widget<QSlider>("hsStepSpeed"); }
    QDial *maxDial() const { return f->widget<QDial>("dialMaxStepSpeed"); }
    QString label(const char *name) const { return f->widget<QLabel>(name)->text(); }
    QList<SimBoard::Command> speedCommands() const { return f->board->commandsWithCode(StepSpeedCode); }

    /// Lets the board run a few milliseconds, so the step generator takes the last command.
    void runBoard(int ms = 3)
    {
        f->clock->advanceMs(ms);
        f->board->sync();
    }

private slots:
    // One window and board for the whole case: each connection takes the link's settle delays.
    void initTestCase()
    {
        f = std::make_unique<BoardWindow>();
        QVERIFY(f->connect());
    }
    void cleanupTestCase() { f.reset(); }

    // The start state: auto update on, auto stop off, maximum 100, the board
    // back in its default mode.
    void init()
    {
        f->widget<QCheckBox>("cbAutoUpdate")->setChecked(true);
        f->widget<QCheckBox>("cbAutoStop")->setChecked(false);
        maxDial()->setValue(100);
        f->widget<QPushButton>("btnStopStepDir")->click();
        runBoard();
        QCOMPARE(f->board->driverMode(), 1);
        f->board->clearCommands();
    }

    void speedReachesTheStepGenerator_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<qint32>("period");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("achieved");
        QTest::newRow("1000") << 1000 << qint32(4799) << 1 << 1000;
        QTest::newRow("7000: the period rounds the speed up") << 7000 << qint32(684) << 1 << 7007;
        QTest::newRow("-250000: full speed backwards") << -250000 << qint32(18) << 0 << -252631;
        QTest::newRow("0: back to the default mode") << 0 << qint32(-1) << 1 << 0;
    }
    void speedReachesTheStepGenerator()
    {
        QFETCH(int, speed);
        QFETCH(qint32, period);
        QFETCH(int, direction);
        QFETCH(int, achieved);
        maxDial()->setValue(250000);
        slider()->setValue(777); // the board is running before the speed under test
        runBoard();
        f->board->clearCommands();

        slider()->setValue(speed);
        QCOMPARE(speedCommands().size(), 1);
        const SimBoard::Command sent = speedCommands().first();
        QCOMPARE(periodOf(sent), period);
        QCOMPARE(int(sent.at(25)), direction);
        QCOMPARE(label("lblFrequency"), QString::number(speed));
        QCOMPARE(label("lblPR"), QStringLiteral("Actual speed: %1").arg(achieved));

        runBoard();
        if (speed == 0) {
            QCOMPARE(f->board->driverMode(), 1); // external Step/Dir again
            QVERIFY(f->board->motionModel().kind() != SimMotion::Kind::Generator);
        } else {
            QCOMPARE(f->board->driverMode(), 2);
            const double expected = (speed < 0 ? -4800000.0 : 4800000.0) / (period + 1);
            QCOMPARE(f->board->speed(), expected);
            QCOMPARE(int(f->board->speed()), achieved); // what the label shows is what the board runs
        }
    }

    void maximumDialBoundsTheSlider_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("pageStep");
        QTest::newRow("250000") << 250000 << 25000;
        QTest::newRow("105: the page step is truncated") << 105 << 10;
        QTest::newRow("12345") << 12345 << 1234;
    }
    void maximumDialBoundsTheSlider()
    {
        QFETCH(int, maximum);
        QFETCH(int, pageStep);
        maxDial()->setValue(maximum);
        QCOMPARE(slider()->minimum(), -maximum);
        QCOMPARE(slider()->maximum(), maximum);
        QCOMPARE(slider()->pageStep(), pageStep);
        QCOMPARE(label("lblMaxStepSpeed"), QString::number(maximum));
        QVERIFY(f->board->commands().isEmpty());
    }

    // Lowering the maximum below the running speed clamps the slider, and the
    // board is told the speed the slider then shows.
    void lowerMaximumClampsTheRunningSpeed()
    {
        maxDial()->setValue(250000);
        slider()->setValue(-5000);
        f->board->clearCommands();
        maxDial()->setValue(1000);
        QCOMPARE(slider()->value(), -1000);
        QCOMPARE(label("lblFrequency"), QStringLiteral("-1000"));
        QCOMPARE(speedCommands().size(), 1);
        QCOMPARE(periodOf(speedCommands().first()), 4799);
        QCOMPARE(int(speedCommands().first().at(25)), 0);
    }

    void autoStopOnRelease_data()
    {
        QTest::addColumn<bool>("autoStop");
        QTest::addColumn<int>("speedAfter");
        QTest::addColumn<qint32>("lastPeriod");
        QTest::newRow("auto stop") << true << 0 << qint32(-1);
        QTest::newRow("speed stays") << false << 3000 << qint32(1599);
    }
    void autoStopOnRelease()
    {
        QFETCH(bool, autoStop);
        QFETCH(int, speedAfter);
        QFETCH(qint32, lastPeriod);
        maxDial()->setValue(10000);
        f->widget<QCheckBox>("cbAutoStop")->setChecked(autoStop);
        // A drag: press, move, release.
        slider()->setSliderDown(true);
        slider()->setValue(3000);
        slider()->setSliderDown(false);
        QCOMPARE(slider()->value(), speedAfter);
        QCOMPARE(label("lblFrequency"), QString::number(speedAfter));
        QCOMPARE(label("lblPR"), QStringLiteral("Actual speed: %1").arg(speedAfter));
        QCOMPARE(periodOf(speedCommands().last()), lastPeriod);
        runBoard();
        QCOMPARE(f->board->driverMode(), autoStop ? 1 : 2);
    }

    // Without auto update only the speed label follows the slider; "Set
    // frequency" sends, and "Stop" tells the board nothing until auto update is back.
    void withoutAutoUpdateOnlyTheLabelFollows()
    {
        maxDial()->setValue(10000);
        f->widget<QCheckBox>("cbAutoUpdate")->setChecked(false);
        const QString shownBefore = label("lblPR");
        slider()->setValue(5000);
        QCOMPARE(label("lblFrequency"), QStringLiteral("5000"));
        QCOMPARE(label("lblPR"), shownBefore);
        QVERIFY(f->board->commands().isEmpty());

        f->widget<QPushButton>("btnSetFrequency")->click();
        QCOMPARE(speedCommands().size(), 1);
        QCOMPARE(periodOf(speedCommands().first()), 959);
        QCOMPARE(label("lblPR"), QStringLiteral("Actual speed: 5000"));
        runBoard();
        QCOMPARE(f->board->speed(), 5000.0);

        f->widget<QPushButton>("btnStopStepDir")->click();
        QCOMPARE(slider()->value(), 0);
        QCOMPARE(label("lblFrequency"), QStringLiteral("0"));
        QCOMPARE(label("lblPR"), QStringLiteral("Actual speed: 5000"));
        QCOMPARE(speedCommands().size(), 1);
        runBoard();
        QCOMPARE(f->board->speed(), 5000.0);

        // The slider is at 0 already: "Stop" sends once all the same.
        f->widget<QCheckBox>("cbAutoUpdate")->setChecked(true);
        f->widget<QPushButton>("btnStopStepDir")->click();
        QCOMPARE(speedCommands().size(), 2);
        QCOMPARE(periodOf(speedCommands().last()), -1);
        QCOMPARE(int(speedCommands().last().at(25)), 1);
        QCOMPARE(label("lblPR"), QStringLiteral("Actual speed: 0"));
        runBoard();
        QCOMPARE(f->board->driverMode(), 1);
    }

    // The hidden speed dial shows its own value but sends the slider's.
    void hiddenSpeedDialSendsTheSlider()
    {
        maxDial()->setValue(10000);
        f->widget<QCheckBox>("cbAutoUpdate")->setChecked(false);
        slider()->setValue(2000);
        f->widget<QCheckBox>("cbAutoUpdate")->setChecked(true);
        f->widget<QDial>("dialStepSpeed")->setValue(50);
        QCOMPARE(label("lblFrequency"), QStringLiteral("50"));
        QCOMPARE(speedCommands().size(), 1);
        QCOMPARE(periodOf(speedCommands().first()), 2399);
        QCOMPARE(label("lblPR"), QStringLiteral("Actual speed: 2000"));
    }
};

QTEST_MAIN(TestStepControl)
#include "test_step_control.moc"
