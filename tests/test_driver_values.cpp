// Driver values on the wire: the 0x81 and 0x87 replies, the 0x80 write, the
// 0x82 save and the 0xC0 name, against a simulated board with an all-zero
// serial (reports go out unscrambled).
#include "link_fixture.h"
#include "settings_text.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <limits>
#include <memory>


namespace {

// Preset text as the settings tab stores it: a name followed by thirteen semicolon-separated
// fields. Applied and printed back through SettingsToText, it reads
// "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;0", with the eighth field reformatted to two decimals.
const QString DefaultPreset = QStringLiteral("Default configuration;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;0");

// The "Default configuration" as the Driver setup tab leaves it.
void applyDefault(ZerodeDRV &link)
{
    // QVERIFY returns from this void helper on failure, so the direct assignments below are
    // skipped. The calling test still fails at that point.
    QVERIFY(link.ApplyConfigurationString(DefaultPreset));
    // The fields below are not carried by the preset string, so they are set one by one to
    // complete the tab's state.
    DrvSettingsRecord &s = link.DrvSettings;
    s.I2CAddress = 1;
    s.TBLANK = 49;
    s.TOFF = 29;
    s.TDECAY = 0;
    s.DTIME = 1;
    s.TDRIVE = 2;
    s.IDRIVE = 1;
}

// A 0x81 reply carrying the "Default configuration" registers, Reg7 0x1234,
// I2C address 0x22 and the given OffTimeReg high byte and mode byte.
QByteArray driverValuesReport(unsigned char offTimeHigh, unsigned char mode)
{
    // The reply's payload starts at offset 40. The test expects the byte pairs to come back as
    // registers, for example 0x19,0x06 as 0x619 and 0x34,0x12 as Reg7 0x1234.
    QByteArray r = inputReport(0x81);
    const unsigned char bytes[] = {0x19, 0x06, 0x87, 0x07, 0x1D, offTimeHigh, 0x31, 0x00, 0x00, 0x05, 0x00, 0x0F,
                                   0xAF, 0x05, 0x34, 0x12, 85,   0x7A,        0x03, 0x3D, 0x03, 0x22, mode};
    // Copies the 23 payload bytes to offsets 40 to 62 of the report.
    for (int i = 0; i < int(sizeof bytes); ++i)
        r[40 + i] = static_cast<char>(bytes[i]);
    return r;
}

// Returns the inclusive byte range first..last, so (21, 44) yields 24 bytes.
QByteArray sentBytes(const QByteArray &report, int first, int last)
{
    return report.mid(first, last - first + 1);
}

} // namespace

// Drives a connected ZerodeDRV against the simulated board. It feeds replies through the receive
// timer handler and inspects the reports the board receives.
class TestDriverValues : public QObject
{
    Q_OBJECT

    // One connected link shared by the tests: connecting runs the blocking
    // identification with its waits, which would dominate the run time.
    std::unique_ptr<LinkFixture> shared;
    // Handle to the simulated board behind the shared link. It stays alive with the link so each
    // test can queue replies and read back sent reports.
    std::shared_ptr<InfoOnlyDevice> board;

