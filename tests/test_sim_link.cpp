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
    // Wall-clock time bounds the wait, so a board that never answers ends the loop after maxMs
    // instead of hanging the test.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < maxMs) {
        // Receive ticks run only while connected; once the link drops, the loop just waits, which
        // lets a caller wait for the disconnect itself.
        if (link.Connected)
            link.USBRXTimerHandler();
        // The link's own delay is used so that the board, which runs on the time these waits pass,
        // advances between ticks.
        link.DelayMs(1);
    }
    // done() is checked once more after the loop, so a condition that became true during the final
    // delay still counts as success.
    return done();
}

/// Enumeration ticks until the link is connected again (or @p maxMs pass).
bool reconnect(ZerodeDRV &link, int maxMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!link.Connected && clock.elapsed() < maxMs) {
        // Each enumeration tick is one attempt to find and open the device; ticks are 5 ms apart
        // until Connected is set or maxMs pass.
        link.USBEnumTimerHandler();
        link.DelayMs(5);
    }
    return link.Connected;
}

// Gives every test a link whose backend holds one simulated board; the board is added in the
// constructor, so the very first enumeration tick can find it.
struct BoardFixture : LinkFixture {
    /// The board runs on the time the link's waits pass.
    std::shared_ptr<SimBoard> board = std::make_shared<SimBoard>(time);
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
        // One enumeration tick runs the whole connect sequence before it returns, so the
        // connection and identification checks below need no pumping.
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        QCOMPARE(f.link.SerialNumber, f.board->identity().serialNumber);
        QCOMPARE(f.link.ProductName, QStringLiteral("Zerode60"));

        // Identified, with the key derived from the board's serial number.
        QCOMPARE(f.link.Info.SerialText, f.board->serialText());
        QCOMPARE(f.link.ReportKey, f.board->key());
        QVERIFY(!f.link.Info.BootloaderMode);
        QVERIFY(f.link.Info.SignatureValid);
        QVERIFY(f.link.Info.FirmwareUpToDate);

