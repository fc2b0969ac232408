// The simulated board's application firmware on a manual clock: replies and
// their layouts, permanent storage, the real-time stream, driver states,
// thermal model, fault injection and the link's timing knobs.
#include "carried_firmware.h"
#include "sim_host.h"

#include <QtTest>
#include <cmath>
#include <cstring>

namespace {

namespace Mode = Report::DriverModeCode;
namespace RT = Report::RtReport;

// Drains every input report already queued before sending, so awaitReply only sees what arrives
// after this command; the result is empty when no report with responseCode comes back, which the
// dropped-reply tests rely on.
QByteArray request(SimHost &host, unsigned char command, unsigned char responseCode)
{
    host.readAll();
    host.send(command);
    return host.awaitReply(responseCode);
}

// Writes all settings in one WriteDriverValues command: regs[i] goes to the i-th offset of the
// positions table as a little-endian word, so the array order must match the order that
// driverValuesRoundTrip reads back from the reply layout.
void sendDriverValues(SimHost &host, const std::array<quint16, 8> &regs, quint8 tempLimit, quint16 idle,
                      quint16 reduced, quint8 i2c, quint8 mode)
{
    namespace L = Report::DriverValuesCmd;
    host.send(Report::Cmd::WriteDriverValues, [&](unsigned char *d) {
        const int positions[8] = {L::CtrlReg, L::CurrentReg, L::OffTimeReg, L::BlankReg,
                                  L::DecayReg, L::Reg5, L::DriveReg, L::Reg7};
        for (int i = 0; i < 8; ++i)
            Bytes::putLe16(d + positions[i], regs[i]);
        d[L::Mode] = mode;
        d[L::TempLimit] = tempLimit;
        Bytes::putLe16(d + L::IdleCurrent, idle);
        Bytes::putLe16(d + L::ReducedCurrent, reduced);
        d[L::I2CAddress] = i2c;
    });
}

void sendName(SimHost &host, const QByteArray &name)
{
    // Copies at most DriverNameCmd::MaxBytes bytes and writes no terminator, so a name longer than
    // the field is cut off here, before the board sees it.
    host.send(Report::Cmd::SetDriverName, [&](unsigned char *d) {
        std::memcpy(d + Report::DriverNameCmd::First, name.constData(),
                    std::min<size_t>(name.size(), Report::DriverNameCmd::MaxBytes));
    });
}

// Turns a current word into the value coilCurrent() reports: the low byte is the code and bits 8
// and 9 pick one of four gains. For example, 0x37A gives code 122 and gain index 3 (40), so 122 *
// 2.75 / (40 * 8.448) is about 0.993.
double currentOf(quint16 word)
{
    const double gains[4] = {5, 10, 20, 40};
    return (word & 0xFF) * 2.75 / (gains[(word >> 8) & 3] * 8.448);
}

// Test register set used by several slots. Bit 8 of the third word (OffTimeReg) is clear, so these
// values keep the board in stepper mode; pwmModeFollowsRegisters sets that bit on a copy.
const std::array<quint16, 8> CustomRegs = {0x521, 0x764, 0x02A, 0x13B, 0x30C, 0xF00, 0xAAF, 0x000};

} // namespace

// Every slot builds its own SimHost, so no board state, clock time or stored setting carries from
// one test to the next; each _data slot supplies the rows its test runs once per row.
class TestSimBoard : public QObject
{
    Q_OBJECT
private slots:
    void usbIdentity()
    {
        SimHost host;
        const SimUsbIdentity &id = host.board->identity();
        QCOMPARE(id.vendorId, quint16(0x1209));
        QCOMPARE(id.productId, quint16(0x6060));
        QCOMPARE(id.manufacturer, QStringLiteral("Dovido"));
        QCOMPARE(id.product, QStringLiteral("Zerode60"));
        // Only the serial number's presence is checked, since it is compared byte for byte against
        // the board in deviceInformation.
        QVERIFY(!id.serialNumber.isEmpty());
    }

