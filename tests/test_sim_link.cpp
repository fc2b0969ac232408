// End to end: the real device link against a simulated board on real time.
#include "link_fixture.h"
#include "sim_board.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <functional>

namespace {

/// Runs receive ticks, a millisecond apart, until @p done holds or @p maxMs pass.
bool pumpUntil(ZerodeDRV &link, const std::function<bool()> &done, int maxMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < maxMs) {
        if (link.Connected)
            link.USBRXTimerHandler();
        link.DelayMs(1);
    }
    return done();
}

/// Enumeration ticks until the link is connected again (or @p maxMs pass).
bool reconnect(ZerodeDRV &link, int maxMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!link.Connected && clock.elapsed() < maxMs) {
        link.USBEnumTimerHandler();
        link.DelayMs(5);
    }
    return link.Connected;
}

struct BoardFixture : LinkFixture {
    std::shared_ptr<SimBoard> board = std::make_shared<SimBoard>();
    BoardFixture() { backend.addDevice(board); }
};

} // namespace

class TestSimLink : public QObject
{
    Q_OBJECT
private slots:
    void connectedIdentifiedValuesReadAndStreaming()
    {
        BoardFixture f;
        QSignalSpy rtData(&f.link, &ZerodeDRV::newRTDataAvailable);
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        QCOMPARE(f.link.SerialNumber, f.board->identity().serialNumber);
        QCOMPARE(f.link.ProductName, QStringLiteral("Zerode60"));

        // Identified, with the key derived from the board's serial number.
        QCOMPARE(f.link.SerialText, f.board->serialText());
        QCOMPARE(f.link.ReportKey, f.board->key());
        QVERIFY(!f.link.BootloaderMode);
        QVERIFY(f.link.SignatureValid);
        QVERIFY(f.link.FirmwareUpToDate);

        // The identification went out plain; everything after it scrambled, and understood.
        const QList<SimBoard::Command> sent = f.board->commands();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().code(), Report::Cmd::DeviceInfo);
        QVERIFY(!sent.first().scrambled);
        QList<unsigned char> codes;
        for (int i = 1; i < sent.size(); ++i) {
            QVERIFY(sent.at(i).scrambled);
            codes.append(sent.at(i).code());
        }
        using namespace Report::Cmd;
        QCOMPARE(codes, (QList<unsigned char>{ReadDriverValues, ReadDriverValues, ReadOtherSettings, ReadOtherSettings,
                                              ReadDriverName, ReadDriverName, EnableRTStream}));
        QVERIFY(f.board->streaming());

        // Values, name and the stream arrive through the receive tick.
        QVERIFY(pumpUntil(f.link, [&] {
            return rtData.count() >= 5 && !f.link.DrvSettings.DriverName.isEmpty() && f.link.TrajectorySettings.MaxSpeed != 0;
        }));
        const SimBoard::DriverValues &v = f.board->driverValues();
        QCOMPARE(f.link.DriverRegisters.CtrlReg, quint32(v.registers[0]));
        QCOMPARE(f.link.DriverRegisters.CurrentReg, quint32(v.registers[1]));
        QCOMPARE(f.link.DriverRegisters.TempLimitWord, quint32(v.temperatureLimit));
        QCOMPARE(f.link.DrvSettings.I2CAddress, v.i2cAddress);
        QCOMPARE(f.link.TrajectorySettings.MaxSpeed, f.board->motionSettings().maxSpeed);
        QCOMPARE(f.link.TrajectorySettings.BIN1Steps, f.board->motionSettings().bin1Steps);
        QCOMPARE(f.link.DrvSettings.DriverName, QString::fromLatin1(f.board->name()));
        QVERIFY(f.log.lines.contains(QStringLiteral("Values read from driver.")));

        QVERIFY(std::fabs(f.link.SupplyVoltage - f.board->supplyVoltage()) < 0.08);
        QVERIFY(f.link.MotorPowerAvailable);
        QVERIFY(f.link.DriverEnabled);
        QCOMPARE(f.link.DriverState, int(SimBoard::Active));
        QCOMPARE(f.link.DriverMode, int(Report::DriverModeCode::Default));
        QCOMPARE(f.link.FaultFlags, 0);
        QCOMPARE(f.link.TrajCalcTickRate, SimBoard::TicksPerSecond);
        QVERIFY(f.link.MotorCurrent > 0);
        QVERIFY(std::fabs(f.link.Temperature - f.board->temperature()) < 1.0);
    }

    void commandsFromTheLinkTakeEffect()
    {
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);

        QVERIFY(f.link.ApplyConfigurationString(QStringLiteral("Test;4;1.5;0.8;70;0.3;2;3;1.00;1;2.5;10.0;0;17")));
        f.link.WriteDriverValues();
        const SimBoard::DriverValues &v = f.board->driverValues();
        QCOMPARE(quint32(v.registers[0]), f.link.DriverRegisters.CtrlReg);
        QCOMPARE(quint32(v.registers[1]), f.link.DriverRegisters.CurrentReg);
        QCOMPARE(quint32(v.registers[4]), f.link.DriverRegisters.DecayReg);
        QCOMPARE(quint32(v.idleCurrentWord), f.link.DriverRegisters.IdleCurrentWord);
        QCOMPARE(int(v.temperatureLimit), 70);
        QCOMPARE(int(v.i2cAddress), 17);

        f.link.SetDriverName(QStringLiteral("Bench 7"));
        QCOMPARE(f.board->name(), QByteArray("Bench 7"));
        f.link.SaveDriverValues();
        QCOMPARE(f.board->storedSettings().name, QByteArray("Bench 7"));
        QCOMPARE(f.board->storedSettings().values.registers, v.registers);

        f.link.DisableDriver();
        QVERIFY(!f.board->driverEnabled());
        f.link.EnableDriver();
        QVERIFY(f.board->driverEnabled());

        QCOMPARE(f.link.SetStepSpeed(1000), 1000);
        f.board->sync();
        QCOMPARE(f.board->driverMode(), int(Report::DriverModeCode::StepDir));
        f.link.SetStepSpeed(0);
        QCOMPARE(f.board->driverMode(), int(Report::DriverModeCode::Default));
    }

    void longestNameStillUnderstood()
    {
        // 61 bytes reach the guard byte, so the link sends this report plain
        // with a stale scramble byte; the board still reads it.
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        f.link.SetDriverName(QString(61, QLatin1Char('N')));
        QVERIFY(!f.board->commands().last().scrambled);
        QCOMPARE(f.board->name(), QByteArray(32, 'N'));
    }

    void unplugAndReplug()
    {
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        f.board->unplug();
        QVERIFY(pumpUntil(f.link, [&] { return !f.link.Connected; }, 500));
        f.board->plug();
        QVERIFY(reconnect(f.link));
        QVERIFY(f.board->streaming());
    }

    void restartComesBackInTheBootLoaderWithoutStream()
    {
        BoardFixture f;
        f.board->setRestartTimeMs(100);
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        f.link.OutReport[Report::Out::Command] = Report::Cmd::Restart;
        f.link.SendReport();
        QVERIFY(pumpUntil(f.link, [&] { return !f.link.Connected; }, 500));
        QVERIFY(reconnect(f.link));
        QVERIFY(f.link.BootloaderMode);
        QVERIFY(f.link.SignatureValid);
        QVERIFY(!f.board->streaming());
        QCOMPARE(f.board->firmware(), SimBoard::Firmware::BootLoader);
    }
};

QTEST_GUILESS_MAIN(TestSimLink)
#include "test_sim_link.moc"
