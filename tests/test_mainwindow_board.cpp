// MainWindow with a simulated board connected: what Escape, Run/Stop and the
// small status buttons send.
#include "app_globals.h"
#include "link_fixture.h"
#include "mainwindow.h"

#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Reads each report's command byte as unsigned, so codes above 0x7F still match, and adds one for
// every report whose byte equals code. For example, two StopTrajectory reports and one
// EnableDriver report give 2 for the stop code.
int countCommands(const QList<QByteArray> &reports, unsigned char code)
{
    int count = 0;
    for (const QByteArray &report : reports)
        count += static_cast<unsigned char>(report.at(Report::Out::Command)) == code ? 1 : 0;
    return count;
}

} // namespace

// Drives a real MainWindow against a simulated board registered with the process-wide ZerodeDrv
// link. The backend and board live for the whole run, while the window and its working directory
// are rebuilt around every test function.
class TestMainWindowBoard : public QObject
{
    Q_OBJECT

    SimHidBackend backend;
    // Shared with the backend through addDevice and records every output report it receives; init
    // clears that record so each function counts only its own reports.
    std::shared_ptr<InfoOnlyDevice> board;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;

    // Looks the button up by object name among the window's descendants; the tests call through
    // the result directly, so the name must exist in the form.
    QPushButton *button(const QString &name) const { return window->findChild<QPushButton *>(name); }

    // Takes the whole pteLog text and splits it at newlines, one entry per logged line; an empty
    // log still gives one empty entry, which no check matches.
    QStringList logLines() const
    {
        return window->findChild<QPlainTextEdit *>(QStringLiteral("pteLog"))->toPlainText().split(QLatin1Char('\n'));
    }

    // sendEvent delivers the key press synchronously, so whatever the window sends to the board
    // has arrived before this returns; autoRepeat marks the press as a held-key repeat.
    void pressEscape(bool autoRepeat)
    {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(window.get(), &event);
    }

private slots:
    // The program's link connects once to a board that answers the
    // identification (all-zero serial, so reports go out unscrambled).
    void initTestCase()
    {
        // The backend has to be installed before the enumeration pass, because enumeration looks
        // for boards only through it.
        ZerodeDrv.SetHidBackend(&backend);
        board = std::make_shared<InfoOnlyDevice>(zerodeIdentity(QStringLiteral("ZD0001"), "/dev/hidraw0"));
        backend.addDevice(board);
        // A single enumeration pass finds the board and connects, as the following check confirms;
        // the link then stays up for every test function.
        ZerodeDrv.USBEnumTimerHandler();
        QVERIFY(ZerodeDrv.Connected);
    }
    void cleanupTestCase()
    {
        ZerodeDrv.DisconnectDevice();
    }

    void init()
    {
        // Each window gets an empty temporary working directory, so relative paths it uses never
        // see files left by an earlier function.
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        QDir::setCurrent(dir->path());
        window.reset(new MainWindow);
        // Building the window must not drop the link the fixture opened.
        QVERIFY(ZerodeDrv.Connected);
        // Discards anything the window's construction sent, so every count in a test starts at
        // zero.
        board->clearReceivedReports();
    }
    void cleanup()
    {
        // The window goes first; then the two real-time fields the tests poke are put back to mode
        // 0 and disabled for the next function.
        window.reset();
        ZerodeDrv.RT.DriverMode = 0;
        ZerodeDrv.RT.DriverEnabled = false;
        // Leaves the temporary directory before deleting it, so it is never the working directory
        // while being removed.
        QDir::setCurrent(QDir::tempPath());
        dir.reset();
    }

    // Only mode 4, the trajectory row, expects one StopTrajectory per press, auto-repeated presses
    // included; every other mode, and mode 0 before any real-time data, expects nothing sent and
    // nothing logged.
    void escapeStopsOnlyATrajectory_data()
    {
        QTest::addColumn<int>("driverMode");
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("stops");
        QTest::newRow("trajectory, one press") << 4 << 1 << false << 1;
        QTest::newRow("trajectory, three presses") << 4 << 3 << false << 3;
        QTest::newRow("trajectory, auto-repeat") << 4 << 2 << true << 2;
        QTest::newRow("no real-time data yet") << 0 << 2 << false << 0;
        QTest::newRow("default mode") << 1 << 2 << false << 0;
        QTest::newRow("step/dir") << 2 << 2 << false << 0;
        QTest::newRow("DC motor") << 3 << 2 << false << 0;
        QTest::newRow("BINx up/down") << 5 << 2 << false << 0;
        QTest::newRow("speed mode") << 6 << 2 << true << 0;
    }
    void escapeStopsOnlyATrajectory()
    {
        QFETCH(int, driverMode);
        QFETCH(int, presses);
        QFETCH(bool, autoRepeat);
        QFETCH(int, stops);
        ZerodeDrv.RT.DriverMode = driverMode;
        // The first press is never an auto-repeat and later ones take the row's flag; in the
        // auto-repeat row, press one is plain, press two repeats, and both send a stop.
        for (int i = 0; i < presses; ++i)
            pressEscape(autoRepeat && i > 0);
        // The total must equal the stop count, so Escape sends nothing besides StopTrajectory.
        QCOMPARE(board->receivedReports().size(), stops);
        QCOMPARE(countCommands(board->receivedReports(), Report::Cmd::StopTrajectory), stops);
        // Each stop must also leave exactly one log line ending in " Stop trajectory...".
        int logged = 0;
        for (const QString &line : logLines())
            logged += line.endsWith(QLatin1String(" Stop trajectory...")) ? 1 : 0;
        QCOMPARE(logged, stops);
    }

