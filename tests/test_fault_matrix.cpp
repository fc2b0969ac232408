// The fault matrix: every phase of a session with the simulated board, hit by
// every fault the bench cable can bring. Whatever the row, the link must not
// crash or hang, must log the phase's line, must end up disconnected or still
// working as the phase's behaviour says, and must be connected again one
// enumeration tick after the board is back: streaming, or, after a firmware
// update that the fault ended, in its boot loader with the application still
// marked invalid.
#include "board_descrambler.h"
#include "link_fixture.h"
#include "sim_board.h"
#include "sim_clock.h"

#include <QtTest>
#include <array>
#include <functional>
#include <memory>

namespace {

/// The host calls a fault can be armed before.
enum class Call { Open, Write };

/// The simulated bus, letting a test act just before the link opens the board
/// or writes a given command to it.
class WatchedBus : public HidBackend
{
public:
    SimHidBackend sim;
    std::function<void(Call, int command)> before;
    quint32 key = 0; ///< to read the command code of a scrambled report

    HidDeviceList enumerate(std::uint16_t v, std::uint16_t p) override { return sim.enumerate(v, p); }
    HidHandle *openPath(const std::string &path) override
    {
        if (before)
            before(Call::Open, -1);
        return sim.openPath(path);
    }
    int setNonblocking(HidHandle *d, int n) override { return sim.setNonblocking(d, n); }
    int read(HidHandle *d, unsigned char *data, std::size_t length) override { return sim.read(d, data, length); }
    int write(HidHandle *d, const unsigned char *data, std::size_t length) override
    {
        if (before && length == Report::OutSize) {
            std::array<unsigned char, Report::OutSize> plain;
            std::copy(data, data + length, plain.begin());
            BoardDescrambler::descramble(plain.data(), key);
            before(Call::Write, plain[Report::Out::Command]);
        }
        return sim.write(d, data, length);
    }
    void close(HidHandle *d) override { sim.close(d); }
    bool reachesRealBoards() const override { return sim.reachesRealBoards(); }
};

struct Bench;

/// One phase of a session: where its faults strike (just before the link
/// opens the board, or writes the phase's first command), how a test runs it
/// and the line it logs.
struct Phase {
    const char *name;
    Call at;
    unsigned char command; ///< the phase's first command (for Call::Write)
    QString line;
    /// What a silent board makes the phase log (empty: nothing special).
    QString silentLine;
    std::function<void(Bench &)> run;
    /// For the phases of a firmware update: how the update ends when the board
    /// is lost at the phase's command (empty: not an update phase).
    QString lostLine;
};

/// One fault, armed when its phase begins.
struct Fault {
    const char *name;
    bool disconnects; ///< the link must close the board (a silent board keeps it open)
    /// It strikes at the next read, whatever command the phase sends.
    bool atNextRead;
    std::function<void(SimBoard &, const Phase &)> arm;
};

const unsigned char ReplyCommands[] = {Report::Cmd::DeviceInfo, Report::Cmd::ReadDriverValues,
                                       Report::Cmd::ReadOtherSettings, Report::Cmd::ReadDriverName,
                                       Report::Cmd::ReadSectorSignature};
constexpr int SilentStreamPeriodMs = 1'000'000;

const Fault Faults[] = {
    {"unplug", true, false,
     [](SimBoard &b, const Phase &p) {
         if (p.at == Call::Open)
             b.unplug(); // listed a moment ago, gone when opened
         else
             b.unplugAfterCommands(p.command, 1); // power lost right after the board took the command
     }},
    {"failed read", true, true, [](SimBoard &b, const Phase &) { b.failNextReads(1); }},
    {"failed write", true, false, [](SimBoard &b, const Phase &) { b.failNextWrites(1); }},
    {"silent board", false, false,
     [](SimBoard &b, const Phase &) {
         for (unsigned char c : ReplyCommands)
             b.dropReplies(c);
         b.setStreamPeriodMs(SilentStreamPeriodMs);
     }},
};

/// The link on a simulated board; link and board share one manual clock, so
/// the link's busy waits move the board along and cost no real time.
struct Bench {
    std::shared_ptr<ManualSimClock> clock = std::make_shared<ManualSimClock>();
    ManualLinkClock linkClock{clock};
    WatchedBus bus;
    std::shared_ptr<SimBoard> board = std::make_shared<SimBoard>(clock);
    ZerodeDRV link{&bus};
    LogCapture log;
    Logger logger{nullptr, QString(), &log};
    ScriptedPrompt prompt;
    qint64 updateUs = 0; ///< link time a firmware update took
    bool faultArmed = false; ///< the phase was reached and its fault set