        // The identification went out plain; everything after it scrambled, and understood.
        const QList<SimBoard::Command> sent = f.board->commands();
        // The identification must come first and go out plain, since the key is derived from the
        // serial number that only its reply brings.
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().code(), Report::Cmd::DeviceInfo);
        QVERIFY(!sent.first().scrambled);
        QList<unsigned char> codes;
        for (int i = 1; i < sent.size(); ++i) {
            QVERIFY(sent.at(i).scrambled);
            codes.append(sent.at(i).code());
        }
        using namespace Report::Cmd;
        // Each read request appears twice in a row and enabling the stream comes last; any change
        // to the link's connect sequence changes this list.
        QCOMPARE(codes, (QList<unsigned char>{ReadDriverValues, ReadDriverValues, ReadOtherSettings, ReadOtherSettings,
                                              ReadDriverName, ReadDriverName, EnableRTStream}));
        QVERIFY(f.board->streaming());

        // Values, name and the stream arrive through the receive tick.
        QVERIFY(pumpUntil(f.link, [&] {
            // Waits for all three kinds of reply: at least five realtime packets, a non-empty name
            // and a nonzero MaxSpeed from the settings reply.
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

        QVERIFY(std::fabs(f.link.RT.SupplyVoltage - f.board->supplyVoltage()) < 0.08);
        QVERIFY(f.link.RT.MotorPowerAvailable);
        QVERIFY(f.link.RT.DriverEnabled);
        QCOMPARE(f.link.RT.DriverState, int(SimBoard::Active));
        QCOMPARE(f.link.RT.DriverMode, int(Report::DriverModeCode::Default));
        QCOMPARE(f.link.RT.FaultFlags, 0);
        QCOMPARE(f.link.RT.TrajCalcTickRate, SimBoard::TicksPerSecond);
        QVERIFY(f.link.RT.MotorCurrent > 0);
        QVERIFY(std::fabs(f.link.RT.Temperature - f.board->temperature()) < 1.0);
    }

    void commandsFromTheLinkTakeEffect()
    {
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);

        // The board is read only after WriteDriverValues sends what this string set; the 70 and 17
        // checked below are its fifth and last fields.
        QVERIFY(f.link.ApplyConfigurationString(QStringLiteral("Test;4;1.5;0.8;70;0.3;2;3;1.00;1;2.5;10.0;0;17")));
        f.link.WriteDriverValues();
        const SimBoard::DriverValues &v = f.board->driverValues();
        // Each register the board now holds must equal the one the link computed from the string,
        // compared as 32-bit words.
        QCOMPARE(quint32(v.registers[0]), f.link.DriverRegisters.CtrlReg);
        QCOMPARE(quint32(v.registers[1]), f.link.DriverRegisters.CurrentReg);
        QCOMPARE(quint32(v.registers[4]), f.link.DriverRegisters.DecayReg);
        QCOMPARE(quint32(v.idleCurrentWord), f.link.DriverRegisters.IdleCurrentWord);
        QCOMPARE(int(v.temperatureLimit), 70);
        QCOMPARE(int(v.i2cAddress), 17);

        f.link.SetDriverName(QStringLiteral("Bench 7"));
        QCOMPARE(f.board->name(), QByteArray("Bench 7"));
        // Saving must copy the current name and values into the board's stored settings, checked
        // against the live values read above.
        f.link.SaveDriverValues();
        QCOMPARE(f.board->storedSettings().name, QByteArray("Bench 7"));
        QCOMPARE(f.board->storedSettings().values.registers, v.registers);

        f.link.DisableDriver();
        QVERIFY(!f.board->driverEnabled());
        f.link.EnableDriver();
        QVERIFY(f.board->driverEnabled());

        // SetStepSpeed must return the speed it was given; the board must then be in step/dir
        // mode, and speed 0 must bring it back to the default mode.
        QCOMPARE(f.link.SetStepSpeed(1000), 1000);
        f.board->sync();
        QCOMPARE(f.board->driverMode(), int(Report::DriverModeCode::StepDir));
        f.link.SetStepSpeed(0);
        QCOMPARE(f.board->driverMode(), int(Report::DriverModeCode::Default));
    }

    void longestNameStillUnderstood()
    {
        // 61 bytes reach the guard byte, so the link sends this report plain;
        // the board still reads it. The guard byte is cleared again, so the
        // next report, which does not write it, is scrambled as usual.
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        f.link.SetDriverName(QString(61, QLatin1Char('N')));
        QVERIFY(!f.board->commands().last().scrambled);
        // The board keeps only the first 32 of the 61 bytes as the name.
        QCOMPARE(f.board->name(), QByteArray(32, 'N'));
        QCOMPARE(f.link.OutReport[Report::Out::ScrambleGuard], 0);
        f.link.SetHome();
        QCOMPARE(f.board->commands().last().code(), Report::Cmd::SetHome);
        QVERIFY(f.board->commands().last().scrambled);
    }

    // A request sent again without being rebuilt must reach the board as the
    // same plain command each time, with a key in force.
    void deviceInfoRetriesArriveUnchanged()
    {
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        QVERIFY(f.link.ReportKey != 0);
        // The board ignores the next two identification requests, so the link has to send the same
        // report twice more before a reply arrives.
        f.board->dropReplies(Report::Cmd::DeviceInfo, 2);
        // Clearing the board's list here leaves only what GetDeviceInfo sent and what follows it.
        f.board->clearCommands();
        f.link.GetDeviceInfo();
        // This error line would mean the link gave up before the third request was answered.
        QVERIFY(!f.log.lines.contains(QStringLiteral("Error while getting Device info")));
        QList<SimBoard::Command> requests;
        for (const SimBoard::Command &c : f.board->commands()) {
            if (c.code() == Report::Cmd::ReadDriverValues)
                break; // the identification is over
            requests.append(c);
        }
        // Two dropped requests plus the one answered make three.
        QCOMPARE(requests.size(), 3);
        for (const SimBoard::Command &c : requests) {
            QVERIFY(c.scrambled);
            QCOMPARE(c.code(), Report::Cmd::DeviceInfo);
            // c.data is what the board decoded, so equal bytes here show that every resend decoded
            // to the same plain report.
            QCOMPARE(c.data.left(Report::OutSize - 1), requests.first().data.left(Report::OutSize - 1));
        }
    }

    // Each command writes its own bytes and leaves the others as the report
    // before left them: the board must decode exactly that plain buffer.
    void commandsArriveAsBuilt()
    {
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.ReportKey != 0);
        // A known plain buffer to start from (byte 63 free, so every report is scrambled).
        for (int i = 2; i < 63; ++i)
            f.link.OutReport[i] = static_cast<unsigned char>(i * 7 + 1);
        // The loop above gave bytes 2 to 62 the value i * 7 + 1, truncated to a byte: byte 2 is
        // 15, byte 62 is 435 mod 256 = 179.
        f.link.OutReport[63] = 0;
        // expected starts as this exact buffer and each step edits it in place, so bytes one step
        // writes stay there for the next, as they do in OutReport.
        QByteArray expected(reinterpret_cast<const char *>(f.link.OutReport), Report::OutSize);

        struct Step {
            const char *name;
            std::function<void(ZerodeDRV &)> send;
            std::function<void(QByteArray &)> build; // the same bytes, written out here
        };
        const auto put = [](QByteArray &b, int position, int value) { b[position] = static_cast<char>(value); };
        const Step steps[] = {
            {"enable driver", [](ZerodeDRV &l) { l.EnableDriver(); },
             [&](QByteArray &b) { put(b, 2, 0xA1); put(b, 21, 1); }},
            {"set home", [](ZerodeDRV &l) { l.SetHome(); }, [&](QByteArray &b) { put(b, 2, 0xB3); }},
            {"step speed 1000", [](ZerodeDRV &l) { l.SetStepSpeed(1000); },
             [&](QByteArray &b) { // period 4800000 / 1000 - 1 = 4799 = 0x12BF, forward
                 put(b, 2, 0x90); put(b, 21, 0xBF); put(b, 22, 0x12); put(b, 23, 0); put(b, 24, 0); put(b, 25, 1);
             }},
            {"stop trajectory", [](ZerodeDRV &l) { l.StopTrajectory(); }, [&](QByteArray &b) { put(b, 2, 0xB2); }},
            {"disable driver", [](ZerodeDRV &l) { l.DisableDriver(); },
             [&](QByteArray &b) { put(b, 2, 0xA1); put(b, 21, 0); }},
            {"save", [](ZerodeDRV &l) { l.SaveDriverValues(); }, [&](QByteArray &b) { put(b, 2, 0x82); }},
            {"set home again", [](ZerodeDRV &l) { l.SetHome(); }, [&](QByteArray &b) { put(b, 2, 0xB3); }},
        };
        // build runs before send on the shared expected buffer; after the step speed step, byte 21
        // holds 0xBF until the disable step writes 0 there.
        for (const Step &step : steps) {
            step.build(expected);
            // The list is cleared for each step, so exactly one command, the one this step sent,
            // is there to check.
            f.board->clearCommands();
            step.send(f.link);
            QVERIFY2(f.board->commands().size() == 1, step.name);
            const SimBoard::Command &c = f.board->commands().first();
            QVERIFY2(c.scrambled, step.name);
            // The last byte is left out of the comparison; on failure the message names the step
            // and shows both buffers in hex.
            QVERIFY2(c.data.left(Report::OutSize - 1) == expected.left(Report::OutSize - 1),
                     qPrintable(QString::fromLatin1(step.name) + ": " + c.data.toHex() + " != " + expected.toHex()));
        }
    }

    void unplugAndReplug()
    {
        BoardFixture f;
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        f.board->unplug();
        // The receive tick is what notices the unplug; 500 ms of ticks must be enough for
        // Connected to drop.
        QVERIFY(pumpUntil(f.link, [&] { return !f.link.Connected; }, 500));
        f.board->plug();
        QVERIFY(reconnect(f.link));
        // The stream running again shows the link reran its connect sequence, not just reopened
        // the device.
        QVERIFY(f.board->streaming());
    }

    void restartComesBackInTheBootLoaderWithoutStream()
    {
        BoardFixture f;
        // A 100 ms restart lets the board come back well inside reconnect's default 3000 ms.
        f.board->setRestartTimeMs(100);
        f.link.USBEnumTimerHandler();
        QVERIFY(f.link.Connected);
        // The restart command is written straight into OutReport and sent with SendReport, with no
        // wrapper method.
        f.link.OutReport[Report::Out::Command] = Report::Cmd::Restart;
        f.link.SendReport();
        QVERIFY(pumpUntil(f.link, [&] { return !f.link.Connected; }, 500));
        QVERIFY(reconnect(f.link));
        QVERIFY(f.link.Info.BootloaderMode);
        QVERIFY(f.link.Info.SignatureValid);
        // After the restart the board runs its boot loader, the link reports that, and no realtime
        // stream runs.
        QVERIFY(!f.board->streaming());
        QCOMPARE(f.board->firmware(), SimBoard::Firmware::BootLoader);
    }
};

QTEST_GUILESS_MAIN(TestSimLink)
#include "test_sim_link.moc"
