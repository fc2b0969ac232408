// The board chooser with two or three simulated boards on the bench: the
// default pick, a switch (also while a move runs), the chosen board unplugged
// and back, and a board that cannot be opened.
#include "board_chooser.h"
#include "desk.h"

#include <QSignalSpy>
#include <QSpinBox>

namespace {

/// A bench of the window's first board "Left" and a second one, "Right",
/// whose serial number ends in @p rightEnd (it sorts after the first). The
/// link is the program's one, which keeps the names it has read for the
/// process: a case that expects a board's name unknown gives it a serial
/// number of its own.
struct Bench : Desk {
    std::shared_ptr<SimBoard> left = board;
    std::shared_ptr<SimBoard> right;

    explicit Bench(unsigned char rightEnd = 0x3D)
        : right(plugBoard(rightEnd, "sim:zerode60-2", "Right"))
    {
        left->rename("Left");
    }

    BoardChooser *chooser() const { return widget<BoardChooser>("cbBoard"); }
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < chooser()->count(); ++i)
            texts << chooser()->itemText(i);
        return texts;
    }
    /// The user picks the item of the board @p b.
    void pick(const SimBoard &b) { chooser()->setCurrentIndex(chooser()->findData(serial(b))); }
    /// Enumeration ticks, each after one receive tick while a board is open
    /// (which notices an unplugged board) and before the receive ticks that
    /// read what the board sent.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (ZerodeDrv.Connected)
                ZerodeDrv.USBRXTimerHandler();
            ZerodeDrv.USBEnumTimerHandler();
            drain();
        }
    }
    static QString serial(const SimBoard &b) { return b.identity().serialNumber; }
};

QString entry(const QByteArray &name, const SimBoard &b, const char *suffix = "")
{
    const QString serial = Bench::serial(b);
    return (name.isEmpty() ? serial : QString::fromUtf8(name) + QStringLiteral(" · ") + serial) + QString::fromUtf8(suffix);
}

} // namespace

class TestBoardChooser : public QObject
{
    Q_OBJECT
private slots:
    // Until the user picks, the first board listed is taken, as with one board.
    void defaultTakesTheFirstBoard()
    {
        Bench b(0x40);
        QCOMPARE(b.chooser()->shownText(), QStringLiteral("No board attached"));
        QVERIFY(!b.chooser()->isEnabled());

        QVERIFY(b.connect());
        QVERIFY(b.left->isOpen());
        QVERIFY(!b.right->isOpen());
        QVERIFY(b.right->commands().isEmpty());
        // The name is known once read from the board; the other shows its serial.
        QCOMPARE(b.items(), QStringList({entry("Left", *b.left), entry("", *b.right)}));
        QCOMPARE(b.chooser()->currentIndex(), 0);
        QVERIFY(b.chooser()->isEnabled());
        QVERIFY(b.window->windowTitle().contains(Bench::serial(*b.left)));

        // Only a pick switches boards, not a wheel turned over the box.
        QWheelEvent wheel(QPointF(5, 5), b.chooser()->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(b.chooser(), &wheel);
        QCOMPARE(b.chooser()->currentIndex(), 0);
        QVERIFY(b.left->isOpen());

        // The ticks find nothing new: no refresh, no log line, nothing opened.
        QSignalSpy refreshed(&ZerodeDrv, &ZerodeDRV::boardsChanged);
        const QStringList log = b.log();
        b.ticks(5);
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(b.log(), log);
        QVERIFY(!b.right->isOpen());

        // Nothing was picked: with the first board gone the link takes the next.
        b.left->unplug();
        b.ticks(2);
        QVERIFY(b.right->isOpen());
        QCOMPARE(b.items(), QStringList({entry("Right", *b.right)}));
        QCOMPARE(b.chooser()->currentIndex(), 0);
    }

    // A pick closes the board in use without a word to it (a move it runs
    // goes on) and connects the chosen one as a board found by itself is.
    void switchSendsNothingToTheFirstBoard_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::newRow("idle") << false;
        QTest::newRow("move under way") << true;
    }
    void switchSendsNothingToTheFirstBoard()
    {
        QFETCH(bool, moving);
        Bench b;
        QVERIFY(b.connect());
        const QList<int> connectSequence = Bench::receivedCodes(*b.left);
        QVERIFY(connectSequence.contains(Report::Cmd::EnableRTStream));
        if (moving) {
            b.widget<QSpinBox>("sbFinPos")->setValue(20000);
            b.stream(20);
            QVERIFY(b.left->speed() > 0.0);
        }
        b.left->clearCommands();
        const QStringList before = b.log();

        b.pick(*b.right);
        b.drain();
        QVERIFY(!b.left->isOpen());
        QVERIFY(b.right->isOpen());
        QCOMPARE(Bench::receivedCodes(*b.left), QList<int>());
        QCOMPARE(Bench::receivedCodes(*b.right), connectSequence);
        const QStringList lines = b.log().mid(before.size());
        const QString right = Bench::serial(*b.right);
        QCOMPARE(lines.mid(0, 5), QStringList({"Board chosen. Serial: " + right, "Disconnecting device...",
                                               "Zerode device disconnected!", "Zerode60 device found. Serial: " + right,
                                               "Trying to connect..."}));
        QVERIFY(b.window->windowTitle().contains(right));
        // Both names are shown now, the first board's from its own connection.
        QCOMPARE(b.items(), QStringList({entry("Left", *b.left), entry("Right", *b.right)}));
        QCOMPARE(b.chooser()->currentIndex(), 1);

        const double position = b.left->position();
        b.clock->advanceMs(200);
        b.ticks(3);
        b.left->sync();
        QCOMPARE(b.left->position() > position, moving);
        QVERIFY(!b.left->isOpen());
        QVERIFY(Bench::receivedCodes(*b.left).isEmpty());
    }

