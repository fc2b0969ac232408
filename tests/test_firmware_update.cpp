// The firmware check and the full update, end to end: the window on the
// program's link with a simulated board whose boot loader erases, programs,
// signs and marks its flash. The faults are in test_firmware_faults.cpp.
#include "flash_signature.h"
#include "update_window.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <vector>

using namespace FirmwareTest;

class TestFirmwareUpdate : public QObject
{
    Q_OBJECT
private slots:
    // Three fill patterns, each with the one signature expected of every sector from 2 to 7.
    void calculateCrcCheckValues_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::addColumn<uint>("signature");
        QTest::newRow("zero") << 0 << 0x00000000u;
        QTest::newRow("0xFF") << 1 << 0xA0000280u;
        QTest::newRow("i mod 256") << 2 << 0xD2D2D78Fu;
    }
    void calculateCrcCheckValues()
    {
        QFETCH(int, pattern);
        QFETCH(uint, signature);
        std::vector<unsigned char> flash(FlashMap::Size);
        // Pattern 2 restarts its count at each sector boundary, so every sector holds the same
        // bytes and must give the same signature, as the uniform zero and 0xFF fills do.
        for (int i = 0; i < FlashMap::Size; ++i)
            flash[i] = pattern == 0   ? 0
                       : pattern == 1 ? 0xFF
                                      : static_cast<unsigned char>(i % FlashMap::SectorSize % 256);
        // Sectors 2 to 7, the same six the update erases and reads the signatures of in the tests
        // below.
        for (int sector = 2; sector <= 7; ++sector)
            QCOMPARE(ZerodeDRV::CalculateCRC(sector, flash.data()), signature);
        // The one signature the simulated boot loader computes as well.
        QCOMPARE(ZerodeDRV::CalculateCRC(3, flash.data()), uint(flashSectorSignature(flash.data(), 3)));
    }

    // The carried image has a version header, and no application sector signs like a sector filled
    // with the erased byte, so each of the six holds data.
    void carriedImageHasAHeaderAndAnApplication()
    {
        QVERIFY(CarriedFirmware::version().present);
        const std::vector<unsigned char> erased(FlashMap::SectorSize, FlashMap::ErasedByte);
        for (int sector = 2; sector <= 7; ++sector)
            QVERIFY(ZerodeDRV::CalculateCRC(sector, CarriedFirmware::Image) != flashSignatureOf(erased.data()));
    }

    // Columns: application version low byte, whether the application is marked valid, whether the
    // board sits in its boot loader, the pending update serial, and the question expected; an
    // empty title means no question.
    void questionsAnsweredCancelLeaveTheBoardUntouched_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("bootLoader");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The serial of another board, so in these rows the pending update never belongs to the
        // board being connected.
        const QString other = QStringLiteral("0x00000000-0x00000000-0x00000000-0x00000001");
        // Device 0x0108 from OldLow against the carried 0x0109; each row appends its own closing
        // sentence.
        const QString version = QStringLiteral("Device firmware mismatch detected. Device FW version: 0x0108, "
                                               "update version: 0x0109. ");
        // A running application must restart into its boot loader first, so its question offers a
        // restart.
        QTest::newRow("outdated application")
            << OldLow << true << false << other << MismatchTitle
            << version + QStringLiteral("Click OK to restart device and update FW.");
        // An invalid application gets the corruption question, whatever its version.
        QTest::newRow("boot loader, application invalid")
            << 0x09 << false << true << QString() << CorruptionTitle << CorruptionText;
        QTest::newRow("boot loader, outdated, another board pending")
            << OldLow << true << true << other << MismatchTitle << version + QStringLiteral("Click OK to update FW.");
        // Up-to-date boards, running or in their boot loader, get no question at all.
        QTest::newRow("application up to date") << 0x09 << true << false << other << QString() << QString();
        QTest::newRow("boot loader, up to date") << 0x09 << true << true << other << QString() << QString();
    }
    // No answer is scripted, so any question shown is answered Cancel.
    void questionsAnsweredCancelLeaveTheBoardUntouched()
    {
        QFETCH(int, low);
        QFETCH(bool, valid);
        QFETCH(bool, bootLoader);
        QFETCH(QString, pending);
        QFETCH(QString, title);
        QFETCH(QString, text);
        UpdateWindow w;
        w.prepare(low, valid, bootLoader);
        const QByteArray flash = w.board->flash();
        ZerodeDrv.PendingUpdateSerial = pending;
        QVERIFY(w.connect());

        if (title.isEmpty()) {
            QVERIFY(w.prompt.shown.isEmpty());
        } else {
            QCOMPARE(w.prompt.shown.size(), 1);
            QCOMPARE(w.prompt.shown.first().kind, ScriptedPrompt::Kind::Question);
            QCOMPARE(w.prompt.shown.first().title, title);
            QCOMPARE(w.prompt.shown.first().text, text);
            QVERIFY(w.logLines().contains(text)); // logged once the box closed
        }
        // Cancel changes nothing: no flash command, the same flash bytes, the same valid mark, the
        // same pending serial.
        QVERIFY(w.flashCommands().isEmpty());
        QCOMPARE(w.board->flash(), flash);
        QCOMPARE(w.board->applicationValid(), valid);
        QCOMPARE(ZerodeDrv.PendingUpdateSerial, pending);
    }

    // Follows one outdated board through question, restart into the boot loader, update without a
    // second question, and restart into the new application.
    void outdatedBoardIsBroughtToTheCarriedVersion()
    {
        UpdateWindow w;
        w.prepare(OldLow, true, false);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // The log page is made current so the log pane is on screen and paints while the update
        // runs.
        w.widget<QTabWidget>("tabMainTab")->setCurrentWidget(w.widget("tab_5")); // the log page
        auto *bar = w.widget<QProgressBar>("pbUploadStatus");
        auto *pane = w.widget<QPlainTextEdit>("pteLog");
        // Records the bar's value at each paint, to show the bar is redrawn during the update and
        // not only at its end.
        PaintRecorder barPaints(bar, [bar] { return QString::number(bar->value()); });
        PaintRecorder panePaints(pane->viewport(), [&w] { return w.logLines().last(); });
        std::vector<int> progress;
        // Records the bar's value at every progress signal, giving one entry per block written.
        QObject::connect(&ZerodeDrv, &ZerodeDRV::newFWProgressValueAvailable, w.window.get(),
                         [&] { progress.push_back(bar->value()); });

        // Application 0x0108: asked, restarted into the boot loader.
        w.prompt.answerNext(true);
        w.connect();
        QCOMPARE(w.prompt.shown.size(), 1);
        QCOMPARE(w.prompt.shown.first().title, MismatchTitle);
        // The pending serial names this board, which is what lets its boot loader take the update
        // without asking again.
        QCOMPARE(ZerodeDrv.PendingUpdateSerial, w.board->serialText());
        // Before the restart only the restart command reached the board.
        QCOMPARE(w.flashCommands().size(), 1);
        QCOMPARE(w.flashCommands().first().code(), Report::Cmd::Restart);
        w.board->clearCommands();
        // Both records are cleared so the counts below cover only the update itself.
        barPaints.painted.clear();

        // Back in its boot loader: updated without a second question.
        const int logFrom = w.logLines().size();
        w.reconnectAfter(RestartMs);
        QCOMPARE(w.prompt.shown.size(), 1);
        // The update, as the log pane shows it, from its first line to the restart.
        const QStringList lines = linesFrom(w.logLines(), logFrom);
        const int first = lines.indexOf(QStringLiteral("Starting full update..."));
        QVERIFY(first >= 0);
        const int restart = lines.indexOf(QStringLiteral("Restarting device..."), first);
        // The slice runs from the first update line through the restart line, both included.
        const QStringList phases = lines.mid(first, restart - first + 1);
        QCOMPARE(phases, QStringList({QStringLiteral("Starting full update..."), QStringLiteral("Erasing sectors..."),
                                      QStringLiteral("Erasing done!"), QStringLiteral("Uploading new FW..."),
                                      QStringLiteral("Uploading OK."), QStringLiteral("Reading CRCs...")})
                             + crcLines({2, 3, 4, 5, 6, 7})
                             + QStringList({Marked, QStringLiteral("Restarting device...")}));
        QVERIFY(ZerodeDrv.PendingUpdateSerial.isEmpty());

        // What reached the boot loader: erase 7..2, 768 blocks of the image in
        // address order, six signature requests, the mark, the restart.
        const QList<SimBoard::Command> sent = w.flashCommands();
        // 6 erases plus 768 blocks plus 6 signature reads plus the mark and the restart gives 782
        // commands.
        QCOMPARE(sent.size(), 6 + 768 + 6 + 2);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(sent.at(i).code(), Report::Cmd::EraseSector);
            // Erases run from sector 7 down to sector 2.
            QCOMPARE(int(sent.at(i).at(Report::FlashCmd::Sector)), 7 - i);
        }
        for (int block = 0; block < 768; ++block) {
            const SimBoard::Command &c = sent.at(6 + block);
            // Each block covers 32 bytes: the sector is address >> 12 and the subsector is
            // (address >> 5) & 0x7F, so 128 blocks fill one 4096-byte sector and 768 blocks fill
            // exactly six.
            const int address = FlashMap::ApplicationStart + block * 32;
            QCOMPARE(c.code(), Report::Cmd::WriteFlashBlock);
            QCOMPARE(int(c.at(Report::FlashCmd::Sector)), address >> 12);
            QCOMPARE(int(c.at(Report::FlashCmd::Subsector)), (address >> 5) & 0x7F);
            QCOMPARE(c.data.mid(Report::FlashCmd::BlockData, 32),
                     QByteArray(reinterpret_cast<const char *>(CarriedFirmware::Image) + address, 32));
        }
        // The signature requests start at 774, right after the 6 erases and 768 blocks, for
        // sectors 2 to 7 in rising order.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(sent.at(774 + i).code(), Report::Cmd::ReadSectorSignature);
            QCOMPARE(int(sent.at(774 + i).at(Report::FlashCmd::Sector)), 2 + i);
        }
        QCOMPARE(sent.at(780).code(), Report::Cmd::WriteSignature);
        QCOMPARE(sent.at(781).code(), Report::Cmd::Restart);
        QVERIFY(w.board->applicationValid());
        QVERIFY(w.flashHoldsCarriedApplication());

        // Progress: one step per block, on the bar as the user sees it.
        QCOMPARE(int(progress.size()), 768);
        // From 256 up to 1023 in steps of one, which is 768 values, one per block.
        QCOMPARE(progress.front(), 256);
        QCOMPARE(progress.back(), 1023);
        for (std::size_t i = 1; i < progress.size(); ++i)
            QCOMPARE(progress[i], progress[i - 1] + 1);
        QVERIFY(w.widget("tab_7")->isVisible()); // the Firmware page came forward
        // At least 20 repaints show the bar moving while the blocks are written, not jumping at
        // the end.
        QVERIFY2(barPaints.painted.size() >= 20, qPrintable(barPaints.painted.join(QLatin1Char(' '))));
        QCOMPARE(barPaints.painted.last(), QStringLiteral("1023"));
        // The pane was painted while each phase was under way.
        for (const char *phase : {"Erasing sectors...", "Uploading new FW...", "Reading CRCs...", "CRC 4 is OK."})
            QVERIFY2(panePaints.painted.contains(QLatin1String(phase)), phase);

        // Back running the carried version: nothing more to do.
        QVERIFY(w.reconnectAfter(RestartMs));
        QCOMPARE(w.board->firmware(), SimBoard::Firmware::Application);
        QCOMPARE(ZerodeDrv.Info.APVersionLow, 0x09);
        QVERIFY(ZerodeDrv.Info.FirmwareUpToDate && !ZerodeDrv.Info.BootloaderMode);
        QCOMPARE(w.prompt.shown.size(), 1);
        // The firmware log pane reports the running version as OK.
        QVERIFY(w.widget<QPlainTextEdit>("pteFWLog")->toPlainText().contains(QLatin1String("AP: 0x0109, FW OK")));
    }

    // The Restart button restarts an application board; in the boot loader, Full update updates,
    // marks and restarts it, and each restart is noticed by the next receive tick.
    void buttonsRestartAndUpdateTheConnectedBoard()
    {
        UpdateWindow w;
        w.prepare(OldLow, true, false);
        QVERIFY(w.connect()); // application 0x0108, asked, Cancel
        w.widget<QPushButton>("btnRestart")->click();
        QCOMPARE(w.board->commandsWithCode(Report::Cmd::Restart).size(), 1);
        QCOMPARE(w.logLines().last(), QStringLiteral("Restarting device..."));
        QVERIFY(ZerodeDrv.RxTimer->isActive());
        // The restarted board is gone from the bus, and this single tick is what disconnects the
        // link.
        ZerodeDrv.USBRXTimerHandler(); // the board has left: the receive tick notices it
        QVERIFY(!ZerodeDrv.Connected);

        QVERIFY(w.reconnectAfter(RestartMs)); // boot loader, outdated: asked, Cancel
        QVERIFY(ZerodeDrv.Info.BootloaderMode);
        QVERIFY(w.widget("gbFWUpdate")->isEnabled());
        // This time the update runs to its end, which is the restart line, with the application
        // marked valid.
        w.widget<QPushButton>("btnFullUpdate")->click();
        QCOMPARE(w.logLines().last(), QStringLiteral("Restarting device..."));
        QVERIFY(w.board->applicationValid());
        // The receive tick runs again, so the restarted board is found again.
        QVERIFY(ZerodeDrv.RxTimer->isActive());
        ZerodeDrv.USBRXTimerHandler();
        QVERIFY(!ZerodeDrv.Connected);
        QVERIFY(w.reconnectAfter(RestartMs));
        QCOMPARE(ZerodeDrv.Info.APVersionLow, 0x09);
        QVERIFY(!ZerodeDrv.Info.BootloaderMode);
    }

    // With no board found yet, the update stops at its erase step with the erase-lost message and
    // sends the board nothing.
    void fullUpdateWithoutBoard()
    {
        UpdateWindow w; // the board is plugged in but not yet found
        const int logFrom = w.logLines().size();
        w.window->on_btnFullUpdate_clicked();
        QCOMPARE(linesFrom(w.logLines(), logFrom),
                 QStringList(
                     {QStringLiteral("Starting full update..."), QStringLiteral("Erasing sectors..."), EraseLost}));
        QVERIFY(w.board->commands().isEmpty());
    }
};

QTEST_MAIN(TestFirmwareUpdate)
#include "test_firmware_update.moc"
