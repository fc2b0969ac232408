// Decoding and filtering of the 0xA0 real-time reports.
#include "link_fixture.h"

#include "byte_order.h"

#include <QSignalSpy>
#include <QtTest>
#include <array>

// Offsets are written out as the board's report has them, not taken from the
// layout header under test.

namespace {

// Builds one input report of Report::InSize bytes, zero-filled except for the real-time response
// code, so each test sets only the fields it checks; every setter returns the builder so calls
// chain.
struct RtReportBuilder {
    std::array<unsigned char, Report::InSize> buffer{};
    RtReportBuilder() { buffer[Report::In::ResponseCode] = Report::Resp::RTData; }
    unsigned char *raw() { return buffer.data(); }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char *>(buffer.data()), Report::InSize); }
    // The raw supply reading is stored big-endian at byte 8.
    RtReportBuilder &voltageRaw(unsigned v) { Bytes::putBe16(raw() + 8, v); return *this; }
    // Converts volts to the raw count the decoder divides back, rounding to nearest with the +0.5:
    // 24 V gives 24 × 2252.8 / 162.36 ≈ 333.01, so 333 is stored.
    RtReportBuilder &volts(double v) { return voltageRaw(static_cast<unsigned>(v * 1024.0 * 2.2 / (3.3 * 49.2) + 0.5)); }
    RtReportBuilder &temperatureRaw(unsigned t) { Bytes::putBe16(raw() + 44, t); return *this; }
    RtReportBuilder &inputs(unsigned char bits) { raw()[6] = bits; return *this; }
    RtReportBuilder &current(unsigned char gainIndex, unsigned char torque)
    {
        raw()[48] = gainIndex;
        raw()[49] = torque;
        return *this;
    }
    RtReportBuilder &faults(unsigned char f) { raw()[54] = f; return *this; }
    RtReportBuilder &state(unsigned char s, unsigned char m) { raw()[46] = s; raw()[47] = m; return *this; }
};

// Copies the report into the link's input buffer and runs the real-time decoder on it without any
// USB traffic; the report must be InSize bytes long, as the builder's always are.
void decode(ZerodeDRV &link, const QByteArray &report)
{
    std::copy(report.begin(), report.end(), link.InReport);
    link.DecodeRTData();
}

} // namespace

class TestRtData : public QObject
{
    Q_OBJECT
private slots:
    // Raw 0x0100 (256) maps back through the builder's formula to 256 × 162.36 / 2252.8 = 18.45 V,
    // and 0x006E (110) to about 7.93 V; motor power is reported for the higher reading only.
    void supplyVoltage_data()
    {
        QTest::addColumn<unsigned>("raw");
        QTest::addColumn<double>("volts");
        QTest::addColumn<bool>("power");
        QTest::newRow("0x0100") << 0x0100u << 18.45 << true;
        QTest::newRow("0x006E") << 0x006Eu << 7.93 << false;
    }
    void supplyVoltage()
    {
        QFETCH(unsigned, raw);
        QFETCH(double, volts);
        QFETCH(bool, power);
        ZerodeDRV link;
        decode(link, RtReportBuilder().voltageRaw(raw).bytes());
        QVERIFY(qAbs(link.RT.SupplyVoltage - volts) < 0.005);
        QCOMPARE(link.RT.MotorPowerAvailable, power);
    }

