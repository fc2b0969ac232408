// The simulated board behind a USB gadget endpoint: reports cross both ways
// and are recorded decoded, the board's departures and returns become the
// port's, and its real-time samples never hold up a reply. The endpoint is one
// end of a datagram socket pair (one report per message, a short queue, as
// the gadget's endpoint takes one report at a time); the test is the host.
#include "byte_order.h"
#include "gadget_board.h"
#include "report_codec.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"

#include <QTextStream>
#include <QtTest>
#include <array>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// A port whose endpoint is a socket pair made on each attach.
class SocketPort : public GadgetPort
{
public:
    ~SocketPort() override { detach(); }

    bool attach(quint16 deviceRelease) override
    {
        releases.append(deviceRelease);
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        device = pair[0];
        host = pair[1];
        // The smallest send buffer the kernel allows: a few reports, then the endpoint is busy.
        const int bytes = 1;
        ::setsockopt(device, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        return true;
    }

    void detach() override
    {
        for (int *fd : {&device, &host}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    int endpoint() override { return device; }

    /// The release number of each attach, in order.
    QList<quint16> releases;
    int device = -1;
    int host = -1;
};

using Fill = std::function<void(unsigned char *)>;

struct GadgetBench {
    std::shared_ptr<ManualSimClock> clock = std::make_shared<ManualSimClock>();
    std::shared_ptr<SimBoard> board = std::make_shared<SimBoard>(clock);
    SocketPort port;
    QString recordText;
    QTextStream record{&recordText};
    GadgetBoard gadget{board, port, record};
    std::uint8_t random = 0x5A;

    GadgetBench() { gadget.step(0); }

    /// Writes command @p code, scrambled as the program sends it, the way
    /// hidraw passes it on: the 64 bytes after the report ID. Then one step.
    void send(unsigned char code, const Fill &fill = {})
    {
        std::array<unsigned char, Report::OutSize> out{};
        out[Report::Out::Command] = code;
        if (fill)
            fill(out.data());
        scrambleOutReport(out.data(), board->key(), random++);
        QCOMPARE(::write(port.host, out.data() + 1, out.size() - 1), ssize_t(Report::InSize));
        gadget.step(0);
    }

    /// Every input report the host can read now.
    QList<QByteArray> readAll()
    {
        QList<QByteArray> reports;
        std::array<char, Report::InBufferSize> in{};
        ssize_t n = 0;
        while (port.host >= 0 && (n = ::read(port.host, in.data(), in.size())) > 0)
            reports.append(QByteArray(in.data(), int(n)));
        return reports;
    }

    void advanceMs(int ms)
    {
        clock->advanceMs(ms);
        gadget.step(0);
    }

    QString lastLine() const { return recordText.trimmed().section(QLatin1Char('\n'), -1); }
};

unsigned char responseCode(const QByteArray &report)
{
    return static_cast<unsigned char>(report.at(Report::In::ResponseCode));
}

} // namespace

Q_DECLARE_METATYPE(Fill)

class TestSimGadget : public QObject
{
    Q_OBJECT
private slots:
    void repliesReachTheHost();
    void recordsWhatTheBoardReceived_data();
    void recordsWhatTheBoardReceived();
    void followsTheBoardOnAndOffTheBus();
    void samplesGiveWayToReplies();
};

void TestSimGadget::repliesReachTheHost()
{
    GadgetBench bench;
    QVERIFY(bench.gadget.attached());
    QCOMPARE(bench.port.releases, QList<quint16>{0x0109}); // the application's version
    bench.send(Report::Cmd::DeviceInfo);
    const QList<QByteArray> replies = bench.readAll();
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first(), bench.board->deviceInfoReply());
    QVERIFY2(bench.lastLine().endsWith(QLatin1String("application: 0x01 device information")), qPrintable(bench.lastLine()));
}

void TestSimGadget::recordsWhatTheBoardReceived_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<QString>("line");

