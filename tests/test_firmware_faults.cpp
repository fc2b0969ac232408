// The full update meeting a fault in each of its phases: it ends with its
// message, the board is never marked valid, and the next connection offers the
// update again, which then succeeds.
#include "update_window.h"

#include <QPushButton>

using namespace FirmwareTest;

class TestFirmwareFaults : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the fault set on the board after the first connect, the message the update
    // must log and the CRC lines it must log in order; an empty list means the update ended before
    // any sector signature was logged.
    void faultsEndTheUpdateAndLeaveTheBoardUnmarked_data()
    {
        QTest::addColumn<BoardFault>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("crc");
        QTest::newRow("unplugged during erase")
            << BoardFault([](SimBoard &b) { b.unplugAfterCommands(Report::Cmd::EraseSector, 3, ReplugMs); })
            << EraseLost << QStringList();
        QTest::newRow("unplugged during upload")
            << BoardFault([](SimBoard &b) { b.unplugAfterCommands(Report::Cmd::WriteFlashBlock, 300, ReplugMs); })
            << UploadLost << QStringList();
        // With the unplug set after three signature requests, only sectors 2 and 3 are expected to
        // log a CRC line before the update ends with the CRC failure message.
        QTest::newRow("unplugged during the signature reads")
            << BoardFault([](SimBoard &b) { b.unplugAfterCommands(Report::Cmd::ReadSectorSignature, 3, ReplugMs); })
            << CrcFailed << crcLines({2, 3});
        // Sector 4 is missing from the expected CRC lines, while 2, 3 and 5 to 7 still log theirs.
        QTest::newRow("signature reply for another sector")
            << BoardFault([](SimBoard &b) { b.answerSignatureAs(4, 5); }) << CrcFailed << crcLines({2, 3, 5, 6, 7});
        // Sector 5 is passed to crcLines as a second list, apart from sectors 2, 3, 4, 6 and 7.
        QTest::newRow("corrupted block in sector 5")
            << BoardFault([](SimBoard &b) { b.corruptProgrammedBlock(5, 40); }) << CrcFailed
            << crcLines({2, 3, 4, 6, 7}, {5});
        // Only the first signature request goes unanswered, the one for sector 2, so the expected
        // lines start at sector 3.
        QTest::newRow("sector 2 not answered")
            << BoardFault([](SimBoard &b) { b.dropReplies(Report::Cmd::ReadSectorSignature, 1); }) << CrcFailed
            << crcLines({3, 4, 5, 6, 7});
    }
    // Connects once and answers the question Cancel, arms the fault, then clears the board's
    // command record and notes the log length, so the checks below see only what the Full update
    // click sent and logged.
    void faultsEndTheUpdateAndLeaveTheBoardUnmarked()
    {
        QFETCH(BoardFault, fault);
        QFETCH(QString, message);
        QFETCH(QStringList, crc);
        UpdateWindow w;
        w.prepare(OldLow, true, true);
        QVERIFY(w.connect()); // asked, answered Cancel
        fault(*w.board);
        w.board->clearCommands();
        const int logFrom = w.logLines().size();
        w.widget<QPushButton>("btnFullUpdate")->click();

        const QStringList lines = linesFrom(w.logLines(), logFrom);
        QVERIFY2(lines.contains(message), qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(crcLinesIn(lines), crc);
        QVERIFY(!lines.contains(Marked));
        // No mark command reached the board at all, checked on the board's own record besides the
        // missing log line.
        QVERIFY(w.board->commandsWithCode(Report::Cmd::WriteSignature).isEmpty());
        QVERIFY(!w.board->applicationValid());

        // Found again (after a replug), the board in its boot loader is offered
        // the update once more, and this time it succeeds.
        w.board->clearSignatureAnswers();
        w.board->stopDroppingReplies();
        // Faults that only spoil replies leave the link connected; closing it here makes every row
        // reconnect the same way.
        if (ZerodeDrv.Connected)
            ZerodeDrv.DisconnectDevice();
        w.prompt.answerNext(true);
        w.reconnectAfter(ReplugMs);
        // The first question was the one answered Cancel; the second is the corruption question,
        // since the failed update left the application unmarked.
        QCOMPARE(w.prompt.shown.size(), 2);
        QCOMPARE(w.prompt.shown.last().title, CorruptionTitle);
        QCOMPARE(w.prompt.shown.last().text, CorruptionText);
        QVERIFY(w.logLines().contains(Marked));
        QVERIFY(w.board->applicationValid());
        QVERIFY(w.flashHoldsCarriedApplication());
        // After the mark the board restarts; found again after RestartMs, it runs the application
        // and reports it up to date.
        QVERIFY(w.reconnectAfter(RestartMs));
        QCOMPARE(w.board->firmware(), SimBoard::Firmware::Application);
        QVERIFY(ZerodeDrv.Info.FirmwareUpToDate);
    }

};

QTEST_MAIN(TestFirmwareFaults)
#include "test_firmware_faults.moc"