    // Each row has the enable bit and a 24 V supply unless it tests one of them. The first two
    // rows differ only in gain index, and their currents differ by the factor of 8 that their
    // names (gain 5 against gain 40) imply. A fault bit, a cleared enable bit or a 5 V supply each
    // force the decoded current to zero.
    void motorCurrent_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<double>("amps");
        const unsigned char enabled = 0x02; // input bit 1
        QTest::newRow("gain 5, torque 128") << RtReportBuilder().volts(24).inputs(enabled).current(0, 128).bytes() << 8.333;
        QTest::newRow("gain 40, torque 128") << RtReportBuilder().volts(24).inputs(enabled).current(3, 128).bytes() << 1.042;
        QTest::newRow("a fault") << RtReportBuilder().volts(24).inputs(enabled).current(0, 128).faults(0x02).bytes() << 0.0;
        QTest::newRow("asleep") << RtReportBuilder().volts(24).inputs(0).current(0, 128).bytes() << 0.0;
        QTest::newRow("no motor power") << RtReportBuilder().volts(5).inputs(enabled).current(0, 128).bytes() << 0.0;
    }
    void motorCurrent()
    {
        QFETCH(QByteArray, report);
        QFETCH(double, amps);
        ZerodeDRV link;
        decode(link, report);
        QVERIFY2(qAbs(link.RT.MotorCurrent - amps) < 0.001, qPrintable(QString::number(link.RT.MotorCurrent)));
    }

    void filterTakesTheMeanOfTheMiddleThree_data()
    {
        QTest::addColumn<QList<double>>("samples"); // oldest first
        QTest::addColumn<double>("filtered");
        // Sorted, the samples are 10 20 30 40 50; dropping the smallest and the largest leaves 20,
        // 30 and 40, whose mean is 30.
        QTest::newRow("10 30 20 50 40") << QList<double>{10, 30, 20, 50, 40} << 30.0;
        // The oldest sample must reach the last slot of the history to be dropped as the largest.
        QTest::newRow("50 10 20 30 40") << QList<double>{50, 10, 20, 30, 40} << 30.0;
    }
    void filterTakesTheMeanOfTheMiddleThree()
    {
        QFETCH(QList<double>, samples);
        QFETCH(double, filtered);
        ZerodeDRV link;
        // Each sample is a separate report decoded by the same link, so the filter history builds
        // up across the calls.
        for (double v : samples)
            decode(link, RtReportBuilder().volts(v).bytes());
        // The tolerance allows for volts() rounding each sample to a whole raw count.
        QVERIFY2(qAbs(link.RT.SupplyVoltageFiltered - filtered) < 0.05, qPrintable(QString::number(link.RT.SupplyVoltageFiltered)));
    }

    // The history starts at zero, so a steady 24° shows in the middle-three mean only as it
    // displaces the zeros: 0, then (0+0+24)/3 = 8, then 16, then 24 once three slots hold it, and
    // 24 after that.
    void filterStartsFromZeroHistory()
    {
        ZerodeDRV link;
        const double expected[] = {0.0, 8.0, 16.0, 24.0, 24.0};
        for (double e : expected) {
            link.RT.Temperature = 24.0; // steady reading: the running average stays put
            // The raw temperature is in eighths of a degree, so 24 * 8 reads as 24°.
            decode(link, RtReportBuilder().temperatureRaw(24 * 8).bytes());
            QCOMPARE(link.RT.Temperature, 24.0);
            QVERIFY2(qAbs(link.RT.TemperatureFiltered - e) < 1e-9, qPrintable(QString::number(link.RT.TemperatureFiltered)));
        }
    }

    // A previous 20° and a new reading of 40° (raw 320) average to 30°, halfway between them.
    void temperatureMovesHalfway()
    {
        ZerodeDRV link;
        link.RT.Temperature = 20.0;
        decode(link, RtReportBuilder().temperatureRaw(40 * 8).bytes());
        QCOMPARE(link.RT.Temperature, 30.0);
    }

    // All input bits and all fault bits are set; 0xFF in the fault byte decodes as 0x3F, so only
    // the low six fault bits are kept.
    void fieldsAndBits()
    {
        ZerodeDRV link;
        RtReportBuilder b;
        b.inputs(0x7F | 0x80).state(9, 77).faults(0xFF);
        // Position and speed are big-endian 32-bit words at bytes 20 and 24 and must decode back
        // as signed values, negative ones included.
        Bytes::putBe32(b.raw() + 20, static_cast<quint32>(-123456));
        Bytes::putBe32(b.raw() + 24, static_cast<quint32>(-7007));
        // The tick count at byte 56 is little-endian, unlike the other fields: 0x34 then 0x12 read
        // as 0x1234 = 4660, and times 20 that gives 93200.
        b.raw()[56] = 0x34;
        b.raw()[56 + 1] = 0x12;
        decode(link, b.bytes());
        QCOMPARE(link.RT.TrajCalcTickRate, 0x1234 * 20);
        QCOMPARE(link.RT.FaultFlags, 0x3F);
        QCOMPARE(link.RT.DriverState, 9); // out of range values are carried as received
        QCOMPARE(link.RT.DriverMode, 77);
        QVERIFY(link.RT.InBootloaderOverride && link.RT.DriverEnabled && link.RT.InStep && link.RT.InDir && link.RT.InBin1
                && link.RT.InBin2 && link.RT.InEndSwitch);
        QCOMPARE(link.RT.CurrentPosition, -123456);
        QCOMPARE(link.RT.CurrentSpeed, -7007);

        // A second report on the same link must replace every input flag rather than add to the
        // earlier ones, so only the two bits set here, 0x08 and 0x40, leave flags true.
        decode(link, RtReportBuilder().inputs(0x08 | 0x40).bytes());
        QVERIFY(!link.RT.DriverEnabled && !link.RT.InStep && link.RT.InDir && !link.RT.InBin1 && link.RT.InEndSwitch);
    }

    // Driver mode 6 sets AutoRunMode in the driver settings, and a later report in mode 1 does not
    // clear it; only mode 1 from the start leaves it clear.
    void speedModeLatchesAutoRun()
    {
        ZerodeDRV link;
        decode(link, RtReportBuilder().state(2, 1).bytes());
        QVERIFY(!link.DrvSettings.AutoRunMode);
        decode(link, RtReportBuilder().state(2, 6).bytes());
        QVERIFY(link.DrvSettings.AutoRunMode);
        decode(link, RtReportBuilder().state(2, 1).bytes());
        QVERIFY(link.DrvSettings.AutoRunMode);
    }

    // Goes through the receive path: the fixture's board queues the report, and one timer tick
    // reads and decodes it, emits newRTDataAvailable exactly once and writes nothing to the log.
    void receiveTickDecodesAndSignals()
    {
        LinkFixture f;
        auto board = f.connectBoard();
        QSignalSpy rt(&f.link, &ZerodeDRV::newRTDataAvailable);
        board->queueInputReport(RtReportBuilder().voltageRaw(0x0100).bytes());
        f.link.USBRXTimerHandler();
        QCOMPARE(rt.count(), 1);
        QVERIFY(qAbs(f.link.RT.SupplyVoltage - 18.45) < 0.005);
        QVERIFY(f.log.lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRtData)
#include "test_rtdata.moc"