    void deviceInformation()
    {
        SimHost host;
        // 41.25 is a whole number of 0.125 steps (330 counts), so the exact comparison at the end
        // holds.
        host.board->setTemperature(41.25);
        const QByteArray r = request(host, Report::Cmd::DeviceInfo, Report::Resp::DeviceInfo);
        QVERIFY(!r.isEmpty());
        namespace IR = Report::InfoReply;
        QCOMPARE(byteAt(r, IR::BLVersionHigh), SimBoard::BootLoaderVersionHigh);
        QCOMPARE(byteAt(r, IR::BLVersionLow), SimBoard::BootLoaderVersionLow);
        QCOMPARE(int(byteAt(r, IR::APVersionHigh)), CarriedFirmware::version().high);
        QCOMPARE(int(byteAt(r, IR::APVersionLow)), CarriedFirmware::version().low);
        QCOMPARE(byteAt(r, IR::Mode), SimBoard::ApplicationModeByte);
        // Compared as a four-byte array with an explicit length, so the check stays byte-exact
        // even if a byte is zero.
        QCOMPARE(r.mid(IR::Signature, 4), QByteArray("\xBA\xBE\x3D\xC2", 4));
        QCOMPARE(r.mid(IR::Serial, 16), QByteArray(reinterpret_cast<const char *>(host.board->serial().data()), 16));
        // The temperature is big-endian here, while the driver values and other settings replies
        // use little-endian fields.
        QCOMPARE(Bytes::be16(raw(r) + IR::Temperature) * 0.125, 41.25);
    }

    void driverValuesRoundTrip()
    {
        SimHost host;
        // Every value differs from the factory set, so a field the board ignores or puts at the
        // wrong offset fails below.
        sendDriverValues(host, CustomRegs, 70, 0x255, 0x1C0, 0x2A, Mode::Default);
        const QByteArray r = request(host, Report::Cmd::ReadDriverValues, Report::Resp::DriverValues);
        QVERIFY(!r.isEmpty());
        namespace L = Report::DriverValuesReply;
        // Reply offsets come from DriverValuesReply, not from the command layout used to write
        // them, so both layouts are checked against each other.
        const int positions[8] = {L::CtrlReg, L::CurrentReg, L::OffTimeReg, L::BlankReg,
                                  L::DecayReg, L::Reg5, L::DriveReg, L::Reg7};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(Bytes::le16(raw(r) + positions[i]), CustomRegs[i]);
        QCOMPARE(byteAt(r, L::TempLimit), quint8(70));
        QCOMPARE(Bytes::le16(raw(r) + L::IdleCurrent), quint16(0x255));
        QCOMPARE(Bytes::le16(raw(r) + L::ReducedCurrent), quint16(0x1C0));
        QCOMPARE(byteAt(r, L::I2CAddress), quint8(0x2A));
        QCOMPARE(byteAt(r, L::Mode), quint8(Mode::Default));
    }

    void otherSettingsReply()
    {
        namespace T = Report::TrajectoryCmd;
        namespace L = Report::OtherSettingsReply;
        SimHost host;
        // Arguments follow the reply fields checked below: final position 0, speed 12345,
        // acceleration 2345, deceleration 3456, the BinxButtons mode, two flags, then BIN1 steps
        // -77 and BIN2 steps 88.
        host.sendTrajectory(0, 12345, 2345, 3456, T::BinxButtons,
                            T::EnableEndSwitch | T::AutoRunInvertDirection, -77, 88);
        const QByteArray r = request(host, Report::Cmd::ReadOtherSettings, Report::Resp::OtherSettings);
        QVERIFY(!r.isEmpty());
        QCOMPARE(qint32(Bytes::le32(raw(r) + L::MaxSpeed)), 12345);
        QCOMPARE(qint32(Bytes::le32(raw(r) + L::MaxAccel)), 2345);
        QCOMPARE(qint32(Bytes::le32(raw(r) + L::MaxDecel)), 3456);
        QCOMPARE(byteAt(r, L::Flags), quint8(L::EnableEndSwitch | L::AutoRunInvertDirection));
        // The negative value shows the 32-bit field keeps its sign once the unsigned read is cast
        // back to qint32.
        QCOMPARE(qint32(Bytes::le32(raw(r) + L::BIN1Steps)), -77);
        QCOMPARE(qint32(Bytes::le32(raw(r) + L::BIN2Steps)), 88);
        // The BINx bit of 0xB1 shows as mode 5 in the driver values.
        const QByteArray v = request(host, Report::Cmd::ReadDriverValues, Report::Resp::DriverValues);
        QCOMPARE(byteAt(v, Report::DriverValuesReply::Mode), quint8(Mode::BinxUpDown));
    }