    /// The shared link, connected again if a test closed it, with its log,
    /// the board's queues and the busy mark cleared.
    LinkFixture &connected()
    {
        // Identification runs only once, on first use. After that, a link left disconnected, as
        // failedWriteLeavesTheTimerStopped leaves it, is brought back through the enumeration
        // timer handler.
        if (!shared) {
            shared = std::make_unique<LinkFixture>();
            board = shared->connectBoard();
        } else if (!shared->link.Connected) {
            shared->link.USBEnumTimerHandler();
        }
        shared->log.lines.clear();
        board->clearReceivedReports();
        board->clearInputQueue();
        // writeRefusedWhileBusy sets this mark. Any test that left it set would make the next
        // write send nothing.
        shared->link.TransferBusy = 0;
        return *shared;
    }

private slots:
    void timingTablesFilledAtConstruction()
    {
        // A freshly constructed link, never connected, is enough to check the tables.
        ZerodeDRV link;
        const double dead[] = {400, 450, 650, 850};
        const double driveTime[] = {250, 500, 1000, 2000};
        const double driveCurrent[] = {50, 100, 150, 200};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(link.DeadTimeNs[i], dead[i]);
            QCOMPARE(link.DriveTimeNs[i], driveTime[i]);
            QCOMPARE(link.DriveCurrentMa[i], driveCurrent[i]);
        }
        QCOMPARE(link.GateChargeNc, 43.0);
    }

    // The low bit of the OffTimeReg high byte maps to PWMMode. Mode byte 5 means BINx buttons and
    // 6 means auto run. Any other value, including 0xEE, clears both.
    void driverValuesReply_data()
    {
        QTest::addColumn<int>("offTimeHigh");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("pwm");
        QTest::addColumn<bool>("binx");
        QTest::addColumn<bool>("autoRun");
        QTest::newRow("PWM bit and mode 5") << 0x01 << 5 << true << false << false;
        QTest::newRow("mode 5") << 0x00 << 5 << false << true << false;
        QTest::newRow("mode 6") << 0x00 << 6 << false << false << true;
        QTest::newRow("PWM bit and mode 6") << 0x01 << 6 << true << false << true;
        QTest::newRow("mode 1") << 0x00 << 1 << false << false << false;
        QTest::newRow("mode out of range") << 0x00 << 0xEE << false << false << false;
    }
    void driverValuesReply()
    {
        QFETCH(int, offTimeHigh);
        QFETCH(int, mode);
        QFETCH(bool, pwm);
        QFETCH(bool, binx);
        QFETCH(bool, autoRun);
        LinkFixture &f = connected();
        // These start at the opposite of the expected value, so each comparison shows the reply
        // wrote the flag rather than left it.
        f.link.DrvSettings.BINxButtonsMode = !binx;
        f.link.DrvSettings.AutoRunMode = !autoRun;
        // TDRIVE and IDRIVE are set away from their defaults to show the reply leaves them
        // untouched.
        f.link.DrvSettings.TDRIVE = 3;
        f.link.DrvSettings.IDRIVE = 0;
        QSignalSpy values(&f.link, &ZerodeDRV::newDriverValuesAvailable);
        board->queueInputReport(
            driverValuesReport(static_cast<unsigned char>(offTimeHigh), static_cast<unsigned char>(mode)));
        f.link.USBRXTimerHandler();

        QCOMPARE(values.count(), 1);
        QCOMPARE(f.log.lines.last(), QStringLiteral("Values read from driver."));
        // The third register carries the high byte. With offTimeHigh 1 it reads 0x11D, and with 0
        // it reads 0x01D.
        QCOMPARE(f.link.RegistersToText(),
                 QStringLiteral("0x619;0x787;0x%1;0x031;0x500;0xF00;0x5AF;0x1234;85;0x37A;0x33D;0x22")
                     .arg(offTimeHigh ? QStringLiteral("11D") : QStringLiteral("01D")));
        const DrvSettingsRecord &s = f.link.DrvSettings;
        QCOMPARE(s.PWMMode, pwm);
        QCOMPARE(s.BINxButtonsMode, binx);
        QCOMPARE(s.AutoRunMode, autoRun);
        QCOMPARE(s.I2CAddress, quint8(0x22));
        // Compared in thousandths because the current derived from the registers is not exact: it
        // rounds to 2197 and prints as 2.2 in the settings text.
        QCOMPARE(qRound(s.FullScaleCurrent * 1000), 2197);
        QCOMPARE(s.StepMode, 3);
        QCOMPARE(s.PredriverSpeed, 1);
        QCOMPARE(s.DecayMode, 5);
        QCOMPARE(s.TemperatureLimit, 85);
        QCOMPARE(s.FixedOffTime, 15.0);
        QCOMPARE(s.MixedDecayTime, 0.5);
        QCOMPARE(s.TDRIVE, 3); // not carried by the reply
        QCOMPARE(s.IDRIVE, 0);
        // The first 28 characters cover the first nine fields. They show the reply produces the
        // same settings text as the preset.
        QCOMPARE(SettingsText::settingsToText(s).left(28), QStringLiteral("3;2.2;1.0;85;0.5;1;5;1.00;0;"));
    }

    void otherSettingsReply_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("endSwitch");
        QTest::addColumn<bool>("ncType");
        QTest::addColumn<bool>("invert");
        // Bit 0x01 is the end switch, 0x02 the NC type and 0x10 the direction invert. The row with
        // 0xEC sets every other bit and must clear all three.
        QTest::newRow("all three") << 0x13 << true << true << true;
        QTest::newRow("end switch only") << 0x01 << true << false << false;
        QTest::newRow("NC type only") << 0x02 << false << true << false;
        QTest::newRow("invert only") << 0x10 << false << false << true;
        QTest::newRow("unused bits") << 0xEC << false << false << false;
    }
    void otherSettingsReply()
    {
        QFETCH(int, flags);
        QFETCH(bool, endSwitch);
        QFETCH(bool, ncType);
        QFETCH(bool, invert);
        LinkFixture &f = connected();
        // These fields are not in the 0x87 reply. Giving them distinct values lets the checks
        // below show the reply leaves them as they were.
        TrajectorySettingsRecord &t = f.link.TrajectorySettings;
        t.FinalPosition = 11;
        t.RequestedSpeed = 12;
        t.PosLimitUpper = 13;
        t.PosLimitLower = 14;
        t.SmallStep = 15;
        t.LargeStep = 16;
        t.TestButtonIndex = 2;
        // Each flag starts at the opposite of its expected value, so the reply must set it.
        t.EnableEndSwitch = !endSwitch;
        t.NCTypeSwitch = !ncType;
        t.AutoRunInvertDirection = !invert;
        QSignalSpy values(&f.link, &ZerodeDRV::newDriverValuesAvailable);

        QByteArray r = inputReport(0x87);
        // The payload starts at offset 24 as little-endian 32-bit values. The flags byte at 36 is
        // padded with 0xFF, which must not spill into the neighbouring fields.
        const unsigned char bytes[] = {
            0x10, 0x27, 0x00, 0x00,              // 24: max speed 10000
            0xD0, 0x07, 0x00, 0x00,              // 28: max accel 2000
            0xA0, 0x86, 0x01, 0x00,              // 32: max decel 100000
            static_cast<unsigned char>(flags), 0xFF, 0xFF, 0xFF,
            0x18, 0xFC, 0xFF, 0xFF,              // 40: BIN1 steps -1000
            0x00, 0x00, 0x00, 0x80};             // 44: BIN2 steps INT32_MIN
        for (int i = 0; i < int(sizeof bytes); ++i)
            r[24 + i] = static_cast<char>(bytes[i]);
        board->queueInputReport(r);
        f.link.USBRXTimerHandler();

        QCOMPARE(values.count(), 1);
        QCOMPARE(t.MaxSpeed, 10000);
        QCOMPARE(t.MaxAccel, 2000);
        QCOMPARE(t.MaxDecel, 100000);
        QCOMPARE(t.BIN1Steps, -1000);
        // INT32_MIN checks that the sign bit in the top byte is read as a negative value rather
        // than widened as unsigned.
        QCOMPARE(t.BIN2Steps, std::numeric_limits<qint32>::min());
        QCOMPARE(t.EnableEndSwitch, endSwitch);
        QCOMPARE(t.NCTypeSwitch, ncType);
        QCOMPARE(t.AutoRunInvertDirection, invert);
        QCOMPARE(t.FinalPosition, 11);
        QCOMPARE(t.RequestedSpeed, 12);
        QCOMPARE(t.PosLimitUpper, 13);
        QCOMPARE(t.PosLimitLower, 14);
        QCOMPARE(t.SmallStep, 15);
        QCOMPARE(t.LargeStep, 16);
        QCOMPARE(t.TestButtonIndex, quint8(2));
    }

    void writePayload_data()
    {
        QTest::addColumn<bool>("pwm");
        QTest::addColumn<bool>("binx");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<int>("mode");
        // The expected mode byte gives auto run precedence, then BINx, then PWM: any row with auto
        // run expects 6, BINx without auto run expects 5, PWM alone expects 3, and none expects 1.
        QTest::newRow("stepper") << false << false << false << 1;
        QTest::newRow("PWM") << true << false << false << 3;
        QTest::newRow("BINx") << false << true << false << 5;
        QTest::newRow("auto run") << false << false << true << 6;
        QTest::newRow("PWM and BINx") << true << true << false << 5;
        QTest::newRow("PWM and auto run") << true << false << true << 6;
        QTest::newRow("BINx and auto run") << false << true << true << 6;
        QTest::newRow("all three") << true << true << true << 6;
    }
    void writePayload()
    {
        QFETCH(bool, pwm);
        QFETCH(bool, binx);
        QFETCH(bool, autoRun);
        QFETCH(int, mode);
        LinkFixture &f = connected();
        applyDefault(f.link);
        f.link.DrvSettings.PWMMode = pwm;
        f.link.DrvSettings.BINxButtonsMode = binx;
        f.link.DrvSettings.AutoRunMode = autoRun;
        // The write leaves byte 37 as set, so the marker is expected back at that offset in the
        // payload.
        f.link.OutReport[37] = 0x5A; // whatever the previous command left there
        f.link.WriteDriverValues();

        QCOMPARE(f.log.lines, QStringList("Writing Zerode driver values..."));
        QCOMPARE(board->receivedReports().size(), 1);
        const QByteArray sent = board->receivedReports().first();
        QCOMPARE(static_cast<unsigned char>(sent.at(2)), 0x80);
        // Offsets 21 to 44. Reg7's two bytes go out as zero, as the register text below shows, and
        // the last byte is the I2C address 1 set by applyDefault.
        const unsigned char expected[] = {0x19, 0x06, 0x87, 0x07, 0x1D, static_cast<unsigned char>(pwm ? 0x01 : 0x00), 0x31, 0x00,
                                          0x00, 0x05, 0x00, 0x0F, 0xAF, 0x05, 0x00, 0x00,
                                          0x5A, static_cast<unsigned char>(mode), 85, 0x7A, 0x03, 0x3D, 0x03, 0x01};
        QCOMPARE(sentBytes(sent, 21, 44),
                 QByteArray(reinterpret_cast<const char *>(expected), int(sizeof expected)));
        // After a successful write the busy mark is clear and the receive timer is running to
        // collect the board's reply.
        QCOMPARE(f.link.TransferBusy, 0);
        QVERIFY(f.link.RxTimer->isActive());
        QCOMPARE(f.link.RegistersToText(),
                 QStringLiteral("0x619;0x787;0x%1;0x031;0x500;0xF00;0x5AF;0x000;85;0x37A;0x33D;0x01")
                     .arg(pwm ? QStringLiteral("11D") : QStringLiteral("01D")));
    }

    void writeRefusedWhileBusy()
    {
        LinkFixture &f = connected();
        // Any nonzero value counts as busy. The write then sends nothing, logs nothing and keeps
        // the value unchanged.
        f.link.TransferBusy = 111;
        f.link.WriteDriverValues();
        QVERIFY(board->receivedReports().isEmpty());
        QVERIFY(f.log.lines.isEmpty());
        QCOMPARE(f.link.TransferBusy, 111);
        // The next receive tick clears the mark and writes go out again.
        f.link.USBRXTimerHandler();
        f.link.WriteDriverValues();
        QCOMPARE(board->receivedReports().size(), 1);
    }

    void writeWhileDisconnectedIsNotLeftBusy()
    {
        // A fixture that was never connected: each write still logs its line but must not set the
        // busy mark or start the receive timer.
        LinkFixture f;
        f.link.WriteDriverValues();
        f.link.WriteDriverValues();
        QCOMPARE(f.log.lines, QStringList({"Writing Zerode driver values...", "Writing Zerode driver values..."}));
        QCOMPARE(f.link.TransferBusy, 0);
        QVERIFY(!f.link.RxTimer->isActive());
    }

    void failedWriteLeavesTheTimerStopped()
    {
        LinkFixture &f = connected();
        // The failed write drops the connection. connected() reconnects for the tests that follow.
        board->failNextWrites(1);
        f.link.WriteDriverValues();
        QVERIFY(!f.link.Connected);
        QVERIFY(!f.link.RxTimer->isActive());
        QCOMPARE(f.link.TransferBusy, 0);
    }

    void commands_data()
    {
        QTest::addColumn<LinkCommand>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        // Tells verifyCommand whether the log line is expected after the report is sent rather
        // than before it. Only the save command is logged afterwards.
        QTest::addColumn<bool>("loggedAfterSend");
        // WriteDriverValues returns nothing, so the lambda returns 0 to fit the LinkCommand
        // signature.
        QTest::newRow("write values") << LinkCommand([](ZerodeDRV &l) { l.WriteDriverValues(); return 0; }) << 0x80
                                      << "Writing Zerode driver values..." << false;
        QTest::newRow("save values") << LinkCommand([](ZerodeDRV &l) { return l.SaveDriverValues(); }) << 0x82
                                     << "Saving Zerode driver values..." << true;
        QTest::newRow("set name") << LinkCommand([](ZerodeDRV &l) { return l.SetDriverName(QStringLiteral("Axis 1")); })
                                  << 0xC0 << "Changing device custom name to: Axis 1" << false;
    }
    void commands()
    {
        QFETCH(LinkCommand, command);
        QFETCH(int, code);
        QFETCH(QString, line);
        QFETCH(bool, loggedAfterSend);
        verifyCommand(command, code, line, loggedAfterSend);
    }

    void driverName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bytesSent");
        // The name field holds 61 bytes and is cut only at whole UTF-8 characters. For example, 60
        // 'n' plus this two-byte character would need 62 bytes, so only the 60 'n' go out. With 58
        // 'n' and a four-byte character, only 58 go out.
        const QString e = QString::fromUtf8("\xC3\xA9"); // two bytes in UTF-8
        QTest::newRow("short") << "Axis 1" << 6;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("61 bytes, no terminator") << QString(61, QLatin1Char('n')) << 61;
        QTest::newRow("70 bytes cut to 61") << QString(70, QLatin1Char('n')) << 61;
        QTest::newRow("two-byte character ending at 61") << QString(59, QLatin1Char('n')) + e + "xyz" << 61;
        QTest::newRow("two-byte character across 61") << QString(60, QLatin1Char('n')) + e << 60;
        QTest::newRow("four-byte character across 61")
            << QString(58, QLatin1Char('n')) + QString::fromUtf8("\xF0\x9F\x94\xA7") << 58;
    }
    void driverName()
    {
        QFETCH(QString, name);
        QFETCH(int, bytesSent);
        LinkFixture &f = connected();
        // Fills the payload with 0xEE so any byte the name write fails to clear to zero would show
        // in the comparison.
        std::fill(f.link.OutReport + 3, f.link.OutReport + 64, 0xEE);
        f.link.SetDriverName(name);

        const QByteArray sent = board->receivedReports().first();
        QCOMPARE(static_cast<unsigned char>(sent.at(2)), 0xC0);
        // Bytes past the sent name must be zero. The field has no terminator when the name fills
        // all 61 bytes.
        const QByteArray expected = name.toUtf8().left(bytesSent) + QByteArray(61 - bytesSent, '\0');
        QCOMPARE(sentBytes(sent, 3, 63), expected);
        // Decoding finds no replacement character, so no partial multi-byte sequence was sent.
        QVERIFY(!QString::fromUtf8(sentBytes(sent, 3, 63)).contains(QChar::ReplacementCharacter));
        // The stored name keeps the full text even when the sent bytes were cut.
        QCOMPARE(f.link.DrvSettings.DriverName, name);
        QCOMPARE(f.log.lines.first(), QStringLiteral("Changing device custom name to: ") + name);
    }

    void configurationStringThroughTheLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("settingsText");
        QTest::newRow("preset") << DefaultPreset << true << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;0";
        // A rejected string leaves the settings at their zeroed construction values, formatted
        // with the same per-field decimals.
        QTest::newRow("too few columns") << "Broken;3;2.2" << false << "0;0.0;0.0;0;0.0;0;0;0.00;0;0.0;0.0;0;0";
    }
    void configurationStringThroughTheLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, settingsText);
        ZerodeDRV link;
        QCOMPARE(link.ApplyConfigurationString(text), accepted);
        QCOMPARE(link.SettingsToText(), settingsText);
    }
};

// Runs the tests with a core application only, with no GUI, which the link's timers and signals
// need for their event loop.
QTEST_GUILESS_MAIN(TestDriverValues)
#include "test_driver_values.moc"