    // An enabled driver expects one EnableDriver report with enable byte 0 and the button showing
    // Run afterwards; a driver that is asleep expects enable byte 1 and the button showing Stop.
    void runStopFollowsTheLastRealTimeState_data()
    {
        QTest::addColumn<bool>("driverEnabled");
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<int>("enableByte");
        // The button text before the click does not matter, only the board's last state.
        QTest::newRow("enabled, button says Stop") << true << "Stop" << "Run" << 0;
        QTest::newRow("enabled, button says Run") << true << "Run" << "Run" << 0;
        QTest::newRow("asleep, button says Run") << false << "Run" << "Stop" << 1;
        QTest::newRow("asleep, button says Stop") << false << "Stop" << "Stop" << 1;
    }
    void runStopFollowsTheLastRealTimeState()
    {
        QFETCH(bool, driverEnabled);
        QFETCH(QString, shownBefore);
        QFETCH(QString, shownAfter);
        QFETCH(int, enableByte);
        ZerodeDrv.RT.DriverEnabled = driverEnabled;
        button(QStringLiteral("btnRunStop"))->setText(shownBefore);
        button(QStringLiteral("btnRunStop"))->click();
        QCOMPARE(button(QStringLiteral("btnRunStop"))->text(), shownAfter);
        // Exactly one report goes out per click, whatever the button showed before.
        QCOMPARE(board->receivedReports().size(), 1);
        const QByteArray report = board->receivedReports().first();
        QCOMPARE(static_cast<unsigned char>(report.at(Report::Out::Command)), Report::Cmd::EnableDriver);
        QCOMPARE(int(report.at(Report::EnableCmd::Enable)), enableByte);
    }

    // A click must send exactly one SetStepSpeed report whose four period bytes are all 0xFF and
    // whose direction byte is 1.
    void setDefaultSendsSpeedZero()
    {
        button(QStringLiteral("btnSetDefault"))->click();
        QCOMPARE(board->receivedReports().size(), 1);
        const QByteArray report = board->receivedReports().first();
        QCOMPARE(static_cast<unsigned char>(report.at(Report::Out::Command)), Report::Cmd::SetStepSpeed);
        QCOMPARE(report.mid(Report::StepSpeedCmd::Period, 4), QByteArray(4, '\xFF'));
        QCOMPARE(int(report.at(Report::StepSpeedCmd::Direction)), 1);
    }

    void resetFaultsSendsOnlyTheCommandCode()
    {
        // Whatever an earlier command left in the output report goes out again.
        ZerodeDrv.OutReport[Report::Out::Param] = 0x5A;
        // The two marker values make it visible that ResetFaults rewrites only the command byte
        // and sends the rest of OutReport as it stands.
        ZerodeDrv.OutReport[Report::Out::Payload] = 0xA5;
        button(QStringLiteral("btnResetFaults"))->click();
        QCOMPARE(board->receivedReports().size(), 1);
        const QByteArray report = board->receivedReports().first();
        QCOMPARE(static_cast<unsigned char>(report.at(Report::Out::Command)), Report::Cmd::ResetFaults);
        QCOMPARE(static_cast<unsigned char>(report.at(Report::Out::Param)), 0x5A);
        QCOMPARE(static_cast<unsigned char>(report.at(Report::Out::Payload)), 0xA5);
    }

    // Replies are counted per response type; taking the count before the click shows that the
    // board's answer was handled before click returns.
    void getDeviceInfoAsksTheBoard()
    {
        const int answered = ZerodeDrv.RepliesReceived(Report::Resp::DeviceInfo);
        button(QStringLiteral("btnGetDeviceInfo"))->click();
        QVERIFY(!board->receivedReports().isEmpty());
        QCOMPARE(static_cast<unsigned char>(board->receivedReports().first().at(Report::Out::Command)),
                 Report::Cmd::DeviceInfo);
        QVERIFY(ZerodeDrv.ReplyReceived);
        // Exactly one more DeviceInfo reply, and the link still connected afterwards.
        QCOMPARE(ZerodeDrv.RepliesReceived(Report::Resp::DeviceInfo), answered + 1);
        QVERIFY(ZerodeDrv.Connected);
    }
};

// QTEST_MAIN supplies main, creating the application object and running the private slots in
// declaration order.
QTEST_MAIN(TestMainWindowBoard)
#include "test_mainwindow_board.moc"