    Bench(const Phase &phase, const Fault &fault)
    {
        bus.sim.addDevice(board);
        bus.key = board->key();
        link.Log = &logger;
        link.Prompt = &prompt;
        link.Clock = &linkClock;
        bus.before = [this, &phase, &fault](Call call, int command) {
            if (faultArmed || call != phase.at || (call == Call::Write && command != phase.command))
                return;
            faultArmed = true;
            fault.arm(*board, phase);
        };
    }
    ~Bench()
    {
        if (link.Connected)
            link.DisconnectDevice();
    }

    /// @p ms of receive ticks, one per millisecond plus one per waiting report.
    void runMs(int ms)
    {
        for (int i = 0; i < ms && link.Connected; ++i) {
            clock->advanceMs(1);
            link.USBRXTimerHandler();
            while (link.Connected && board->queuedInputReports() > 0)
                link.USBRXTimerHandler();
        }
    }

    /// One enumeration tick, then the replies to the connect's requests.
    void connect()
    {
        link.USBEnumTimerHandler();
        runMs(50);
    }

    /// The board works again: powered, answering, streaming.
    void boardIsBack()
    {
        bus.before = nullptr;
        if (!board->isPlugged())
            board->plug();
        board->stopDroppingReplies();
        board->setStreamPeriodMs(20);
    }
};

const QString CrcFailed =
    QStringLiteral("Device disconnected during CRC check or CRC(s) failed. Please reconnect device.");
const QString UpdateMarked = QStringLiteral("Firmware verified and marked valid.");

/// The full update, started from the Firmware tab, on a board found in its
/// boot loader with its application marked invalid.
void fullUpdate(Bench &b)
{
    b.board->loadFlash(b.board->flash(), false);
    b.board->unplug();
    b.board->plug();
    b.connect();
    QVERIFY(b.link.Connected && b.link.Info.BootloaderMode);
    const qint64 start = b.clock->nowUs();
    b.link.FullFirmwareUpdate();
    b.updateUs = b.clock->nowUs() - start;
    b.runMs(50);
}

const Phase Phases[] = {
    {"connect", Call::Open, 0, QStringLiteral("Trying to connect..."),
     QStringLiteral("Error while getting Device info"), [](Bench &b) { b.connect(); }, QString()},
    {"device information", Call::Write, Report::Cmd::DeviceInfo, QStringLiteral("Getting Zerode device info..."),
     QStringLiteral("Error while getting Device info"), [](Bench &b) { b.connect(); }, QString()},
    {"driver-values read", Call::Write, Report::Cmd::ReadDriverValues, QStringLiteral("Getting Zerode driver values..."),
     QString(), [](Bench &b) { b.connect(); }, QString()},
    {"streaming", Call::Write, Report::Cmd::EnableRTStream, QStringLiteral("Enabling real-time data stream."), QString(),
     [](Bench &b) {
         b.connect();
         b.runMs(200);
     },
     QString()},
    {"driver-values write and save", Call::Write, Report::Cmd::WriteDriverValues,
     QStringLiteral("Saving Zerode driver values..."), QString(),
     [](Bench &b) {
         b.connect();
         b.link.DrvSettings.TemperatureLimit = 70;
         b.link.WriteDriverValues();
         b.link.SaveDriverValues();
         b.runMs(100);
     },
     QString()},
    {"trajectory", Call::Write, Report::Cmd::WriteTrajectory, QStringLiteral("Stop trajectory..."), QString(),
     [](Bench &b) {
         b.connect();
         b.link.EnableDriver();
         TrajectorySettingsRecord &t = b.link.TrajectorySettings;
         t.FinalPosition = 4000;
         t.MaxSpeed = 2000;
         t.MaxAccel = 10000;
         t.MaxDecel = 10000;
         b.link.WriteTrajectory();
         b.runMs(200);
         b.link.StopTrajectory();
         b.runMs(50);
     },
     QString()},
    {"firmware erase", Call::Write, Report::Cmd::EraseSector, QStringLiteral("Erasing sectors..."), CrcFailed,
     fullUpdate, QStringLiteral("Device disconnected during erase. Please reconnect device.")},
    {"firmware upload", Call::Write, Report::Cmd::WriteFlashBlock, QStringLiteral("Uploading new FW..."), CrcFailed,
     fullUpdate, QStringLiteral("Device disconnected during upload. Please reconnect device.")},
    {"firmware signature reads", Call::Write, Report::Cmd::ReadSectorSignature, QStringLiteral("Reading CRCs..."),
     CrcFailed, fullUpdate, CrcFailed},
};

/// The line a firmware update ends with under @p f in phase @p p: erase and
/// upload read nothing, so a failed read first strikes when the signatures are read.
QString updateEnd(const Phase &p, const Fault &f)
{
    return !f.disconnects || f.atNextRead ? CrcFailed : p.lostLine;
}

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT
private slots:
    void phaseUnderFault_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("fault");
        for (int p = 0; p < int(std::size(Phases)); ++p)
            for (int f = 0; f < int(std::size(Faults)); ++f)
                QTest::addRow("%s, %s", Phases[p].name, Faults[f].name) << p << f;
    }

    void phaseUnderFault()
    {
        QFETCH(int, phase);
        QFETCH(int, fault);
        const Phase &p = Phases[phase];
        const Fault &f = Faults[fault];
        Bench bench(p, f);

        p.run(bench);
        QVERIFY2(bench.faultArmed, "the phase never reached the board: no fault was set");

        const QStringList &lines = bench.log.lines;
        QVERIFY2(lines.contains(p.line), qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(bench.link.Connected, !f.disconnects);
        QCOMPARE(bench.board->isOpen(), !f.disconnects);
        QCOMPARE(bench.link.RxTimer->isActive(), !f.disconnects);
        // A board unplugged between listing and opening is never opened.
        const bool opens = !(p.at == Call::Open && &f == &Faults[0]);
        QCOMPARE(lines.contains(QStringLiteral("RX timer started.")), opens);
        const int closedAt = lines.indexOf(QStringLiteral("Zerode device disconnected!"));
        QCOMPARE(closedAt >= 0, f.disconnects && opens);
        if (!f.disconnects && !p.silentLine.isEmpty())
            QVERIFY(lines.contains(p.silentLine));
        // Once the board is closed the connect sequence sends nothing more.
        if (closedAt >= 0)
            QVERIFY2(lines.indexOf(QStringLiteral("Enabling real-time data stream."), closedAt) < 0,
                     qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(bench.link.TransferBusy, 0);
        const bool update = !p.lostLine.isEmpty();
        if (update) {
            // The update ends with the line of what ended it, and the board keeps
            // its application marked invalid.
            QVERIFY(!lines.contains(UpdateMarked));
            QCOMPARE(lines.last(), updateEnd(p, f));
            QVERIFY(!bench.board->applicationValid());
            // A silent board is waited for, each of the six sectors, for the
            // settle delay and the whole reply window of the link's clock.
            if (!f.disconnects)
                QVERIFY2(bench.updateUs >= 6 * (20 + 500) * 1000, qPrintable(QString::number(bench.updateUs)));
        }

        bench.boardIsBack();
        if (!bench.link.Connected) {
            bench.link.USBEnumTimerHandler(); // one enumeration period
            QVERIFY(bench.link.Connected);
            QCOMPARE(bench.link.ReportKey, bench.board->key());
        }
        bench.log.lines.clear();
        bench.runMs(100);
        QVERIFY(bench.link.Connected);
        QVERIFY(bench.link.RxTimer->isActive());
        if (update) {
            QCOMPARE(bench.board->firmware(), SimBoard::Firmware::BootLoader);
            QVERIFY(bench.link.Info.BootloaderMode);
            QVERIFY(!bench.link.Info.SignatureValid);
            QVERIFY(!bench.board->applicationValid());
            return;
        }
        QVERIFY2(bench.link.RT.SupplyVoltage > 20.0, qPrintable(QString::number(bench.link.RT.SupplyVoltage)));
    }
};

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "test_fault_matrix.moc"
