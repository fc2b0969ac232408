// Driver values through the simulated board: settings encoded and written
// with 0x80, read back with 0x81 and decoded, come back as they were within
// one step of their controls.
#include "driver_encoding.h"
#include "link_fixture.h"
#include "sim_board.h"

#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// The record as the Driver setup tab leaves it after showing a configuration
// string: the I2C spin box clamps to 1..127, the sliders take the codes of
// the times, the pre-driver speed selects the gate driver codes.
DrvSettingsRecord settledSettings(const QString &configuration, bool binx, bool autoRun)
{
    ZerodeDRV scratch;
    scratch.ApplyConfigurationString(configuration);
    DrvSettingsRecord s = scratch.DrvSettings;
    s.I2CAddress = static_cast<quint8>(qBound(1, int(s.I2CAddress), 127));
    s.TBLANK = DriverEncoding::blankingCodeFromTime(s.BlankingTime);
    s.TOFF = DriverEncoding::halfMicrosecondCodeFromTime(s.FixedOffTime);
    s.TDECAY = DriverEncoding::halfMicrosecondCodeFromTime(s.MixedDecayTime);
    const DriverEncoding::PredriverCodes p = DriverEncoding::predriverCodes(s.PredriverSpeed);
    s.DTIME = p.DTIME;
    s.TDRIVE = p.TDRIVE;
    s.IDRIVE = p.IDRIVE;
    s.BINxButtonsMode = binx;
    s.AutoRunMode = autoRun;
    return s;
}

} // namespace

class TestDriverRoundTrip : public QObject
{
    Q_OBJECT

    // One board, connected once: the connect sequence's waits dominate otherwise.
    std::unique_ptr<LinkFixture> fixture;
    std::shared_ptr<SimBoard> board;

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<LinkFixture>();
        board = std::make_shared<SimBoard>();
        fixture->backend.addDevice(board);
        fixture->link.USBEnumTimerHandler();
        QVERIFY(fixture->link.Connected);
        QVERIFY(fixture->link.ReportKey != 0); // the values travel scrambled
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<bool>("binx");
        QTest::addColumn<bool>("autoRun");
        QTest::newRow("low currents, fast, adaptive") << "A;0;0.3;0.1;10;0.2;0;0;0.06;1;5.5;5.5;0;8" << false
                                                      << false;
        QTest::newRow("top of every range") << "B;8;15.0;15.0;120;6.0;3;4;5.12;1;128.0;128.0;0;127" << false
                                            << false;
        QTest::newRow("BINx buttons") << "C;4;4.7;3.3;60;2.0;2;3;0.5;0;64.0;100.0;0;64" << true << false;
        QTest::newRow("auto run") << "D;2;6.0;0.0;100;0.0;1;1;2.0;0;10.0;20.0;0;2" << false << true;
        QTest::newRow("DC motor") << "E;1;1.2;0.6;70;0.4;0;2;0.1;0;1.0;3.0;1;1" << false << false;
        // Last, so that it changes the board's values rather than repeating them.
        QTest::newRow("default") << "Default configuration;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;0" << false
                                 << false;
    }
    void roundTrip()
    {
        QFETCH(QString, configuration);
        QFETCH(bool, binx);
        QFETCH(bool, autoRun);
        ZerodeDRV &link = fixture->link;
        const DrvSettingsRecord written = settledSettings(configuration, binx, autoRun);
        link.DrvSettings = written;
        link.WriteDriverValues();

        // Forget everything, including replies still queued from earlier
        // requests, then take the board's answer.
        link.DrvSettings = DrvSettingsRecord();
        board->clearInputQueue();
        fixture->log.lines.clear();
        link.ReadDriverValues();
        for (int tick = 0; tick < 500 && !fixture->log.lines.contains(QStringLiteral("Values read from driver."));
             ++tick)
            link.USBRXTimerHandler();
        QVERIFY(fixture->log.lines.contains(QStringLiteral("Values read from driver.")));

        const DrvSettingsRecord &read = link.DrvSettings;
        QVERIFY(std::abs(read.FullScaleCurrent - written.FullScaleCurrent) < 0.1);
        QVERIFY(std::abs(read.IdleCurrent - written.IdleCurrent) < 0.1);
        QVERIFY(std::abs(read.ReducedCurrent - written.ReducedCurrent) < 0.1);
        QCOMPARE(read.StepMode, written.StepMode);
        QCOMPARE(read.TemperatureLimit, written.TemperatureLimit);
        QCOMPARE(read.PredriverSpeed, written.PredriverSpeed);
        QCOMPARE(read.DecayMode, written.DecayMode);
        QCOMPARE(read.AdaptiveBlanking, written.AdaptiveBlanking);
        QCOMPARE(read.BlankingTime, written.BlankingTime);
        QCOMPARE(read.MixedDecayTime, written.MixedDecayTime);
        QCOMPARE(read.FixedOffTime, written.FixedOffTime);
        QCOMPARE(read.PWMMode, written.PWMMode);
        QCOMPARE(read.I2CAddress, written.I2CAddress);
        QCOMPARE(read.BINxButtonsMode, written.BINxButtonsMode);
        QCOMPARE(read.AutoRunMode, written.AutoRunMode);
    }
};

QTEST_GUILESS_MAIN(TestDriverRoundTrip)
#include "test_driver_roundtrip.moc"
