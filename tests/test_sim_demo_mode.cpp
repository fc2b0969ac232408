// The command line and the demo mode's simulated board.
#include "demo_mode.h"
#include "carried_firmware.h"
#include "link_fixture.h"
#include "sim_board.h"

#include <QtTest>

// Registers DemoMode::Board with Qt's meta-type system so it can serve as a QTest data column and
// be read back with QFETCH.
Q_DECLARE_METATYPE(DemoMode::Board)

class TestSimDemoMode : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<DemoMode::Board>("board");
        // Without --simulate there is no board; --simulate with no value means the current board.
        QTest::newRow("no options") << QStringList() << true << DemoMode::Board::None;
        QTest::newRow("--simulate") << QStringList{"--simulate"} << true << DemoMode::Board::Current;
        QTest::newRow("--simulate=current") << QStringList{"--simulate=current"} << true << DemoMode::Board::Current;
        QTest::newRow("--simulate=outdated") << QStringList{"--simulate=outdated"} << true << DemoMode::Board::Outdated;
        // The board name may follow as the next argument instead of after an equals sign.
        QTest::newRow("--simulate outdated") << QStringList{"--simulate", "outdated"} << true << DemoMode::Board::Outdated;
        QTest::newRow("--log-in-data-folder") << QStringList{"--log-in-data-folder"} << true << DemoMode::Board::None;
        QTest::newRow("--log-in-data-folder --simulate")
            << QStringList{"--log-in-data-folder", "--simulate"} << true << DemoMode::Board::Current;
        // Every row that fails to parse expects no board at all, even when --simulate was given.
        QTest::newRow("unknown board") << QStringList{"--simulate=broken"} << false << DemoMode::Board::None;
        QTest::newRow("unknown option") << QStringList{"--simulated"} << false << DemoMode::Board::None;
        QTest::newRow("stray argument") << QStringList{"--simulate", "--", "x"} << false << DemoMode::Board::None;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QFETCH(DemoMode::Board, board);
        DemoMode demo;
        // The first element stands for the program's name, as in argv; parse succeeds exactly when
        // errorText stays empty.
        QCOMPARE(demo.parse(QStringList{"zerode60"} + arguments), valid);
        QCOMPARE(demo.errorText().isEmpty(), valid);
        QCOMPARE(demo.board(), board);
    }

    void helpListsTheOptions()
    {
        const QString help = DemoMode().helpText();
        QVERIFY(help.contains(QLatin1String("--simulate")));
        QVERIFY(help.contains(QLatin1String("outdated")));
        QVERIFY(help.contains(QLatin1String("--help")));
        QVERIFY(help.contains(QLatin1String("--log-in-data-folder")));
    }

    void withoutOptionsNothingIsAttached()
    {
        DemoMode demo;
        QVERIFY(demo.parse({"zerode60"}));
        LinkFixture f;
        demo.attach(f.link);
        QVERIFY(!demo.simulatedBoard());
        // With no board, the link keeps the fixture's own HID backend.
        QCOMPARE(&f.link.Hid(), static_cast<HidBackend *>(&f.backend));
    }

    void attachedBoardConnects_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("current") << "--simulate" << true;
        QTest::newRow("outdated") << "--simulate=outdated" << false;
    }
    void attachedBoardConnects()
    {
        QFETCH(QString, option);
        QFETCH(bool, upToDate);
        DemoMode demo;
        QVERIFY(demo.parse({"zerode60", option}));
        LinkFixture f;
        demo.attach(f.link);
        QVERIFY(demo.simulatedBoard());
        // Attaching a board replaces the link's HID backend with the simulated one.
        QCOMPARE(&f.link.Hid(), static_cast<HidBackend *>(demo.simulatedBackend()));
        // One run of the enumeration timer handler is enough to find and connect the simulated
        // board.
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        QVERIFY(!f.link.Info.BootloaderMode);
        QCOMPARE(f.link.Info.FirmwareUpToDate, upToDate);
        // Versions are compared as high × 256 + low, and the simulated application must not be
        // newer than the carried firmware for either board.
        QVERIFY(f.link.Info.APVersionHigh * 256 + f.link.Info.APVersionLow
                <= CarriedFirmware::version().high * 256 + CarriedFirmware::version().low);
        // Once connected, the simulated board streams, and its supply is at least the minimum
        // motor voltage.
        QVERIFY(demo.simulatedBoard()->streaming());
        QVERIFY(demo.simulatedBoard()->supplyVoltage() >= SimBoard::MinMotorVoltage);
    }
};

QTEST_GUILESS_MAIN(TestSimDemoMode)
#include "test_sim_demo_mode.moc"