    // The choice holds while the chosen board is away: nothing else is opened.
    void chosenBoardUnpluggedAndBack()
    {
        Bench b;
        // USB serial numbers can be long (up to 126 characters).
        SimUsbIdentity id = b.right->identity();
        id.serialNumber = id.serialNumber.repeated(3);
        b.right->setIdentity(id);
        QVERIFY(b.connect());
        b.pick(*b.right);
        b.drain();
        b.left->clearCommands();

        b.right->unplug();
        b.ticks(3);
        QVERIFY(!ZerodeDrv.Connected);
        QVERIFY(!b.left->isOpen());
        QVERIFY(b.left->commands().isEmpty());
        QCOMPARE(b.chooser()->currentText(), entry("Right", *b.right, " (not attached)"));
        // The box, at the window's size, shortens a long text in its middle:
        // the name and the reason stay in sight.
        b.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.window.get()));
        const QString shown = b.chooser()->shownText();
        QVERIFY2(shown.startsWith(QStringLiteral("Right · ")) && shown.endsWith(QLatin1String(" (not attached)")),
                 qPrintable(shown));
        QVERIFY(shown.size() < b.chooser()->currentText().size());
        QCOMPARE(b.window->windowTitle(), AppTitle + QStringLiteral(" - No device connected"));
        QCOMPARE(b.items().first(), entry("Left", *b.left));

        b.right->plug();
        b.ticks(1);
        QVERIFY(b.right->isOpen());
        QCOMPARE(ZerodeDrv.SerialNumber, Bench::serial(*b.right));
        QCOMPARE(b.chooser()->currentText(), entry("Right", *b.right));
        QVERIFY(b.left->commands().isEmpty());
    }

    // A chosen board that cannot be opened is said so and retried quietly;
    // the others stay closed until the user picks one of them.
    void boardThatCannotBeOpened()
    {
        Bench b;
        auto spare = b.plugBoard(0x3E, "sim:zerode60-3", "Spare");
        spare->failNextOpens(1000);
        QVERIFY(b.connect());
        b.pick(*spare);
        const QString couldNotOpen = "Could not open Zerode60 Serial: " + Bench::serial(*spare) + ". Will retry.";
        b.ticks(5);
        QCOMPARE(b.log().count(couldNotOpen), 1);
        QVERIFY(!ZerodeDrv.Connected);
        QVERIFY(!b.left->isOpen() && !b.right->isOpen());
        QCOMPARE(b.items().size(), 3);
        QCOMPARE(b.items().at(2), entry("", *spare, " (cannot be opened)"));
        QCOMPARE(b.chooser()->currentIndex(), 2);
        QVERIFY(b.chooser()->shownText().endsWith(QLatin1String(" (cannot be opened)")));

        b.pick(*b.left);
        b.drain();
        QVERIFY(b.left->isOpen());
        QCOMPARE(b.chooser()->currentText(), entry("Left", *b.left));
        QCOMPARE(b.items().last(), entry("", *spare));
    }
};

QTEST_MAIN(TestBoardChooser)
#include "test_board_chooser.moc"
