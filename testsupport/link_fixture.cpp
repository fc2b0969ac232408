/*
 * verifyCommand checks a link command three ways. On a board that is listed but not opened, it
 * returns 0, logs only its line and sends nothing. On a connected board, it sends one report with
 * the code. When the write fails, it returns 0 and disconnects.
 */
#include "link_fixture.h"

void verifyCommand(const LinkCommand &command, int code, const QString &line, bool loggedAfterSend)
{
    LinkFixture idle;
    auto unopened = idle.plugBoard(); // listed, but the link has not opened it
    QCOMPARE(command(idle.link), 0);
    QCOMPARE(idle.log.lines, QStringList(line));
    QVERIFY(unopened->receivedReports().isEmpty());

    LinkFixture f;
    auto board = f.connectBoard();
    command(f.link);
    QCOMPARE(board->receivedReports().size(), 1);
    QCOMPARE(static_cast<unsigned char>(board->receivedReports().first().at(Report::Out::Command)), code);

    board->failNextWrites(1);
    f.log.lines.clear();
    QCOMPARE(command(f.link), 0);
    QCOMPARE(board->receivedReports().size(), 1); // the failed write delivered nothing
    const int lineAt = f.log.lines.indexOf(line);
    const int disconnectAt = f.log.lines.indexOf(QStringLiteral("Disconnecting device..."));
    QVERIFY(lineAt >= 0 && disconnectAt >= 0);
    // loggedAfterSend decides whether the line comes after the disconnect message.
    QCOMPARE(lineAt > disconnectAt, loggedAfterSend);
    QVERIFY(!f.link.Connected);
}
