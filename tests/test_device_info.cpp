// The blocking 0x01 device-information request and the connect sequence around it.
#include "link_fixture.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

/// Answers 0x01 with a configurable reply; records when each request came in.
class InfoDevice : public SimHidDevice
{
public:
    using SimHidDevice::SimHidDevice;
    // When set, a plain info request gets no reply, as from a board that never answers.
    bool silent = false;
    // When set, the read after a plain info request fails instead of returning a reply.
    bool failReadAfterRequest = false;
    QByteArray reply = inputReport(Report::Resp::DeviceInfo);
    QList<qint64> requestTimes; ///< milliseconds on the link's clock
    // Optional; without it every recorded request time is 0.
    std::shared_ptr<ManualSimClock> clock;

protected:
    // Only plain 0x01 requests are answered or timed; every other report is just recorded by the
    // base class.
    void onOutputReport(const QByteArray &report) override
    {
        // Only the first request after a connect is plain; later ones carry the key.
        const bool plain = static_cast<unsigned char>(report[Report::Out::ScrambleByte]) == 0;
        if (!plain || static_cast<unsigned char>(report[Report::Out::Command]) != Report::Cmd::DeviceInfo)
            return;
        // The clock counts microseconds; dividing by 1000 gives the milliseconds the interval
        // check compares.
        requestTimes.append(clock ? clock->nowUs() / 1000 : 0);
        // A failing read takes priority over both silence and the reply.
        if (failReadAfterRequest)
            failNextReads(1);
        else if (!silent)
            queueInputReport(reply);
    }
};

// A valid info reply: bytes 1 and 2 become the boot loader's version high and low, the mode byte
// is set, and the serial bytes run 0x00 to 0x0F.
QByteArray serialReply(unsigned char mode)
{
    QByteArray r = inputReport(Report::Resp::DeviceInfo);
    r[1] = 0x02;
    r[2] = 0x03;
    r[3] = 0x01;
    r[4] = 0x09;
    r[Report::InfoReply::Mode] = static_cast<char>(mode);
    for (int i = 0; i < 16; ++i)
        r[Report::InfoReply::Serial + i] = static_cast<char>(i);
    r[Report::InfoReply::Temperature] = 0x01;     // 0x0148 / 8 = 41.0 degC
    r[Report::InfoReply::Temperature + 1] = 0x48;
    return r;
}

} // namespace

class TestDeviceInfo : public QObject
{
    Q_OBJECT
private slots:
    void decodesTheReply()
    {
        LinkFixture f;
        auto board = f.plugBoard<InfoDevice>();
        board->reply = serialReply(0x01);
        const unsigned char signature[] = {0xBA, 0xBE, 0x3D, 0xC2};
        for (int i = 0; i < 4; ++i)
            board->reply[Report::InfoReply::Signature + i] = static_cast<char>(signature[i]);
        // One enumeration tick opens the board and runs the whole connect sequence, because each
        // request waits for its reply.
        f.link.USBEnumTimerHandler();

        QVERIFY(f.link.Connected);
        QCOMPARE(f.link.Info.BLVersionHigh, 0x02);
        QCOMPARE(f.link.Info.BLVersionLow, 0x03);
        QVERIFY(f.link.Info.FirmwareUpToDate);
        QVERIFY(!f.link.Info.BootloaderMode);
        QVERIFY(f.link.Info.SignatureValid);
        // The serial is shown as four 32-bit words, last first, each big-endian: bytes 12 to 15
        // give 0x0C0D0E0F.
        QCOMPARE(f.link.Info.SerialText, QStringLiteral("0x0C0D0E0F-0x08090A0B-0x04050607-0x00010203"));
        // The key is the XOR of the same four words.
        QCOMPARE(f.link.ReportKey, 0x00010203u ^ 0x04050607u ^ 0x08090A0Bu ^ 0x0C0D0E0Fu);
        QCOMPARE(f.link.RT.Temperature, 41.0);
        QCOMPARE(f.link.TransferBusy, 0);
        // The receive timer running means the link went on to stream after identifying the board.
        QVERIFY(f.link.RxTimer->isActive());
    }

