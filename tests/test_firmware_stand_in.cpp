// The stand-in firmware image and real boards: on a bus that counts as the
// platform's, the window's firmware check and "Full update" never erase,
// program or mark the board while the link carries the stand-in; simulated
// boards, the opt-in for test rigs and a real image still update.
#include "sim_firmware.h"
#include "update_window.h"

#include <QPushButton>

using namespace FirmwareTest;

namespace {

const QString Refusal = QStringLiteral("This build carries no firmware image for the board: firmware update skipped.");
const QString OptInLine =
    QStringLiteral("Flashing this build's stand-in firmware image, as ZERODE60_ALLOW_STAND_IN_FIRMWARE=1 allows.");
const char *const OptIn = "ZERODE60_ALLOW_STAND_IN_FIRMWARE";

} // namespace

class TestFirmwareStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(StandInImage::is(CarriedFirmware::Image)); }
    void cleanup() { qunsetenv(OptIn); }

    void standInNeverGoesIntoARealBoard_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("bootLoader");
        QTest::addColumn<bool>("pending");
        QTest::newRow("outdated application") << OldLow << true << false << false;
        QTest::newRow("boot loader, application invalid") << 0x09 << false << true << false;
        QTest::newRow("boot loader, outdated") << OldLow << true << true << false;
        QTest::newRow("boot loader, outdated, restarted for its update") << OldLow << true << true << true;
    }
    void standInNeverGoesIntoARealBoard()
    {
        QFETCH(int, low);
        QFETCH(bool, valid);
        QFETCH(bool, bootLoader);
        QFETCH(bool, pending);
        UpdateWindow w;
        w.backend.presentAsRealBoards(true);
        w.prepare(low, valid, bootLoader);
        const QByteArray flash = w.board->flash();
        if (pending)
            ZerodeDrv.PendingUpdateSerial = w.board->serialText();
        w.prompt.answerNext(true); // a question would be answered OK

        QVERIFY(w.connect());
        QVERIFY(w.prompt.shown.isEmpty());
        QCOMPARE(w.logLines().count(Refusal), 1);
        // The versions are read and shown all the same.
        QVERIFY(w.widget<QPlainTextEdit>("pteFWLog")->toPlainText().contains(QString::asprintf("AP: 0x01%02X", low)));
        QCOMPARE(ZerodeDrv.Info.BootloaderMode, bootLoader);

        auto *fullUpdate = w.widget<QPushButton>("btnFullUpdate");
        QCOMPARE(fullUpdate->isEnabled(), bootLoader);
        if (bootLoader) {
            fullUpdate->click();
            QCOMPARE(w.logLines().last(), Refusal);
            QVERIFY(!w.logLines().contains(QStringLiteral("Starting full update...")));
        }
        QVERIFY(w.flashCommands().isEmpty()); // not even the restart into the boot loader
        QCOMPARE(w.board->flash(), flash);
        QCOMPARE(w.board->applicationValid(), valid);
    }

    // Each erase, program and mark command refuses by itself, whoever calls it.
    void flashCommandsRefuseTheStandInOneByOne()
    {
        QVERIFY(platformHidBackend().reachesRealBoards());
        UpdateWindow w;
        w.backend.presentAsRealBoards(true);
        w.prepare(OldLow, true, true);
        QVERIFY(w.connect());
        w.board->clearCommands();
        QCOMPARE(ZerodeDrv.EraseSector(7), 0);
        QCOMPARE(ZerodeDrv.WriteFlashBlock(FlashMap::ApplicationStart), 0);
        QCOMPARE(ZerodeDrv.WriteSignature(), 0);
        QVERIFY(w.board->commands().isEmpty());
        QVERIFY(ZerodeDrv.Connected);
    }

    // The stand-in still goes into simulated boards, and into a board on the
    // platform's bus when the environment opts in with exactly "1".
    void standInGoesIntoSimulatedAndOptedInBoards_data()
    {
        QTest::addColumn<bool>("realBus");
        QTest::addColumn<QByteArray>("optIn");
        QTest::addColumn<bool>("updated");
        QTest::newRow("simulated board") << false << QByteArray() << true;
        QTest::newRow("real board, opted in") << true << QByteArray("1") << true;
        QTest::newRow("real board, opt-in 0") << true << QByteArray("0") << false;
        QTest::newRow("real board, opt-in yes") << true << QByteArray("yes") << false;
    }
    void standInGoesIntoSimulatedAndOptedInBoards()
    {
        QFETCH(bool, realBus);
        QFETCH(QByteArray, optIn);
        QFETCH(bool, updated);
        if (!optIn.isEmpty())
            qputenv(OptIn, optIn);
        UpdateWindow w;
        w.backend.presentAsRealBoards(realBus);
        w.prepare(OldLow, true, true);
        w.prompt.answerNext(true);
        QCOMPARE(w.connect(), !updated); // an updated board restarts

        const QStringList lines = w.logLines();
        QCOMPARE(w.prompt.shown.size(), updated ? 1 : 0);
        QCOMPARE(lines.contains(Refusal), !updated);
        QCOMPARE(w.board->applicationValid(), true);
        QCOMPARE(w.flashHoldsCarriedApplication(), updated);
        QCOMPARE(w.board->commandsWithCode(Report::Cmd::WriteFlashBlock).size(), updated ? 768 : 0);
        QCOMPARE(w.board->commandsWithCode(Report::Cmd::EraseSector).size(), updated ? 6 : 0);
        // Said once, right before a stand-in goes into a board that may be real.
        const int start = lines.indexOf(QStringLiteral("Starting full update..."));
        QCOMPARE(lines.count(OptInLine), realBus && updated ? 1 : 0);
        if (realBus && updated) {
            QVERIFY(start > 0);
            QCOMPARE(lines.at(start - 1), OptInLine);
        }
    }

    // A real image goes into a real board, and the version it is compared
    // with is the one in that image's header.
    void realImageGoesIntoARealBoard()
    {
        UpdateWindow w;
        w.backend.presentAsRealBoards(true);
        w.carry(SimFirmware::flashImage(0x01, 0x0A));
        w.prepare(0x09, true, true); // 0x0109, the stand-in's version
        w.prompt.answerNext(true);
        w.connect(); // updated and restarted
        QVERIFY(!ZerodeDrv.Info.FirmwareUpToDate);
        QCOMPARE(w.prompt.shown.size(), 1);
        QCOMPARE(w.prompt.shown.first().text,
                 QStringLiteral("Device firmware mismatch detected. Device FW version: 0x0109, update version: "
                                "0x010A. Click OK to update FW."));
        QVERIFY(!w.logLines().contains(Refusal));
        QVERIFY(w.logLines().contains(Marked));
        QVERIFY(w.flashHoldsCarriedApplication());

        QVERIFY(w.reconnectAfter(RestartMs));
        QVERIFY(!ZerodeDrv.Info.BootloaderMode);
        QCOMPARE(ZerodeDrv.Info.APVersionLow, 0x0A);
        QVERIFY(ZerodeDrv.Info.FirmwareUpToDate);
        QCOMPARE(w.prompt.shown.size(), 1);
    }
};

QTEST_MAIN(TestFirmwareStandIn)
#include "test_firmware_stand_in.moc"