    void nameSetAndReported_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("reported");
        QTest::newRow("short") << QByteArray("Axis X") << QByteArray("Axis X");
        // 45 bytes are sent, but sendName passes on at most MaxBytes and the reply carries 32.
        QTest::newRow("longer than 32 bytes") << QByteArray(45, 'n') << QByteArray(32, 'n');
    }
    void nameSetAndReported()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, reported);
        SimHost host;
        sendName(host, sent);
        const QByteArray r = request(host, Report::Cmd::ReadDriverName, Report::Resp::DriverName);
        QVERIFY(!r.isEmpty());
        // The field spans First through Last inclusive, hence the +1.
        const QByteArray field = r.mid(Report::NameReply::First, Report::NameReply::Last - Report::NameReply::First + 1);
        QCOMPARE(field.left(reported.size()), reported);
        // Every field byte after the reported name must be zero, so a shorter name leaves no stale
        // bytes behind.
        QCOMPARE(field.mid(reported.size()), QByteArray(field.size() - reported.size(), '\0'));
    }

    void savedValuesSurvive_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("unplug");
        QTest::newRow("saved, unplugged") << true << true;
        QTest::newRow("saved, restarted") << true << false;
        QTest::newRow("not saved, unplugged") << false << true;
        QTest::newRow("not saved, restarted") << false << false;
    }
    void savedValuesSurvive()
    {
        QFETCH(bool, save);
        QFETCH(bool, unplug);
        SimHost host;
        // Snapshot taken before any change, so the unsaved cases can be compared with what the
        // board starts with.
        const SimBoard::StoredSettings factory = host.board->storedSettings();
        sendDriverValues(host, CustomRegs, 66, 0x111, 0x122, 9, Mode::Default);
        sendName(host, "Kept");
        // Only the final position and the speed, acceleration and deceleration are given; maxSpeed
        // 777 is what is checked after the restart.
        host.sendTrajectory(0, 777, 888, 999);
        if (save)
            host.send(Report::Cmd::SaveDriverValues);
        if (unplug) {
            host.board->unplug();
            // The board stays unplugged for one second of simulated time before it comes back.
            host.advanceMs(1000);
            host.board->plug();
        } else {
            // A restart from the application lands in the boot loader, so a second Restart is
            // needed to get back to the application.
            host.send(Report::Cmd::Restart); // into the boot loader ...
            QVERIFY(host.awaitReconnect(1000));
            QCOMPARE(host.board->firmware(), SimBoard::Firmware::BootLoader);
            host.send(Report::Cmd::Restart); // ... and back
            QVERIFY(host.awaitReconnect(1000));
        }
        // Both the replug and the restart drop the connection, so the host has to open the device
        // again before it can ask anything.
        QVERIFY(host.open());
        QCOMPARE(host.board->firmware(), SimBoard::Firmware::Application);
        const QByteArray r = request(host, Report::Cmd::ReadDriverValues, Report::Resp::DriverValues);
        const QByteArray o = request(host, Report::Cmd::ReadOtherSettings, Report::Resp::OtherSettings);
        const QByteArray n = request(host, Report::Cmd::ReadDriverName, Report::Resp::DriverName);
        const quint16 ctrl = Bytes::le16(raw(r) + Report::DriverValuesReply::CtrlReg);
        const qint32 maxSpeed = qint32(Bytes::le32(raw(o) + Report::OtherSettingsReply::MaxSpeed));
        const QByteArray name = n.mid(Report::NameReply::First, 4);
        if (save) {
            QCOMPARE(ctrl, CustomRegs[0]);
            QCOMPARE(byteAt(r, Report::DriverValuesReply::TempLimit), quint8(66));
            QCOMPARE(maxSpeed, 777);
            QCOMPARE(name, QByteArray("Kept"));
        } else {
            // Without a save, both a power cycle and a restart bring back the factory register,
            // speed and name.
            QCOMPARE(ctrl, factory.values.registers[0]);
            QCOMPARE(maxSpeed, factory.motion.maxSpeed);
            QCOMPARE(name, factory.name.left(4));
        }
    }

    void streamCarriesTheRealTimeLayout()
    {
        SimHost host;
        host.board->setSupplyVoltage(24.0);
        host.board->setTemperature(30.0);
        // Only Bin2 is driven; the expected byte below also has the Enable and EndSwitch bits
        // without the test setting them.
        host.board->setInput(SimBoard::Bin2, true);
        host.send(Report::Cmd::EnableRTStream);
        QVERIFY(host.board->streaming());
        // The first sample must arrive within 50 ms of enabling the stream.
        const QByteArray r = host.awaitReply(Report::Resp::RTData, 50);
        QVERIFY(!r.isEmpty());
        // Converts the big-endian raw count back to volts; 24 V comes out as about 333 counts.
        const double volts = Bytes::be16(raw(r) + RT::SupplyVoltage) / 1024.0 * 3.3 * 49.2 / 2.2;
        QVERIFY(std::fabs(volts - 24.0) < 0.08); // one raw count is 0.072 V
        QVERIFY(std::fabs(Bytes::be16(raw(r) + RT::Temperature) * 0.125 - 30.0) < 0.2);
        QCOMPARE(byteAt(r, RT::InputBits), quint8(RT::Enable | RT::Bin2 | RT::EndSwitch));
        QCOMPARE(byteAt(r, RT::DriverState), quint8(SimBoard::Active));
        QCOMPARE(byteAt(r, RT::DriverMode), quint8(Mode::Default));
        // The factory current setting: CtrlReg 0x619 (gain index 2), CurrentReg 0x787 (code 0x87).
        QCOMPARE(byteAt(r, RT::CurrentGain), quint8(2));
        QCOMPARE(byteAt(r, RT::CurrentTorque), quint8(0x87));
        QCOMPARE(byteAt(r, RT::Faults), quint8(0));
        // The tick field must hold exactly one twentieth of SimBoard::TicksPerSecond.
        QCOMPARE(int(Bytes::le16(raw(r) + RT::TickCount)) * 20, SimBoard::TicksPerSecond);
        // Position and speed follow a move.
        host.sendTrajectory(-4000, 2000, 4000, 4000);
        host.advanceMs(500);
        // Discards the samples queued during the move, so the sample checked is one taken
        // afterwards.
        host.readAll();
        const QByteArray m = host.awaitReply(Report::Resp::RTData, 50);
        QVERIFY(qint32(Bytes::be32(raw(m) + RT::Position)) < 0);
        QVERIFY(qint32(Bytes::be32(raw(m) + RT::Speed)) < 0);
        QCOMPARE(byteAt(m, RT::DriverMode), quint8(Mode::Trajectory));
    }

    void streamPeriod_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<bool>("repliesPending");
        QTest::newRow("default 20 ms") << 0 << false;
        QTest::newRow("5 ms") << 5 << false;
        QTest::newRow("1 ms") << 1 << false;
        QTest::newRow("20 ms, replies waiting out a 5 ms latency") << 20 << true;
    }
    void streamPeriod()
    {
        QFETCH(int, periodMs);
        QFETCH(bool, repliesPending);
        SimHost host;
        // A period of 0 leaves the board's own period, which the expected count takes as 20 ms.
        if (periodMs)
            host.board->setStreamPeriodMs(periodMs);
        if (repliesPending) {
            host.board->setReplyLatencyUs(5000);
            host.board->setTransferTimeUs(0); // the sends below must not move the clock
        }
        const int period = periodMs ? periodMs : 20;
        host.send(Report::Cmd::EnableRTStream);
        // The first sample is awaited and not counted, so counting starts at a known point in the
        // stream.
        host.awaitReply(Report::Resp::RTData, 50);
        int count = 0;
        // Runs for 60 periods in 1 ms steps (1200 steps at the default period), so exactly 60
        // samples must arrive, none lost and none extra.
        for (int ms = 0; ms < 60 * period; ++ms) {
            if (repliesPending)
                host.send(Report::Cmd::ReadDriverName); // a reply is always waiting out its latency
            host.advanceMs(1);
            for (const QByteArray &r : host.readAll())
                count += byteAt(r, Report::In::ResponseCode) == Report::Resp::RTData;
        }
        // A sample queued behind a reply arrives once the reply's latency is over.
        for (int ms = 0; repliesPending && ms <= 5; ++ms) {
            host.advanceMs(1);
            for (const QByteArray &r : host.readAll())
                count += byteAt(r, Report::In::ResponseCode) == Report::Resp::RTData;
        }
        QCOMPARE(count, 60);
        // No report was thrown away for lack of room in the input queue.
        QCOMPARE(host.board->droppedInputReports(), 0);
    }

    void noStreamWithoutRequest()
    {
        SimHost host;
        // Ten default stream periods pass without EnableRTStream, and no report may appear.
        host.advanceMs(200);
        QVERIFY(host.readAll().isEmpty());
    }

    void driverStates()
    {
        SimHost host;
        // Each call asks the board for a fresh real-time report, so the state is read after
        // everything done before it.
        auto state = [&] { return byteAt(host.realTime(), RT::DriverState); };
        QCOMPARE(state(), quint8(SimBoard::Active));

        host.send(Report::Cmd::EnableDriver, [](unsigned char *d) { d[Report::EnableCmd::Enable] = 0; });
        QCOMPARE(state(), quint8(SimBoard::Sleep));
        // Sleep also clears the Enable input bit in the same report.
        QCOMPARE(byteAt(host.realTime(), RT::InputBits) & RT::Enable, 0);
        host.send(Report::Cmd::EnableDriver, [](unsigned char *d) { d[Report::EnableCmd::Enable] = 1; });
        QCOMPARE(state(), quint8(SimBoard::Active));

        // Idle after 10 s without motion, with the idle current word (factory 0x37A).
        host.advanceMs(9990);
        QCOMPARE(state(), quint8(SimBoard::Active));
        host.advanceMs(20);
        // 9990 ms still reads Active and 20 ms more reads Idle, so the idle timeout falls between
        // those two times.
        QCOMPARE(state(), quint8(SimBoard::Idle));
        // 0x37A splits into gain index 3 and code 0x7A, both reported separately in the stream.
        QCOMPARE(byteAt(host.realTime(), RT::CurrentGain), quint8(3));
        QCOMPARE(byteAt(host.realTime(), RT::CurrentTorque), quint8(0x7A));
        QCOMPARE(host.board->coilCurrent(), currentOf(0x37A));
        host.sendTrajectory(100, 1000, 1000, 1000);
        // Any trajectory wakes the driver from Idle within 5 ms.
        host.advanceMs(5);
        QCOMPARE(state(), quint8(SimBoard::Active));

        // Above the temperature limit (factory 85 degC): overheated, reduced current (0x33D).
        host.board->setTemperature(86);
        host.advanceMs(1);
        QCOMPARE(state(), quint8(SimBoard::Overheated));
        // 0x33D gives code 0x3D (61) at gain index 3, about 0.496 A through currentOf, half the
        // idle current.
        QCOMPARE(byteAt(host.realTime(), RT::CurrentTorque), quint8(0x3D));
        QCOMPARE(host.board->coilCurrent(), currentOf(0x33D));
        host.board->setTemperature(82); // within the hysteresis
        host.advanceMs(1);
        QCOMPARE(state(), quint8(SimBoard::Overheated));
        host.board->setTemperature(79);
        host.advanceMs(1);
        // 82 degC stays overheated and 79 degC does not, so the way back needs a drop to somewhere
        // between those two values below the limit.
        QCOMPARE(state(), quint8(SimBoard::Active));

        // No motor power below 8 V.
        host.board->setSupplyVoltage(7.5);
        QCOMPARE(state(), quint8(SimBoard::NoMotorPower));
        QCOMPARE(host.board->coilCurrent(), 0.0);
    }

    void thermalModel()
    {
        SimHost host;
        host.board->setAmbientTemperature(20);
        host.board->setTemperature(20);
        // The expected steady temperature below uses 6.0 as the rise per ampere squared; the
        // second argument is only exercised through how quickly the temperature settles.
        host.board->setThermalModel(6.0, 2.0);
        const double current = host.board->coilCurrent();
        QVERIFY(current > 1.0);
        // Ambient plus 6.0 times the square of the coil current; with a current above 1 A the rise
        // exceeds 6 degrees.
        const double steady = 20 + 6.0 * current * current;
        double previous = host.board->temperature();
        for (int s = 0; s < 10; ++s) {
            // The target alternates between 1000 and 0 every 2 s, so motion never pauses for the
            // 10 s that would make the driver idle and lower its current.
            host.sendTrajectory(s % 2 ? 0 : 1000, 1000, 1000, 1000); // keep it from turning idle
            host.advanceMs(2000);
            // The temperature must rise at every 2 s step, not overshoot and fall back.
            QVERIFY(host.board->temperature() > previous);
            previous = host.board->temperature();
        }
        // After 20 s the temperature must be within 1% of the predicted rise from the steady
        // value.
        QVERIFY(std::fabs(host.board->temperature() - steady) < 0.01 * (steady - 20));
        // Asleep, no current: it relaxes toward ambient.
        host.send(Report::Cmd::EnableDriver, [](unsigned char *d) { d[Report::EnableCmd::Enable] = 0; });
        // With the driver asleep and no current, 20 s must bring it back to within 1% of that same
        // rise above ambient.
        host.advanceMs(20000);
        QVERIFY(std::fabs(host.board->temperature() - 20) < 0.01 * (steady - 20));
    }

    void injectedFaultsShutDownUntilReset_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("over-temperature") << int(SimBoard::OverTemperature);
        QTest::newRow("channel A over-current") << int(SimBoard::OverCurrentA);
        QTest::newRow("channel B over-current") << int(SimBoard::OverCurrentB);
        QTest::newRow("channel A predriver") << int(SimBoard::PredriverA);
        QTest::newRow("channel B predriver") << int(SimBoard::PredriverB);
        QTest::newRow("low supply voltage") << int(SimBoard::LowSupplyVoltage);
    }
    void injectedFaultsShutDownUntilReset()
    {
        QFETCH(int, fault);
        SimHost host;
        // A far target, so the motor is still moving when the fault is injected.
        host.sendTrajectory(100000, 2000, 4000, 4000);
        host.advanceMs(500);
        QVERIFY(host.board->speed() > 0);
        host.board->injectFault(static_cast<unsigned char>(fault));
        host.advanceMs(1);
        // The Faults byte must equal exactly the single value injected, with no other bits set.
        QCOMPARE(int(byteAt(host.realTime(), RT::Faults)), fault);
        QCOMPARE(host.board->speed(), 0.0);
        QCOMPARE(host.board->coilCurrent(), 0.0);
        const double at = host.board->position();
        host.advanceMs(500);
        // Position must not change for 500 ms while the fault holds.
        QCOMPARE(host.board->position(), at);
        host.send(Report::Cmd::ResetFaults);
        QCOMPARE(int(byteAt(host.realTime(), RT::Faults)), 0);
        // After ResetFaults the coil current is back, without any further command.
        QVERIFY(host.board->coilCurrent() > 0);
    }

    void supplyDipLatchesLowVoltage()
    {
        SimHost host;
        // 6 V latches LowSupplyVoltage at once, without the clock moving.
        host.board->setSupplyVoltage(6.0);
        QCOMPARE(int(host.board->faults()), int(SimBoard::LowSupplyVoltage));
        host.send(Report::Cmd::ResetFaults); // still too low: stays
        QCOMPARE(int(host.board->faults()), int(SimBoard::LowSupplyVoltage));
        host.board->setSupplyVoltage(24.0);
        // The fault is latched: restoring the supply alone does not clear it, only a ResetFaults
        // sent once the voltage is high enough.
        QCOMPARE(int(host.board->faults()), int(SimBoard::LowSupplyVoltage));
        host.send(Report::Cmd::ResetFaults);
        QCOMPARE(int(host.board->faults()), 0);
    }

    void thermalShutdown()
    {
        SimHost host;
        // One degree above the shutdown threshold latches OverTemperature after a single
        // millisecond.
        host.board->setTemperature(SimBoard::ShutdownTemperature + 1);
        host.advanceMs(1);
        QCOMPARE(int(host.board->faults()), int(SimBoard::OverTemperature));
        host.send(Report::Cmd::ResetFaults); // still hot
        QCOMPARE(int(host.board->faults()), int(SimBoard::OverTemperature));
        // 60 degC is below both the shutdown threshold and the factory limit of 85, so the next
        // reset clears the fault.
        host.board->setTemperature(60);
        host.send(Report::Cmd::ResetFaults);
        QCOMPARE(int(host.board->faults()), 0);
    }

    void pwmModeFollowsRegisters()
    {
        SimHost host;
        // A copy, so CustomRegs keeps bit 8 clear for the switch back to stepper mode at the end.
        auto regs = CustomRegs;
        host.send(Report::Cmd::WritePWM, [](unsigned char *d) { d[Report::PwmCmd::ForwardA] = 40; });
        QCOMPARE(int(host.board->pwmOutputs().forwardA), 0); // stepper mode: not taken
        regs[2] |= 0x100; // OffTimeReg bit 8: DC-motor mode
        // The temperature limit, idle and reduced currents passed here are the factory values
        // named in driverStates; only the OffTimeReg bit and the DcMotor mode differ from a plain
        // stepper setup.
        sendDriverValues(host, regs, 85, 0x37A, 0x33D, 1, Mode::DcMotor);
        const QByteArray rt = host.realTime();
        QCOMPARE(byteAt(rt, RT::DriverState), quint8(SimBoard::PwmMode));
        QCOMPARE(byteAt(rt, RT::DriverMode), quint8(Mode::DcMotor));
        host.send(Report::Cmd::WritePWM, [](unsigned char *d) {
            // The period is a little-endian 32-bit field; the duty bytes sit at their own offsets
            // in the same command.
            Bytes::putLe32(d + Report::PwmCmd::Period, 23);
            d[Report::PwmCmd::ForwardA] = 40;
            d[Report::PwmCmd::ReverseB] = 100;
        });
        QCOMPARE(host.board->pwmOutputs().period, 23);
        QCOMPARE(int(host.board->pwmOutputs().forwardA), 40);
        QCOMPARE(int(host.board->pwmOutputs().reverseB), 100);
        // A trajectory does not move a DC motor.
        host.sendTrajectory(1000, 1000, 1000, 1000);
        host.advanceMs(500);
        // The motor is not moving; the position must stay 0.0 after 500 ms despite the trajectory.
        QCOMPARE(host.board->position(), 0.0);
        // Back to stepper mode.
        sendDriverValues(host, CustomRegs, 85, 0x37A, 0x33D, 1, Mode::Default);
        // Writing registers with bit 8 clear and the Default mode leaves PWM mode straight away.
        QCOMPARE(byteAt(host.realTime(), RT::DriverState), quint8(SimBoard::Active));
    }

    void replyLatencyAndTransferTime()
    {
        SimHost host;
        host.board->setReplyLatencyUs(5000);
        host.board->setTransferTimeUs(1000);
        // Reads the clock before sending, so the time the send itself takes can be measured.
        const qint64 before = host.clock->nowUs();
        host.send(Report::Cmd::ReadDriverValues);
        // The write itself took one transfer time.
        QCOMPARE(host.clock->nowUs() - before, qint64(1000));
        host.send(Report::Cmd::ReadDriverName);
        // Replies: 5 ms after each request's arrival plus one transfer each.
        host.advanceMs(4);
        QVERIFY(host.readAll().isEmpty());
        host.advanceMs(1);
        QCOMPARE(host.readAll().size(), 1);
        host.advanceMs(1);
        QCOMPARE(host.readAll().size(), 1);
    }

    void inputLinkCarriesOneReportPerTransferTime_data()
    {
        QTest::addColumn<int>("transferUs");
        QTest::newRow("full speed, 1 ms") << 1000;
        QTest::newRow("2 ms") << 2000;
    }
    void inputLinkCarriesOneReportPerTransferTime()
    {
        QFETCH(int, transferUs);
        SimHost host;
        host.board->setReplyLatencyUs(0);
        host.board->setTransferTimeUs(transferUs);
        host.board->setStreamPeriodMs(1); // the stream alone would fill a 1 ms link
        // Taken before the sends, since each send also moves the clock by one transfer time.
        const qint64 start = host.clock->nowUs();
        host.send(Report::Cmd::EnableRTStream);
        for (int i = 0; i < 10; ++i)
            host.send(Report::Cmd::ReadDriverValues);
        int total = 0, replies = 0;
        for (int ms = 0; ms < 300; ++ms) {
            host.advanceMs(1);
            for (const QByteArray &r : host.readAll()) {
                ++total;
                replies += byteAt(r, Report::In::ResponseCode) == Report::Resp::DriverValues;
            }
            // Reports received can never exceed elapsed time divided by the transfer time; this is
            // checked every millisecond, not only at the end.
            QVERIFY(total <= (host.clock->nowUs() - start) / transferUs);
        }
        // All ten replies must get through despite the stream filling the link, and the queue
        // drops nothing.
        QCOMPARE(replies, 10); // delayed behind the stream, never lost
        QCOMPARE(host.board->droppedInputReports(), 0);
    }

    void streamSkipsSamplesTheLinkCannotCarry()
    {
        SimHost host;
        host.board->setReplyLatencyUs(0);
        host.board->setTransferTimeUs(2000);
        host.board->setStreamPeriodMs(1); // twice what the link carries
        host.send(Report::Cmd::EnableRTStream);
        int samples = 0;
        for (int ms = 0; ms < 300; ++ms) {
            host.advanceMs(1);
            samples += host.readAll().size();
        }
        // 300 ms over a 2 ms link carries at most 150 reports, so about half of the 1 ms samples
        // must be skipped; 140 leaves room for the start.
        QVERIFY(samples >= 140 && samples <= 150);
        // No backlog of samples holds a reply up.
        host.send(Report::Cmd::ReadDriverName);
        // Must arrive within 4 ms, so skipped samples do not pile up ahead of a reply.
        QVERIFY(!host.awaitReply(Report::Resp::DriverName, 4).isEmpty());
    }

    void thousandReportsPerSecondAreAllDecoded()
    {
        SimHost host;
        host.board->setReplyLatencyUs(0);
        const qint64 start = host.clock->nowUs();
        for (int i = 0; i < 1000; ++i)
            host.send(Report::Cmd::SetHome);
        // The link carries exactly one report per millisecond, and the board takes them all.
        QCOMPARE(host.clock->nowUs() - start, qint64(1'000'000));
        // Every one of the 1000 commands must be recorded; none are merged or lost at this rate.
        QCOMPARE(host.board->commandsWithCode(Report::Cmd::SetHome).size(), 1000);
    }

    void droppedReplies()
    {
        SimHost host;
        // Drops the next two ReadDriverValues replies only; the name request between them is still
        // answered, and the third values request gets its reply.
        host.board->dropReplies(Report::Cmd::ReadDriverValues, 2);
        QVERIFY(request(host, Report::Cmd::ReadDriverValues, Report::Resp::DriverValues).isEmpty());
        QVERIFY(!request(host, Report::Cmd::ReadDriverName, Report::Resp::DriverName).isEmpty());
        QVERIFY(request(host, Report::Cmd::ReadDriverValues, Report::Resp::DriverValues).isEmpty());
        QVERIFY(!request(host, Report::Cmd::ReadDriverValues, Report::Resp::DriverValues).isEmpty());
        // With no count given, every DeviceInfo reply here is dropped until stopDroppingReplies.
        host.board->dropReplies(Report::Cmd::DeviceInfo);
        for (int i = 0; i < 3; ++i)
            QVERIFY(request(host, Report::Cmd::DeviceInfo, Report::Resp::DeviceInfo).isEmpty());
        host.board->stopDroppingReplies();
        QVERIFY(!request(host, Report::Cmd::DeviceInfo, Report::Resp::DeviceInfo).isEmpty());
    }

    void boundedInputQueue()
    {
        SimHost host;
        host.board->setStreamPeriodMs(1);
        host.send(Report::Cmd::EnableRTStream);
        // Nothing is read for 500 ms at one sample per millisecond, so the queue fills and further
        // samples are counted as dropped.
        host.advanceMs(500);
        // The queue stops at its capacity instead of growing.
        QCOMPARE(host.board->queuedInputReports(), SimHidDevice::DefaultQueueCapacity);
        QVERIFY(host.board->droppedInputReports() > 0);
    }

    void scheduledUnplugAndReplug()
    {
        SimHost host;
        host.send(Report::Cmd::EnableRTStream);
        // Unplugs at 50 ms; the checks below show the board comes back 100 ms after that, at 150
        // ms.
        host.board->scheduleUnplug(50, 100);
        host.advanceMs(49);
        // Samples still arrive up to 49 ms.
        QVERIFY(!host.readAll().isEmpty());
        host.advanceMs(1);
        unsigned char in[Report::InBufferSize];
        // The old handle fails once the board is gone, and opening fails until it comes back.
        QCOMPARE(host.backend.read(host.handle, in, sizeof in), -1);
        QVERIFY(!host.open());
        host.advanceMs(99);
        QVERIFY(!host.open());
        host.advanceMs(1);
        QVERIFY(host.open());
        QCOMPARE(host.board->firmware(), SimBoard::Firmware::Application);
        // After the replug the stream is off until requested again.
        QVERIFY(!host.board->streaming()); // a fresh start: the host must ask again
    }

    void commandRecordKeepsDecodedReports()
    {
        SimHost host;
        // Clears earlier records, so the trajectory below is the only command recorded.
        host.board->clearCommands();
        host.sendTrajectory(1234, 1, 2, 3);
        QCOMPARE(host.board->commands().size(), 1);
        const SimBoard::Command &c = host.board->commands().first();
        QCOMPARE(c.code(), Report::Cmd::WriteTrajectory);
        // The record is marked scrambled, yet data already holds the payload that FinalPosition is
        // read from as 1234.
        QVERIFY(c.scrambled);
        QCOMPARE(c.firmware, SimBoard::Firmware::Application);
        QCOMPARE(Bytes::le32(raw(c.data) + Report::TrajectoryCmd::FinalPosition), 1234u);
    }
};

// The Q_OBJECT test class is defined in this .cpp, so its moc output is included right after;
// QTEST_GUILESS_MAIN runs each private slot as a test without a GUI application.
QTEST_GUILESS_MAIN(TestSimBoard)
#include "test_sim_board.moc"
