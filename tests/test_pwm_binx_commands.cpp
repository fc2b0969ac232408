// The PWM command (0xB0) with its timer values, and the BINx test command
// (0xB4), byte by byte. Offsets are written out as the board reads them.
#include "link_fixture.h"

#include "byte_order.h"

#include <QtTest>
#include <memory>

class TestPwmBinxCommands : public QObject
{
    Q_OBJECT

    // One connected link for the PWM rows: each connection takes the link's settle delays.
    std::unique_ptr<LinkFixture> f;
    std::shared_ptr<InfoOnlyDevice> board;

private slots:
    void initTestCase()
    {
        f = std::make_unique<LinkFixture>();
        board = f->connectBoard();
        QVERIFY(f->link.Connected);
    }
    void cleanupTestCase()
    {
        board.reset();
        f.reset();
    }

    void pwmTimers_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("dutyA");
        QTest::addColumn<int>("dutyB");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("actual");
        QTest::addColumn<QList<int>>("duties"); // forward A, reverse A, forward B, reverse B
        QTest::newRow("20000 Hz, both off") << 20000 << 0 << 0 << 23 << 20000 << QList<int>{0, 0, 0, 0};
        QTest::newRow("7000 Hz rounds up") << 7000 << 100 << -100 << 67 << 7058 << QList<int>{100, 0, 0, 100};
        QTest::newRow("100000 Hz") << 100000 << -35 << 1 << 3 << 120000 << QList<int>{0, 35, 1, 0};
        QTest::newRow("10 Hz") << 10 << -1 << 35 << 47999 << 10 << QList<int>{0, 1, 35, 0};
        // Only reachable from code: no zero divisor, no duty beyond a percent byte.
        QTest::newRow("no frequency") << 0 << 150 << -400 << 479999 << 1 << QList<int>{100, 0, 0, 100};
        QTest::newRow("beyond the timer") << 1000000 << 0 << 0 << 0 << 480000 << QList<int>{0, 0, 0, 0};
    }
    void pwmTimers()
    {
        QFETCH(int, frequency);
        QFETCH(int, dutyA);
        QFETCH(int, dutyB);
        QFETCH(int, period);
        QFETCH(int, actual);
        QFETCH(QList<int>, duties);

        board->clearReceivedReports();
        f->log.lines.clear();
        f->link.OutReport[29] = 0x5A; // not part of the command
        PwmSettingsRecord &p = f->link.PwmSettings;
        p.PwmFrequency = frequency;
        p.DutyA = dutyA;
        p.DutyB = dutyB;
        f->link.CalculatePWMTimers();
        QCOMPARE(p.PwmPeriod, period);
        QCOMPARE(p.ActualPwmFrequency, actual);
        QCOMPARE(QList<int>({p.ForwardA, p.ReverseA, p.ForwardB, p.ReverseB}), duties);
        QCOMPARE(p.PwmFrequency, frequency); // the request itself stays as asked
        QCOMPARE(p.DutyA, dutyA);

        QVERIFY(f->link.WritePWMSettings() > 0);
        QCOMPARE(board->receivedReports().size(), 1);
        const QByteArray sent = board->receivedReports().first();
        const auto *bytes = reinterpret_cast<const unsigned char *>(sent.constData());
        QCOMPARE(int(bytes[2]), 0xB0);
        QCOMPARE(qint32(Bytes::le32(bytes + 21)), qint32(period));
        QCOMPARE(QList<int>({bytes[25], bytes[26], bytes[27], bytes[28]}), duties);
        QCOMPARE(int(bytes[29]), 0x5A);
        QVERIFY(f->log.lines.isEmpty());
    }

    void pwmWithoutBoard()
    {
        LinkFixture idle;
        idle.link.PwmSettings.PwmFrequency = 20000;
        idle.link.CalculatePWMTimers();
        QCOMPARE(idle.link.WritePWMSettings(), 0);
        QCOMPARE(idle.link.PwmSettings.PwmPeriod, 23);
    }

    void testButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("BIN1") << 1;
        QTest::newRow("BIN2") << 2;
    }
    void testButton()
    {
        QFETCH(int, button);
        verifyCommand(
            [button](ZerodeDRV &link) {
                link.TrajectorySettings.TestButtonIndex = quint8(button);
                return link.TestBINxButton();
            },
            0xB4, QStringLiteral("Testing buttons..."), true);

        board->clearReceivedReports();
        f->link.TrajectorySettings.TestButtonIndex = quint8(button);
        f->link.TestBINxButton();
        QCOMPARE(int(f->link.TrajectorySettings.TestButtonIndex), 0);
        // A second test without choosing a button again presses none.
        f->link.TestBINxButton();
        QCOMPARE(board->receivedReports().size(), 2);
        QCOMPARE(int(board->receivedReports().at(0).at(3)), button);
        QCOMPARE(int(board->receivedReports().at(1).at(3)), 0);
    }
};

QTEST_GUILESS_MAIN(TestPwmBinxCommands)
#include "test_pwm_binx_commands.moc"
