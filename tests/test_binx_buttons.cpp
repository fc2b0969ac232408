// The BINx test buttons with the simulated board in BINx mode: the index
// sent, the reset of the test selector, the log line and the move the board makes.
#include "board_window.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

class TestBinxButtons : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardWindow> f;

private slots:
    void init()
    {
        f = std::make_unique<BoardWindow>();
        QVERIFY(f->connect());
        // BINx mode with its step counts, sent by the link as the trajectory update would.
        TrajectorySettingsRecord &t = ZerodeDrv.TrajectorySettings;
        t.MaxSpeed = 10000;
        t.MaxAccel = 20000;
        t.MaxDecel = 20000;
        t.BIN1Steps = -300;
        t.BIN2Steps = 700;
        ZerodeDrv.DrvSettings.BINxButtonsMode = true;
        ZerodeDrv.WriteTrajectory();
        f->board->sync();
        QCOMPARE(f->board->driverMode(), 5);
        f->board->clearCommands();

        // The buttons are advanced controls (F12), enabled by the mode rules in BINx mode.
        QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QApplication::sendEvent(f->window.get(), &f12);
        f->widget<QPushButton>("btnTestBIN1")->setEnabled(true);
        f->widget<QPushButton>("btnTestBIN2")->setEnabled(true);
    }
    void cleanup()
    {
        f.reset();
        ZerodeDrv.DrvSettings.BINxButtonsMode = false;
        ZerodeDrv.TrajectorySettings = {};
    }

    void testButtonMovesTheBoard_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("target");
        QTest::newRow("Test BIN1") << "btnTestBIN1" << 1 << -300;
        QTest::newRow("Test BIN2") << "btnTestBIN2" << 2 << 700;
    }
    void testButtonMovesTheBoard()
    {
        QFETCH(QString, button);
        QFETCH(int, index);
        QFETCH(int, target);
        f->widget<QPushButton>(qPrintable(button))->click();
        const QList<SimBoard::Command> tests = f->board->commandsWithCode(0xB4);
        QCOMPARE(tests.size(), 1);
        QCOMPARE(int(tests.first().at(3)), index);
        QCOMPARE(int(ZerodeDrv.TrajectorySettings.TestButtonIndex), 0);
        QVERIFY(f->widget<QPlainTextEdit>("pteLog")->toPlainText().endsWith(QLatin1String(" Testing buttons...")));

        f->stream(100); // two seconds
        QCOMPARE(f->board->position(), double(target));
        QCOMPARE(f->widget<QSpinBox>("sbCurPos")->value(), target);
    }
};

QTEST_MAIN(TestBinxButtons)
#include "test_binx_buttons.moc"