    QTest::newRow("driver values") << int(Report::Cmd::WriteDriverValues) << Fill([](unsigned char *d) {
        namespace L = Report::DriverValuesCmd;
        const int positions[8] = {L::CtrlReg, L::CurrentReg, L::OffTimeReg, L::BlankReg, L::DecayReg, L::Reg5, L::DriveReg, L::Reg7};
        for (int i = 0; i < 8; ++i)
            Bytes::putLe16(d + positions[i], 0x100u + i);
        d[L::TempLimit] = 90;
        Bytes::putLe16(d + L::IdleCurrent, 0x2AB);
        Bytes::putLe16(d + L::ReducedCurrent, 0x1CD);
        d[L::I2CAddress] = 7;
        d[L::Mode] = Report::DriverModeCode::Trajectory;
    }) << QStringLiteral("application: 0x80 write driver values: registers 0x100 0x101 0x102 0x103 0x104 0x105 0x106 "
                         "0x107, temperature limit 90, idle current 0x2AB, reduced current 0x1CD, I2C address 7, mode 4");
    QTest::newRow("name") << int(Report::Cmd::SetDriverName) << Fill([](unsigned char *d) {
        std::memcpy(d + Report::DriverNameCmd::First, "Axis X", 6);
    }) << QStringLiteral("application: 0xC0 set name: \"Axis X\"");
    QTest::newRow("trajectory") << int(Report::Cmd::WriteTrajectory) << Fill([](unsigned char *d) {
        namespace L = Report::TrajectoryCmd;
        Bytes::putLe32(d + L::FinalPosition, static_cast<quint32>(-2500));
        Bytes::putLe32(d + L::MaxSpeed, 4000);
        Bytes::putLe32(d + L::MaxAccel, 800);
        Bytes::putLe32(d + L::MaxDecel, 900);
    }) << QStringLiteral("application: 0xB1 trajectory: to -2500, speed 4000, acceleration 800, deceleration 900, "
                         "BIN1 0, BIN2 0, requested speed 0");
    QTest::newRow("sleep") << int(Report::Cmd::EnableDriver) << Fill()
                           << QStringLiteral("application: 0xA1 enable driver: asleep");
    QTest::newRow("boot-loader command") << int(Report::Cmd::WriteFlashBlock) << Fill([](unsigned char *d) {
        d[Report::FlashCmd::Sector] = 3;
    }) << QStringLiteral("application: 0x04 program: ignored");
    QTest::newRow("plain report") << int(Report::Cmd::StopTrajectory) << Fill([](unsigned char *d) {
        d[Report::Out::ScrambleGuard] = 1; // data in byte 63: the report goes out plain
    }) << QStringLiteral("application: 0xB2 stop (plain)");
}

void TestSimGadget::recordsWhatTheBoardReceived()
{
    QFETCH(int, code);
    QFETCH(Fill, fill);
    QFETCH(QString, line);
    GadgetBench bench;
    bench.send(static_cast<unsigned char>(code), fill);
    QVERIFY2(bench.lastLine().endsWith(line), qPrintable(bench.lastLine()));
}

void TestSimGadget::followsTheBoardOnAndOffTheBus()
{
    GadgetBench bench;
    const auto expectOff = [&] {
        QVERIFY(!bench.gadget.attached());
        QCOMPARE(bench.port.endpoint(), -1);
        QVERIFY2(bench.lastLine().endsWith(QLatin1String(" off the bus")), qPrintable(bench.lastLine()));
    };

    // The cable pulled and plugged in again: the application comes back.
    bench.gadget.unplug();
    expectOff();
    bench.gadget.plug();
    QVERIFY(bench.lastLine().endsWith(QLatin1String(" on the bus: application 0x0109")));

    // A restart: off the bus at once, back in the boot loader after the board's restart time.
    bench.send(Report::Cmd::Restart);
    expectOff();
    bench.advanceMs(299);
    QVERIFY(!bench.gadget.attached());
    bench.advanceMs(1);
    QVERIFY(bench.gadget.attached());
    QVERIFY2(bench.lastLine().endsWith(QLatin1String(" on the bus: boot loader 0x0103, application 0x0109 marked valid")),
             qPrintable(bench.lastLine()));

    // Power lost in the middle of an upload, back a second later: the boot loader, nothing marked.
    bench.board->unplugAfterCommands(Report::Cmd::WriteFlashBlock, 3, 1000);
    bench.send(Report::Cmd::EraseSector, [](unsigned char *d) { d[Report::FlashCmd::Sector] = 7; });
    for (int block = 0; block < 3; ++block) {
        QVERIFY(bench.gadget.attached());
        bench.send(Report::Cmd::WriteFlashBlock, [block](unsigned char *d) {
            d[Report::FlashCmd::Sector] = 7;
            d[Report::FlashCmd::Subsector] = static_cast<unsigned char>(block);
        });
    }
    expectOff();
    QVERIFY(bench.recordText.contains(QLatin1String("boot loader: 0x04 program: sector 7 block 2\n")));
    bench.advanceMs(1000);
    QVERIFY2(bench.lastLine().endsWith(QLatin1String(" on the bus: boot loader 0x0103, application 0x0109 not marked valid")),
             qPrintable(bench.lastLine()));
    QCOMPARE(bench.port.releases, (QList<quint16>{0x0109, 0x0109, 0x0103, 0x0103}));
}

void TestSimGadget::samplesGiveWayToReplies()
{
    GadgetBench bench;
    bench.send(Report::Cmd::EnableRTStream);
    // A second of samples that nobody reads: the endpoint's queue fills up.
    constexpr int Samples = 50;
    for (int i = 0; i < Samples; ++i)
        bench.advanceMs(20);
    bench.send(Report::Cmd::DeviceInfo);
    int samplesBefore = 0;
    bool replied = false;
    for (int round = 0; round < 5 && !replied; ++round) {
        for (const QByteArray &report : bench.readAll()) {
            replied = replied || responseCode(report) == Report::Resp::DeviceInfo;
            if (!replied && responseCode(report) == Report::Resp::RTData)
                ++samplesBefore;
        }
        bench.gadget.step(0);
    }
    QVERIFY(replied);
    // Only what the endpoint held when it filled up came before the reply, not the whole second.
    QVERIFY2(samplesBefore > 0 && samplesBefore < Samples / 2, qPrintable(QString::number(samplesBefore)));
}

QTEST_GUILESS_MAIN(TestSimGadget)
#include "test_sim_gadget.moc"
