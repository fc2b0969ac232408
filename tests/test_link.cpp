// Connection lifecycle, receive dispatch and the flag commands of the device
// link, against simulated HID devices.
#include "link_fixture.h"

#include "sim_clock.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

/// Counts the reports that arrive while the link does not show a request in
/// flight (the busy mark set, the receive tick stopped).
class RequestWatcher : public InfoOnlyDevice
{
public:
    using InfoOnlyDevice::InfoOnlyDevice;
    // Stays null until the test sets it after connecting, so reports written while the board is
    // being opened are not counted.
    const ZerodeDRV *link = nullptr;
    // reports counts every report written once link is set; outsideRequest counts those written
    // while TransferBusy is not 111 or the receive timer is running.
    int reports = 0;
    int outsideRequest = 0;

protected:
    // Called for each report the link writes to this device; the check runs before the base class
    // handles the report, and the base class still gets every report, so the device keeps
    // answering as an InfoOnlyDevice.
    void onOutputReport(const QByteArray &report) override
    {
        if (link) {
            ++reports;
            if (link->TransferBusy != 111 || link->RxTimer->isActive())
                ++outsideRequest;
        }
        InfoOnlyDevice::onOutputReport(report);
    }
};

} // namespace

class TestLink : public QObject
{
    Q_OBJECT
private slots:
    // StartUSBTimers starts only the enumeration timer, at 200 ms; the receive timer starts with a
    // connection, as the log line after a connect shows below.
    void startTimersRunsOnlyTheEnumeration()
    {
        LinkFixture f;
        f.link.StartUSBTimers();
        QVERIFY(f.link.EnumTimer->isActive());
        QCOMPARE(f.link.EnumTimer->interval(), 200);
        QVERIFY(!f.link.RxTimer->isActive());
    }

    // The handlers are called directly throughout, so each test decides when a tick happens; an
    // empty bus gives five silent ticks and no DeviceFound.
    void nothingLoggedWithoutABoard()
    {
        LinkFixture f;
        for (int i = 0; i < 5; ++i)
            f.link.USBEnumTimerHandler();
        QVERIFY(f.log.lines.isEmpty());
        QVERIFY(!f.link.DeviceFound);
    }