    void signatureMustMatchExactly_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("valid");
        QTest::newRow("BA BE 3D C2") << QByteArray("\xBA\xBE\x3D\xC2", 4) << true;
        QTest::newRow("byte order swapped") << QByteArray("\xC2\x3D\xBE\xBA", 4) << false;
        QTest::newRow("erased") << QByteArray("\xFF\xFF\xFF\xFF", 4) << false;
    }
    void signatureMustMatchExactly()
    {
        QFETCH(QByteArray, signature);
        QFETCH(bool, valid);
        LinkFixture f;
        auto board = f.plugBoard<InfoDevice>();
        // Overwrites the four signature bytes of the default reply; only the first row's order is
        // valid.
        board->reply.replace(Report::InfoReply::Signature, 4, signature);
        f.link.USBEnumTimerHandler();
        QCOMPARE(f.link.Info.SignatureValid, valid);
    }

    void acceptanceRule_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("byte1");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0x01 whatever byte 1") << 0x01 << 0xC0 << true;
        // Code 0x00 is accepted unless byte 1 is 0xC0.
        QTest::newRow("0x00 from an old boot loader") << 0x00 << 0x01 << true;
        QTest::newRow("0x00 with byte 1 0xC0") << 0x00 << 0xC0 << false;
        QTest::newRow("a real-time report") << 0xA0 << 0x00 << false;
    }
    void acceptanceRule()
    {
        QFETCH(int, code);
        QFETCH(int, byte1);
        QFETCH(bool, accepted);
        LinkFixture f;
        auto board = f.plugBoard<InfoDevice>();
        board->reply = inputReport(static_cast<unsigned char>(code));
        board->reply[1] = static_cast<char>(byte1);
        // Mode 0x42 as a marker: Info.Mode takes it only when the reply is accepted.
        board->reply[Report::InfoReply::Mode] = static_cast<char>(0x42);
        // Two requests are enough to tell: a refused reply means a second one.
        f.link.USBEnumTimerHandler();
        QCOMPARE(f.link.Info.Mode == 0x42, accepted);
        QCOMPARE(f.link.RepliesReceived(Report::Resp::DeviceInfo), accepted ? 1 : 0);
        QCOMPARE(f.log.lines.contains(QStringLiteral("Error while getting Device info")), !accepted);
        // A refused reply counts as no reply, so the link sends four requests, as for a silent
        // board.
        QCOMPARE(board->requestTimes.size(), accepted ? 1 : 4);
    }

    void silentBoardGetsFourRequests()
    {
        LinkFixture f;
        auto board = f.plugBoard<InfoDevice>();
        board->silent = true;
        // Sharing the fixture's clock lets the device time the requests on the link's own time.
        board->clock = f.time;
        QSignalSpy info(&f.link, &ZerodeDRV::newDriverInfoAvailable);
        f.link.USBEnumTimerHandler();
        QCOMPARE(board->requestTimes.size(), 4);
        // Each gap must be at least 650 ms.
        for (int i = 1; i < 4; ++i) // 50 ms settle + 600 ms window between requests
            QVERIFY2(board->requestTimes[i] - board->requestTimes[i - 1] >= 650, "requests too close");
        QVERIFY(f.log.lines.contains(QStringLiteral("Error while getting Device info")));
        // Without a reply no key is set, and the busy flag is released so later transfers are not
        // refused.
        QCOMPARE(f.link.ReportKey, 0u);
        QCOMPARE(f.link.TransferBusy, 0);
        QVERIFY(f.link.RxTimer->isActive());
        QCOMPARE(info.count(), 2); // connected, end of the request
        // Without identification the values and name are not asked for.
        QVERIFY(!f.log.lines.contains(QStringLiteral("Getting Zerode driver values...")));
    }

    void streamOnlyForTheApplication_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("stream");
        QTest::newRow("application") << 0x01 << true;
        QTest::newRow("boot loader") << 0xB0 << false;
    }
    void streamOnlyForTheApplication()
    {
        QFETCH(int, mode);
        QFETCH(bool, stream);
        LinkFixture f;
        auto board = f.plugBoard<InfoDevice>();
        board->reply = serialReply(static_cast<unsigned char>(mode));
        f.link.USBEnumTimerHandler();
        // Mode 0x01 leaves the boot loader flag clear and streams; mode 0xB0 sets it and asks for
        // no stream.
        QCOMPARE(f.link.Info.BootloaderMode, !stream);
        QCOMPARE(f.log.lines.contains(QStringLiteral("Enabling real-time data stream.")), stream);
    }

    void keyScramblesEveryLaterReport()
    {
        LinkFixture f;
        auto board = f.plugBoard<InfoDevice>();
        board->reply = serialReply(0x01);
        board->reply[Report::InfoReply::Serial] = 0x5A; // serial 00..0F alone would give key 0
        f.link.USBEnumTimerHandler();
        // 0x5A lands in the top byte of the first word, 0x5A010203; XOR with the other three words
        // leaves 0x5A000000.
        QCOMPARE(f.link.ReportKey, 0x5A000000u);
        const QList<QByteArray> sent = board->receivedReports();
        // 0x01, then 0x81 0x81 0x88 0x88, 0xC1 0xC1, 0xA0.
        QCOMPARE(sent.size(), 8);
        QCOMPARE(sent.first().at(Report::Out::Command), char(Report::Cmd::DeviceInfo));
        QCOMPARE(sent.first().at(Report::Out::ScrambleByte), char(0));
        // Every report after the first has bits 0x13 of its scramble byte set; on failure the
        // report is printed in hex.
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2((sent[i].at(Report::Out::ScrambleByte) & 0x13) == 0x13, qPrintable(sent[i].toHex()));
        // The log from the info request on, in the order the connect sequence asks.
        QCOMPARE(f.log.lines.mid(f.log.lines.indexOf("Getting Zerode device info...")),
                 QStringList({"Getting Zerode device info...", "Getting Zerode driver values...",
                              "Getting Zerode driver name...", "Enabling real-time data stream."}));
    }

    // A failed read during the identification closes the board, so the
    // enumeration can find it again, instead of leaving an open but dead
    // link; the connect sequence then asks for no stream.
    void failedReadDuringIdentificationDisconnects_data()
    {
        QTest::addColumn<bool>("whileWaiting");
        QTest::newRow("draining before the request") << false;
        QTest::newRow("waiting for the reply") << true;
    }
    void failedReadDuringIdentificationDisconnects()
    {
        QFETCH(bool, whileWaiting);
        LinkFixture f;
        auto board = f.plugBoard<InfoDevice>();
        board->reply = serialReply(0x01);
        board->failReadAfterRequest = whileWaiting;
        // The first read fails, which is the drain before the request; in the other row the read
        // after the request fails.
        if (!whileWaiting)
            board->failNextReads(1);
        f.link.USBEnumTimerHandler();
        // The link closed the board and stopped its receive timer instead of staying connected.
        QVERIFY(!f.link.Connected);
        QVERIFY(!f.link.RxTimer->isActive());
        QCOMPARE(f.link.TransferBusy, 0);
        QVERIFY(f.log.lines.contains(QStringLiteral("Zerode device disconnected!")));
        QVERIFY(!f.log.lines.contains(QStringLiteral("Enabling real-time data stream.")));

        // With the failure cleared, the next tick finds the closed board again and connects fully.
        board->failReadAfterRequest = false;
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        QCOMPARE(f.link.Info.FirmwareUpToDate, true);
        QVERIFY(f.log.lines.contains(QStringLiteral("Enabling real-time data stream.")));
    }

    void requestWhileDisconnected()
    {
        LinkFixture f;
        // With no board plugged, GetDeviceInfo logs its start and returns 0.
        QCOMPARE(f.link.GetDeviceInfo(), 0);
        QCOMPARE(f.log.lines, QStringList("Getting Zerode device info..."));
        QCOMPARE(f.link.TransferBusy, 0); // a later driver-values write is not refused
        // The released busy flag lets the write go ahead and log its start line.
        f.link.WriteDriverValues();
        QCOMPARE(f.log.lines.last(), QStringLiteral("Writing Zerode driver values..."));
    }
};

// QTEST_GUILESS_MAIN: only the link is tested, so no widgets are created.
QTEST_GUILESS_MAIN(TestDeviceInfo)
#include "test_device_info.moc"
