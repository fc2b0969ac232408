// The step-generator (0x90) and trajectory (0xB1) commands, byte by byte.
// Offsets are written out as the board reads them, not taken from the layout header.
#include "link_fixture.h"

#include "byte_order.h"

#include <QtTest>

namespace {
// Reads the signed little-endian 32-bit value that starts at byte position of a sent report. The
// caller keeps position + 4 within the report's size.
qint32 le32At(const QByteArray &report, int position)
{
    return static_cast<qint32>(Bytes::le32(reinterpret_cast<const unsigned char *>(report.constData()) + position));
}
} // namespace

class TestMotionCommands : public QObject
{
    Q_OBJECT
private slots:
    // Every row fits achieved = 4800000 / (period + 1), with the period rounded down. For example,
    // 7000 gives 4800000 / 7000 - 1 = 684.7, so 684, and 4800000 / 685 = 7007. Direction is 1 for
    // zero and positive speeds and 0 for negative ones, and the sign carries into the achieved
    // speed.
    void stepSpeed_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<qint32>("period");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("achieved");
        QTest::newRow("stop: default mode") << 0 << qint32(-1) << 1 << 0;
        QTest::newRow("1000") << 1000 << qint32(4799) << 1 << 1000;
        QTest::newRow("7000 rounds up") << 7000 << qint32(684) << 1 << 7007;
        QTest::newRow("-7000 reverses") << -7000 << qint32(684) << 0 << -7007;
        QTest::newRow("-250000") << -250000 << qint32(18) << 0 << -252631;
        // Beyond the step timer's rate the period would be -1 and the division by zero.
        QTest::newRow("beyond the timer") << 6000000 << qint32(0) << 1 << 4800000;
    }
    // Each row runs twice. A fixture with no board checks only the returned speed, and a connected
    // one also checks the stored fields and the single report sent.
    void stepSpeed()
    {
        QFETCH(int, speed);
        QFETCH(qint32, period);
        QFETCH(int, direction);
        QFETCH(int, achieved);

        LinkFixture idle; // without a board the speed is still worked out
        QCOMPARE(idle.link.SetStepSpeed(speed), achieved);

        LinkFixture f;
        auto board = f.connectBoard();
        QCOMPARE(f.link.SetStepSpeed(speed), achieved);
        QCOMPARE(f.link.StepPeriod, period);
        QCOMPARE(f.link.SpeedDirection, direction);
        // One call sends exactly one report, even for the stop and clamped rows.
        QCOMPARE(board->receivedReports().size(), 1);
        const QByteArray sent = board->receivedReports().first();
        QCOMPARE(static_cast<unsigned char>(sent.at(Report::Out::Command)), Report::Cmd::SetStepSpeed);
        // The period occupies bytes 21 to 24, with the direction in the byte right after it.
        QCOMPARE(le32At(sent, 21), period);
        QCOMPARE(int(sent.at(25)), direction);
        // Even the clamped request leaves nothing in the log.
        QVERIFY(f.log.lines.isEmpty());
    }

    // The mode byte carries BINx buttons in bit 0 and auto run in bit 1, independently of each
    // other.
    void trajectory_data()
    {
        QTest::addColumn<bool>("binx");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<int>("modeBits");
        QTest::newRow("trajectory") << false << false << 0;
        QTest::newRow("BINx buttons") << true << false << 1;
        QTest::newRow("auto run") << false << true << 2;
        QTest::newRow("both") << true << true << 3;
    }
    void trajectory()
    {
        QFETCH(bool, binx);
        QFETCH(bool, autoRun);
        QFETCH(int, modeBits);
        LinkFixture f;
        auto board = f.connectBoard();
        f.link.OutReport[38] = 0x5A; // not written by the command
        // Every field gets a distinct, non-default value, so a field written at the wrong offset
        // or dropped shows up as a mismatch.
        TrajectorySettingsRecord &t = f.link.TrajectorySettings;
        t.FinalPosition = -123456;
        t.MaxSpeed = 10000;
        t.MaxAccel = 2000;
        t.MaxDecel = 3000;
        t.BIN1Steps = -1000;
        t.BIN2Steps = 1000;
        t.RequestedSpeed = -7000;
        t.EnableEndSwitch = false;
        t.NCTypeSwitch = true;
        t.AutoRunInvertDirection = true;
        t.LargeStep = 99; // stays on the PC side
        f.link.DrvSettings.BINxButtonsMode = binx;
        f.link.DrvSettings.AutoRunMode = autoRun;

        f.link.WriteTrajectory();
        QCOMPARE(board->receivedReports().size(), 1);
        const QByteArray sent = board->receivedReports().first();
        QCOMPARE(static_cast<unsigned char>(sent.at(Report::Out::Command)), Report::Cmd::WriteTrajectory);
        QCOMPARE(int(sent.at(3)), modeBits);
        QCOMPARE(le32At(sent, 21), -123456);
        QCOMPARE(le32At(sent, 25), 10000);
        QCOMPARE(le32At(sent, 29), 2000);
        QCOMPARE(le32At(sent, 33), 3000);
        // The end switch is off and the other two flags are on, so the flag byte must be exactly
        // 0x02 | 0x04.
        QCOMPARE(int(sent.at(37)), 0x02 | 0x04);
        QCOMPARE(int(sent.at(38)), 0x5A);
        // BIN1 steps, BIN2 steps and the requested speed follow at four-byte spacing, after the
        // untouched byte 38 and the gap before 41.
        QCOMPARE(le32At(sent, 41), -1000);
        QCOMPARE(le32At(sent, 45), 1000);
        QCOMPARE(le32At(sent, 49), -7000);
    }
};

QTEST_GUILESS_MAIN(TestMotionCommands)
#include "test_motion_commands.moc"