    // Each row changes one field of an otherwise matching identity; a mismatch in manufacturer,
    // vendor or product alone keeps the device from being logged or connected.
    void foreignDevicesIgnored_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        QTest::newRow("other manufacturer") << "Dovido Ltd" << int(ZerodeUsb::VendorId) << int(ZerodeUsb::ProductId);
        QTest::newRow("other vendor") << "Dovido" << 0x1234 << int(ZerodeUsb::ProductId);
        QTest::newRow("other product") << "Dovido" << int(ZerodeUsb::VendorId) << 0x6061;
    }
    void foreignDevicesIgnored()
    {
        QFETCH(QString, manufacturer);
        QFETCH(int, vendorId);
        QFETCH(int, productId);
        LinkFixture f;
        SimUsbIdentity id = zerodeIdentity(QStringLiteral("X1"), "/dev/hidraw3");
        id.manufacturer = manufacturer;
        id.vendorId = static_cast<quint16>(vendorId);
        id.productId = static_cast<quint16>(productId);
        f.backend.addDevice(std::make_shared<InfoOnlyDevice>(id));
        f.link.USBEnumTimerHandler();
        QVERIFY(f.log.lines.isEmpty());
        QVERIFY(!f.link.Connected);
    }

    // Every matching board is logged on the tick that finds it, but only the first one listed is
    // opened; the sixth line shows the receive tick starting after the connect.
    void twoBoardsBothLoggedFirstOpened()
    {
        LinkFixture f;
        auto first = f.plugBoard(QStringLiteral("AAA"), "/dev/hidraw1");
        auto second = f.plugBoard(QStringLiteral("BBB"), "/dev/hidraw2");
        f.link.USBEnumTimerHandler();
        QCOMPARE(f.log.lines.mid(0, 5),
                 QStringList({"Zerode60 device found. Serial: AAA", "Zerode60 device found. Serial: BBB",
                              "Trying to connect...", "Connecting to: Zerode60 Serial: AAA...",
                              "Connected to: Zerode60 Serial: AAA"}));
        QCOMPARE(f.log.lines.at(5), QStringLiteral("RX timer started."));
        QVERIFY(f.link.Connected);
        QVERIFY(first->isOpen());
        QVERIFY(!second->isOpen());

        // While connected, neither board is logged again nor opened.
        f.log.lines.clear();
        // Five more ticks, a second's worth at 200 ms, must not repeat the found lines or open the
        // second board.
        for (int i = 0; i < 5; ++i)
            f.link.USBEnumTimerHandler();
        QVERIFY(f.log.lines.isEmpty());
        QVERIFY(!second->isOpen());
        QCOMPARE(f.link.SerialNumber, QStringLiteral("AAA"));
    }

    // FindBoards lists the boards without touching them; SerialFilter makes
    // the tick take the named one, even when another is listed first.
    void findBoardsAndSerialFilter()
    {
        LinkFixture f;
        SimUsbIdentity foreign = zerodeIdentity(QStringLiteral("X1"), "/dev/hidraw0");
        foreign.manufacturer = QStringLiteral("Other");
        f.backend.addDevice(std::make_shared<InfoOnlyDevice>(foreign));
        auto first = f.plugBoard(QStringLiteral("AAA"), "/dev/hidraw1");
        auto second = f.plugBoard(QStringLiteral("BBB"), "/dev/hidraw2");
        f.link.SerialFilter = QStringLiteral("BBB");
        // Three devices are on the bus, but the foreign one is left out, so two boards come back
        // in bus order.
        const HidDeviceList boards = f.link.FindBoards();
        QCOMPARE(int(boards.size()), 2);
        QCOMPARE(boards.at(0).serialNumber, QStringLiteral("AAA"));
        QCOMPARE(boards.at(1).path, std::string("/dev/hidraw2"));
        QVERIFY(f.log.lines.isEmpty());
        QVERIFY(!first->isOpen() && !second->isOpen());

        // With SerialFilter set, the tick logs and opens BBB even though AAA is listed before it.
        f.link.USBEnumTimerHandler();
        QCOMPARE(f.log.lines.mid(0, 2), QStringList({"Zerode60 device found. Serial: BBB", "Trying to connect..."}));
        QVERIFY(second->isOpen());
        QVERIFY(!first->isOpen());
        // The board in use is not listed any more; the other one still is.
        const HidDeviceList left = f.link.FindBoards();
        QCOMPARE(int(left.size()), 1);
        QCOMPARE(left.at(0).serialNumber, QStringLiteral("AAA"));
    }

    // The board list: one entry per board, the one in use included (the bus
    // lists it too), in serial order; names stay known while another board is
    // in use; the chosen board stays listed while it is gone; and every change,
    // but only a change, is announced.
    void boardListFollowsTheBus()
    {
        LinkFixture f;
        auto second = f.plugBoard(QStringLiteral("BBB"), "/dev/hidraw1");
        auto first = f.plugBoard(QStringLiteral("AAA"), "/dev/hidraw2");
        QSignalSpy changed(&f.link, &ZerodeDRV::boardsChanged);
        // Renders each entry as its serial followed by its flags, for example "BBB Left in use",
        // so a whole list can be compared at once.
        const auto listed = [&f] {
            QStringList entries;
            for (const ListedBoard &b : f.link.Boards()) {
                QString e = b.Serial;
                if (!b.Name.isEmpty())
                    e += " " + b.Name;
                if (b.InUse)
                    e += " in use";
                if (b.Chosen)
                    e += " chosen";
                if (b.State == ListedBoard::Presence::Unopenable)
                    e += " unopenable";
                if (b.State == ListedBoard::Presence::Missing)
                    e += " missing";
                entries << e;
            }
            return entries;
        };

        // BBB was plugged first, so the bus lists it first and the tick takes it, while Boards()
        // puts AAA first by serial.
        f.link.USBEnumTimerHandler(); // takes BBB, listed first
        QCOMPARE(listed(), QStringList({"AAA", "BBB in use"}));
        QCOMPARE(changed.count(), 1);
        // Writes the name Left into the name field, which starts at byte 16 of the reply, and lets
        // one receive tick dispatch it.
        QByteArray name = inputReport(Report::Resp::DriverName);
        name.replace(16, 4, "Left");
        second->queueInputReport(name);
        f.link.USBRXTimerHandler();
        QCOMPARE(listed(), QStringList({"AAA", "BBB Left in use"}));
        QCOMPARE(changed.count(), 2);
        // Ticks that change nothing must not emit boardsChanged, so the count stays at 2.
        for (int i = 0; i < 3; ++i)
            f.link.USBEnumTimerHandler();
        QCOMPARE(changed.count(), 2);

        auto third = f.plugBoard(QStringLiteral("CCC"), "/dev/hidraw3");
        // CCC fails every open in this test. BBB's received reports are cleared, so the check
        // below shows that switching away sends BBB nothing.
        third->failNextOpens(1000);
        second->clearReceivedReports();
        // Choosing CCC releases BBB before trying CCC, so no board is open and CCC shows as
        // unopenable while it stays chosen.
        f.link.ChooseBoard(QStringLiteral("CCC"));
        QCOMPARE(listed(), QStringList({"AAA", "BBB Left", "CCC chosen unopenable"}));
        QVERIFY(!second->isOpen() && !first->isOpen());
        QVERIFY(second->receivedReports().isEmpty());
        // Once unplugged, the chosen board stays listed as missing; the announcement count goes
        // from 2 to 4 over the choice and the unplug.
        third->unplug();
        f.link.USBEnumTimerHandler();
        QCOMPARE(listed(), QStringList({"AAA", "BBB Left", "CCC chosen missing"}));
        QCOMPARE(changed.count(), 4);
        // With the choice cleared, the link follows bus order again and takes BBB, as on the first
        // tick.
        f.link.ChooseBoard(QString()); // back to the first board listed
        QCOMPARE(listed(), QStringList({"AAA", "BBB Left in use"}));
        QVERIFY(second->isOpen());
    }

    void boardInUseNeverReconnected()
    {
        LinkFixture f;
        // connectBoard yields a board the link already holds; the ticks must leave it alone, with
        // no log line, no info signal and no report written.
        auto board = f.connectBoard();
        QSignalSpy info(&f.link, &ZerodeDRV::newDriverInfoAvailable);
        for (int i = 0; i < 5; ++i)
            f.link.USBEnumTimerHandler();
        QVERIFY(f.log.lines.isEmpty());
        QCOMPARE(info.count(), 0);
        QVERIFY(board->receivedReports().isEmpty());
        QVERIFY(f.link.Connected);
    }

    void unplugDisconnectsAndReplugReconnects()
    {
        LinkFixture f;
        auto board = f.connectBoard();
        // Nonzero readings and a report key are set so the disconnect can be seen resetting each
        // of them to zero.
        f.link.RT.SupplyVoltage = 24.0;
        f.link.RT.Temperature = 40.0;
        f.link.RT.MotorCurrent = 2.0;
        f.link.ReportKey = 0x1234;
        QVERIFY(f.link.RxTimer->isActive());
        QStringList signalOrder;
        // The disconnect announces the zeroed values, driver information before real-time data.
        connect(&f.link, &ZerodeDRV::newDriverInfoAvailable, this, [&] { signalOrder << "info"; });
        connect(&f.link, &ZerodeDRV::newRTDataAvailable, this, [&] { signalOrder << "real time"; });

        board->unplug();
        // The read fails on the unplugged board, and the receive tick itself disconnects, logs the
        // three lines and stops its timer.
        f.link.USBRXTimerHandler();
        QCOMPARE(f.log.lines, QStringList({"HID read count < 0. Disconnecting device.", "Disconnecting device...",
                                           "Zerode device disconnected!"}));
        QVERIFY(!f.link.Connected);
        QVERIFY(!f.link.RxTimer->isActive());
        QCOMPARE(f.link.RT.SupplyVoltage, 0.0);
        QCOMPARE(f.link.RT.Temperature, 0.0);
        QCOMPARE(f.link.RT.MotorCurrent, 0.0);
        QCOMPARE(f.link.ReportKey, 0u);
        QCOMPARE(signalOrder, QStringList({"info", "real time"}));

        // Replugging the same board object makes it visible to the next enumeration tick.
        board->plug();
        f.link.USBEnumTimerHandler(); // the next tick finds it again
        QVERIFY(f.link.Connected);
        QVERIFY(board->isOpen());
        // The first report after a reconnect is the unscrambled identification.
        QCOMPARE(board->receivedReports().first().at(Report::Out::Command), char(Report::Cmd::DeviceInfo));
        QCOMPARE(board->receivedReports().first().at(Report::Out::ScrambleByte), char(0));
    }

    void replugFoundByTheRunningTimer()
    {
        LinkFixture f;
        // Real timers here: QTRY_VERIFY_WITH_TIMEOUT spins the event loop for up to 2000 ms, which
        // leaves room for several 200 ms enumeration ticks.
        f.link.StartUSBTimers();
        f.plugBoard();
        QTRY_VERIFY_WITH_TIMEOUT(f.link.Connected, 2000);
        QVERIFY(f.link.RxTimer->isActive());
    }

    void openFailureStaysSearching()
    {
        LinkFixture f;
        auto board = f.plugBoard();
        // Five opens fail: the first tick uses one and the four ticks below use the rest, so the
        // open on the sixth tick succeeds.
        board->failNextOpens(5);
        f.link.USBEnumTimerHandler();
        QVERIFY(!f.link.Connected);
        QVERIFY(!f.link.RxTimer->isActive());
        const QStringList firstTry = {"Zerode60 device found. Serial: ZD0001", "Trying to connect...",
                                      "Connecting to: Zerode60 Serial: ZD0001...",
                                      "Could not open Zerode60 Serial: ZD0001. Will retry."};
        // A failed open logs the found line and the attempt once, then stays quiet on retries.
        QCOMPARE(f.log.lines, firstTry);
        // Every tick tries again, without filling the log five times a second.
        for (int i = 0; i < 4; ++i)
            f.link.USBEnumTimerHandler();
        QCOMPARE(f.log.lines, firstTry);
        QVERIFY(!f.link.Connected);
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        QCOMPARE(f.log.lines.at(4), QStringLiteral("Connected to: Zerode60 Serial: ZD0001"));

        // Once it has been opened, a later failure is reported again.
        board->unplug();
        // The failed read disconnects. After the replug, a single failed open must produce the
        // same four lines again, found line included, since the board was gone in between.
        f.link.USBRXTimerHandler();
        board->plug();
        board->failNextOpens(1);
        f.log.lines.clear();
        f.link.USBEnumTimerHandler();
        QCOMPARE(f.log.lines, firstTry);
    }

    // A board that cannot be opened (no access rights) must not hide the one
    // listed after it, and neither is announced again on every tick.
    void unopenableFirstBoardTheNextIsTried()
    {
        LinkFixture f;
        auto first = f.plugBoard(QStringLiteral("AAA"), "/dev/hidraw1");
        auto second = f.plugBoard(QStringLiteral("BBB"), "/dev/hidraw2");
        // AAA fails on every open here. BBB fails three times, on the first tick and the two ticks
        // below, so the fourth tick opens it.
        first->failNextOpens(1000);
        second->failNextOpens(3);
        const QStringList firstTick = {"Zerode60 device found. Serial: AAA",
                                       "Zerode60 device found. Serial: BBB",
                                       "Trying to connect...",
                                       "Connecting to: Zerode60 Serial: AAA...",
                                       "Could not open Zerode60 Serial: AAA. Will retry.",
                                       "Connecting to: Zerode60 Serial: BBB...",
                                       "Could not open Zerode60 Serial: BBB. Will retry."};
        // One tick tries both boards in bus order and logs each failure once.
        f.link.USBEnumTimerHandler();
        QCOMPARE(f.log.lines, firstTick);
        // Both are retried quietly.
        for (int i = 0; i < 2; ++i)
            f.link.USBEnumTimerHandler();
        QCOMPARE(f.log.lines, firstTick);
        QVERIFY(!f.link.Connected);
        // The second board can be opened now.
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        QVERIFY(second->isOpen());
        QVERIFY(!first->isOpen());
        QCOMPARE(f.link.SerialNumber, QStringLiteral("BBB"));
        // The connect line comes right after the first tick's seven lines.
        QCOMPARE(f.log.lines.at(firstTick.size()), QStringLiteral("Connected to: Zerode60 Serial: BBB"));
        f.log.lines.clear();
        // Once connected, neither the failing AAA nor the open BBB adds any line.
        for (int i = 0; i < 5; ++i)
            f.link.USBEnumTimerHandler();
        QVERIFY(f.log.lines.isEmpty());
    }

    // A disconnect after a failed write, with the board still attached,
    // closes the handle, so that the board can be opened again.
    void failedWriteClosesTheHandle()
    {
        LinkFixture f;
        auto board = f.connectBoard();
        QVERIFY(board->isOpen());
        // The next write fails, so SetHome returns 0 and the link disconnects while the board
        // stays plugged; its handle must still be closed.
        board->failNextWrites(1);
        QCOMPARE(f.link.SetHome(), 0);
        QVERIFY(!f.link.Connected);
        QVERIFY(board->isPlugged());
        QVERIFY(!board->isOpen());
    }

    // A link that goes away while the application lives closes the board
    // it holds, so that its handle is not lost.
    void linkDestroyedWhileConnectedClosesTheBoard()
    {
        // Built without LinkFixture so the link can be destroyed in an inner scope while the
        // backend and the board outlive it.
        SimHidBackend backend;
        auto board = std::make_shared<InfoOnlyDevice>(zerodeIdentity(QStringLiteral("ZD0001"), "/dev/hidraw0"));
        backend.addDevice(board);
        {
            ZerodeDRV link(&backend);
            link.USBEnumTimerHandler();
            QVERIFY(link.Connected);
            QVERIFY(board->isOpen());
            // Cleared before the scope ends, so any report written during destruction would show
            // below.
            board->clearReceivedReports();
        }
        QVERIFY(!board->isOpen());
        QVERIFY(board->receivedReports().isEmpty()); // nothing sent on the way out
    }

    void enumerationErrorIsReported()
    {
        LinkFixture f;
        // One enumeration throws. The error is shown once in a prompt and once in the log, and the
        // next tick enumerates normally and connects.
        f.backend.throwOnNextEnumerate();
        f.link.USBEnumTimerHandler();
        QCOMPARE(f.prompt.shown.size(), 1);
        QCOMPARE(f.prompt.shown.first().title, QStringLiteral("Error enumerating devices"));
        QCOMPARE(f.log.lines, QStringList("Unexpected error occured while enumerating HID devices."));
        f.plugBoard();
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
    }

    void readOkLineDependsOnTheCode_data()
    {
        // Codes 0x90, 0xA0, 0xB0 and 0xB1 are read without the OK line; every other code listed,
        // the unknown one included, logs it.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("logged");
        QTest::newRow("0x90 speed") << 0x90 << false;
        QTest::newRow("0xA0 real time") << 0xA0 << false;
        QTest::newRow("0xB0 PWM") << 0xB0 << false;
        QTest::newRow("0xB1 trajectory") << 0xB1 << false;
        QTest::newRow("0x01 info") << 0x01 << true;
        QTest::newRow("0x81 values") << 0x81 << true;
        QTest::newRow("0x87 other settings") << 0x87 << true;
        QTest::newRow("0xC0 name") << 0xC0 << true;
        QTest::newRow("0x55 unknown") << 0x55 << true;
    }
    void readOkLineDependsOnTheCode()
    {
        QFETCH(int, code);
        QFETCH(bool, logged);
        LinkFixture f;
        auto board = f.connectBoard();
        // TransferBusy is set by hand so the test can see a read, logged or not, reset it to 0.
        f.link.TransferBusy = 111;
        board->queueInputReport(inputReport(static_cast<unsigned char>(code)));
        f.link.USBRXTimerHandler();
        QCOMPARE(f.log.lines.contains(QStringLiteral("Device HID read OK (64 bytes).")), logged);
        QCOMPARE(f.link.TransferBusy, 0);
    }

    void shortOrMissingReportsAreIgnored()
    {
        LinkFixture f;
        auto board = f.connectBoard();
        QSignalSpy values(&f.link, &ZerodeDRV::newDriverValuesAvailable);
        // A name reply cut to 20 bytes: the tick reads it but ignores it, logs nothing and emits
        // no values, yet still clears TransferBusy and keeps the link.
        board->queueInputReport(inputReport(Report::Resp::DriverName).left(20));
        f.link.TransferBusy = 111;
        f.link.USBRXTimerHandler(); // a short report
        f.link.USBRXTimerHandler(); // nothing waiting
        QVERIFY(f.log.lines.isEmpty());
        QCOMPARE(values.count(), 0);
        QCOMPARE(f.link.TransferBusy, 0);
        QVERIFY(f.link.Connected);
    }

    void nameReplySkipsControlBytes_data()
    {
        QTest::addColumn<QByteArray>("field"); // bytes 16.. of the reply
        QTest::addColumn<QString>("name");
        QTest::newRow("control byte inside") << QByteArray("KL\x05M", 4) << "KLM";
        // Every byte from 32 up is kept, the space included.
        QTest::newRow("space kept, 0x1F skipped") << QByteArray("A\x1F B", 4) << "A B";
    }
    // Trace: in the first row, the field K, L, 0x05, M loses the 0x05 byte and gives KLM; in the
    // second, A, 0x1F, space, B loses only 0x1F and gives "A B".
    void nameReplySkipsControlBytes()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, name);
        LinkFixture f;
        auto board = f.connectBoard();
        QSignalSpy values(&f.link, &ZerodeDRV::newDriverValuesAvailable);
        QByteArray reply = inputReport(Report::Resp::DriverName);
        reply.replace(16, field.size(), field);
        reply[48] = 'Z'; // beyond the name field
        board->queueInputReport(reply);
        f.link.USBRXTimerHandler();
        // The name reply sets DriverName, logs it and emits newDriverValuesAvailable exactly once.
        QCOMPARE(f.link.DrvSettings.DriverName, name);
        QCOMPARE(f.log.lines.last(), QStringLiteral("Device name: ") + name);
        QCOMPARE(values.count(), 1);
    }

    void failedReadDisconnects()
    {
        LinkFixture f;
        auto board = f.connectBoard();
        board->failNextReads(1);
        f.link.USBRXTimerHandler();
        QVERIFY(!f.link.Connected);
        QCOMPARE(f.log.lines.first(), QStringLiteral("HID read count < 0. Disconnecting device."));
        // A later tick with the link closed stops the timer and says so.
        f.log.lines.clear();
        // The timer is restarted by hand with the link already closed, the state a later tick
        // would find; the handler then stops it.
        f.link.RxTimer->start(10);
        f.link.USBRXTimerHandler();
        QVERIFY(!f.link.RxTimer->isActive());
        QCOMPARE(f.log.lines,
                 QStringList("Device disconection detected within RX handler. RX timer stopped."));
    }

    void commands_data()
    {
        QTest::addColumn<LinkCommand>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("loggedAfterSend");
        // LinkCommand wraps a call on the link that returns an int, and EnableRTStream returns
        // nothing, so its lambda returns 0. The expected code, log line and loggedAfterSend flag
        // go to verifyCommand together with the call.
        QTest::newRow("enable stream") << LinkCommand([](ZerodeDRV &l) { l.EnableRTStream(); return 0; }) << 0xA0
                                       << "Enabling real-time data stream." << false;
        QTest::newRow("enable driver") << LinkCommand([](ZerodeDRV &l) { return l.EnableDriver(); }) << 0xA1
                                       << "Enabling driver (out of Sleep)." << false;
        QTest::newRow("disable driver") << LinkCommand([](ZerodeDRV &l) { return l.DisableDriver(); }) << 0xA1
                                        << "Stopping driver (Sleep)." << false;
        QTest::newRow("stop trajectory") << LinkCommand([](ZerodeDRV &l) { return l.StopTrajectory(); }) << 0xB2
                                         << "Stop trajectory..." << true;
        QTest::newRow("set home") << LinkCommand([](ZerodeDRV &l) { return l.SetHome(); }) << 0xB3 << "Settign home..."
                                  << true;
    }
    void commands()
    {
        QFETCH(LinkCommand, command);
        QFETCH(int, code);
        QFETCH(QString, line);
        QFETCH(bool, loggedAfterSend);
        verifyCommand(command, code, line, loggedAfterSend);
    }

    void pollOnceReadsOneReportAndCountsItsCode()
    {
        LinkFixture f;
        auto clock = std::make_shared<ManualSimClock>();
        ManualLinkClock linkClock(clock); // the connect's waits cost no real time
        f.link.Clock = &linkClock;
        auto board = f.connectBoard();
        // Three full reports, two with the real-time code and one with the unknown code 0x55, then
        // a short name reply, all queued before polling.
        for (unsigned char code : {Report::Resp::RTData, static_cast<unsigned char>(0x55), Report::Resp::RTData})
            board->queueInputReport(inputReport(code));
        board->queueInputReport(inputReport(Report::Resp::DriverName).left(20));
        QSignalSpy rt(&f.link, &ZerodeDRV::newRTDataAvailable);
        // pollOnce reads at most one report per call and returns its length: Report::InSize for a
        // full one, 20 for the short one and 0 once the queue is empty.
        QCOMPARE(f.link.pollOnce(), Report::InSize);
        // Only the first report has been dispatched so far, hence one real-time signal.
        QCOMPARE(rt.count(), 1);
        QCOMPARE(f.link.pollOnce(), Report::InSize);
        QCOMPARE(f.link.pollOnce(), Report::InSize);
        QCOMPARE(f.link.pollOnce(), 20); // read, not dispatched
        QCOMPARE(f.link.pollOnce(), 0);
        QCOMPARE(rt.count(), 2);
        // RepliesReceived counts dispatched reports by response code: two real-time and one 0x55,
        // but none for the short name reply, which was read but not dispatched.
        QCOMPARE(f.link.RepliesReceived(Report::Resp::RTData), 2);
        QCOMPARE(f.link.RepliesReceived(0x55), 1);
        QCOMPARE(f.link.RepliesReceived(Report::Resp::DriverName), 0);

        board->failNextReads(1);
        // A failed read returns a negative count and disconnects; with no board open, the next
        // call also returns a negative count without logging.
        QVERIFY(f.link.pollOnce() < 0);
        QVERIFY(!f.link.Connected);
        f.log.lines.clear();
        QVERIFY(f.link.pollOnce() < 0); // no board open: nothing read, nothing logged
        QVERIFY(f.log.lines.isEmpty());
    }

    void waitForReply_data()
    {
        QTest::addColumn<QByteArray>("waiting"); // response codes of the reports waiting, in order
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<int>("reply");
        // In the first row the third code, 0xC0, is the name reply the predicate accepts; 0xA0 and
        // 0x55 before it are read and dropped, and 0x81 after it stays queued.
        QTest::newRow("answered after others") << QByteArray("\xA0\x55\xC0\x81", 4) << false
                                               << int(ZerodeDRV::Reply::Answered);
        QTest::newRow("silent") << QByteArray("\xA0\x55", 2) << false << int(ZerodeDRV::Reply::Silent);
        QTest::newRow("link lost") << QByteArray() << true << int(ZerodeDRV::Reply::LinkLost);
    }
    void waitForReply()
    {
        QFETCH(QByteArray, waiting);
        QFETCH(bool, readFails);
        QFETCH(int, reply);
        LinkFixture f;
        auto clock = std::make_shared<ManualSimClock>();
        ManualLinkClock linkClock(clock, 1000);
        f.link.Clock = &linkClock;
        auto board = f.connectBoard();
        for (char code : waiting)
            board->queueInputReport(inputReport(static_cast<unsigned char>(code)));
        if (readFails)
            board->failNextReads(1);
        QSignalSpy rt(&f.link, &ZerodeDRV::newRTDataAvailable);
        // Simulated time is measured from here in microseconds, while the timeout of 300 is in
        // milliseconds, hence the factor 1000 below.
        const qint64 start = clock->nowUs();

        // The predicate accepts only a name reply; the three rows end the wait in each of its
        // three ways: accepted, timed out, or stopped by a failed read.
        const ZerodeDRV::Reply result = f.link.waitForReply(
            [](const unsigned char *report) { return report[Report::In::ResponseCode] == Report::Resp::DriverName; },
            300);

        QCOMPARE(int(result), reply);
        switch (result) {
        case ZerodeDRV::Reply::Answered:
            // The accepted report is left in InReport.
            QCOMPARE(f.link.InReport[Report::In::ResponseCode], Report::Resp::DriverName);
            QCOMPARE(board->queuedInputReports(), 1); // the report after the reply stays waiting
            QVERIFY(clock->nowUs() - start < 300 * 1000);
            break;
        case ZerodeDRV::Reply::Silent:
            // Silent comes only after the full 300 ms of simulated time, with the link still
            // connected.
            QVERIFY(clock->nowUs() - start >= 300 * 1000);
            QVERIFY(f.link.Connected);
            break;
        case ZerodeDRV::Reply::LinkLost:
            QVERIFY(!f.link.Connected);
            return; // the disconnect announces its zeroed values
        }
        // What was read while waiting is dropped, not dispatched.
        QCOMPARE(rt.count(), 0);
        QCOMPARE(f.link.RepliesReceived(Report::Resp::RTData), 0);
    }

    void blockingRequests_data()
    {
        QTest::addColumn<LinkCommand>("request");
        QTest::addColumn<bool>("updates");
        // The same request appears twice, without and with a prompt answered yes, which decides
        // whether an update starts.
        const LinkCommand info = [](ZerodeDRV &l) { return l.GetDeviceInfo(); };
        QTest::newRow("device information") << info << false;
        // The update (accepted) runs within the request, which keeps the tick stopped until its end.
        QTest::newRow("device information with an update") << info << true;
        QTest::newRow("driver values read") << LinkCommand([](ZerodeDRV &l) { l.ReadDriverValues(); return 0; }) << false;
        QTest::newRow("name read") << LinkCommand([](ZerodeDRV &l) { l.ReadDriverName(); return 0; }) << false;
        QTest::newRow("driver values write") << LinkCommand([](ZerodeDRV &l) { return int(l.WriteDriverValues()); })
                                             << false;
        QTest::newRow("firmware update") << LinkCommand([](ZerodeDRV &l) { return int(l.FullFirmwareUpdate()); })
                                         << true;
    }
    void blockingRequests()
    {
        QFETCH(LinkCommand, request);
        QFETCH(bool, updates);
        LinkFixture f;
        auto clock = std::make_shared<ManualSimClock>();
        ManualLinkClock linkClock(clock, 5000); // the silent signature reads cost few polls
        f.link.Clock = &linkClock;
        auto board = f.plugBoard<RequestWatcher>(); // in its boot loader, with no valid application
        f.link.USBEnumTimerHandler();
        // Set only after the connect, so the watcher counts just the reports of the requests.
        board->link = &f.link;
        // Once with the receive tick running, once with it stopped (as an
        // error in the tick leaves it): the request ends with it running.
        for (bool running : {true, false}) {
            // An answer is queued for each of the two runs.
            if (updates)
                f.prompt.answerNext(true); // to the update the device information offers
            if (!running)
                f.link.RxTimer->stop();
            board->reports = 0;
            // Every report the request writes must go out with TransferBusy at 111 and the receive
            // tick stopped; afterwards the tick runs again and TransferBusy is back at 0.
            request(f.link);
            QVERIFY(board->reports > 0);
            QCOMPARE(board->outsideRequest, 0);
            QVERIFY(f.link.RxTimer->isActive());
            QCOMPARE(f.link.TransferBusy, 0);
        }
        // The update's log line appears only in the rows that accept or run an update.
        QCOMPARE(f.log.lines.contains(QStringLiteral("Starting full update...")), updates);
    }

    void driverEnableFlag()
    {
        LinkFixture f;
        auto board = f.connectBoard();
        f.link.EnableDriver();
        f.link.DisableDriver();
        // The enable flag sits at Report::EnableCmd::Enable: it is 1 after EnableDriver and 0
        // after DisableDriver.
        QCOMPARE(board->receivedReports().at(0).at(Report::EnableCmd::Enable), char(1));
        QCOMPARE(board->receivedReports().at(1).at(Report::EnableCmd::Enable), char(0));
        // Byte 21 stays 0 for a following command that does not write it.
        f.link.SetHome();
        QCOMPARE(board->receivedReports().at(2).at(Report::EnableCmd::Enable), char(0));
        // The link's own OutReport also still holds 0 at that byte after SetHome.
        QCOMPARE(f.link.OutReport[Report::EnableCmd::Enable], 0);
    }
};

// No widget is involved here, so QTEST_GUILESS_MAIN runs the tests with only a core application.
QTEST_GUILESS_MAIN(TestLink)
#include "test_link.moc"
