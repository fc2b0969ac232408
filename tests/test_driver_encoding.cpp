// Driver settings model: current encoding, register encoding and decoding,
// the two text forms and the parsing of configuration strings.
#include "driver_encoding.h"
#include "settings_text.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace DriverEncoding;

namespace {

// A name column followed by the thirteen settings-text fields. Its I2C address is 0, which
// settling lifts to 1, so texts built from the settled record end in ;1 while the unsettled parse
// ends in ;0.
const QString DefaultPreset = QStringLiteral("Default configuration;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;0");

// What the Driver setup tab does to a record when it shows it and reads it
// back: the I2C spin box clamps to 1..127, the sliders take the codes of the
// times, and the pre-driver speed selects the gate driver codes.
DrvSettingsRecord settledByControls(DrvSettingsRecord s)
{
    // I2CAddress is a byte, so only 0 and 128..255 change here: 0 becomes 1 and 200 becomes 127.
    s.I2CAddress = static_cast<quint8>(qBound(1, int(s.I2CAddress), 127));
    // The codes are derived from the times rather than kept from the parsed record, so the
    // register encoding sees what the sliders would send. For example, 1.0 us gives 49 and 15.0 us
    // gives 29.
    s.TBLANK = blankingCodeFromTime(s.BlankingTime);
    s.TOFF = halfMicrosecondCodeFromTime(s.FixedOffTime);
    s.TDECAY = halfMicrosecondCodeFromTime(s.MixedDecayTime);
    // Speeds outside 0..3, including -1 for no selection, yield the Fast codes DTIME 0, TDRIVE 2
    // and IDRIVE 1.
    const PredriverCodes p = predriverCodes(s.PredriverSpeed);
    s.DTIME = p.DTIME;
    s.TDRIVE = p.TDRIVE;
    s.IDRIVE = p.IDRIVE;
    return s;
}

// Parses a name-first configuration string over a default record, then settles it as the tab
// would.
DrvSettingsRecord fromPreset(const QString &text)
{
    // Starting from a default record means that anything the string does not carry stays at its
    // default.
    const auto parsed = SettingsText::applyConfigurationString(text, DrvSettingsRecord());
    // A rejected string gives an unsettled default record, so a broken preset shows up as
    // mismatched text or registers rather than as a dereferenced empty optional.
    return parsed ? settledByControls(*parsed) : DrvSettingsRecord();
}

} // namespace

class TestDriverEncoding : public QObject
{
    Q_OBJECT
private slots:
    // At gain index 3 the code is amperes × 122.88 (255 at 2125/1024 A), truncated, and each lower
    // index halves that factor. The highest index whose code fits in 255 is chosen. For 2.2 A,
    // index 3 gives 270.3, which is too large, and index 2 gives 135.2, so the code is 135.
    void currentEncoding_data()
    {
        QTest::addColumn<double>("amperes");
        QTest::addColumn<int>("gainIndex");
        QTest::addColumn<int>("code");
        QTest::newRow("2.2 A") << 2.2 << 2 << 135;
        // 1.0 × 122.88 = 122.88, which truncates to 122. Likewise 0.5 A gives 61.44, which
        // truncates to 61.
        QTest::newRow("1.0 A") << 1.0 << 3 << 122;
        QTest::newRow("0.5 A") << 0.5 << 3 << 61;
        // At 6.0 A, index 3 gives 737 and index 2 gives 368, both too large. Index 1 gives 184.3,
        // so the code is 184.
        QTest::newRow("6.0 A") << 6.0 << 1 << 184;
        // 15.0 A needs index 0: 15 × 122.88 / 8 = 230.4, which truncates to 230.
        QTest::newRow("15.0 A") << 15.0 << 0 << 230;
        QTest::newRow("0.0 A") << 0.0 << 3 << 0;
        // 2125/1024 A gives exactly 255.0 at gain 40; the next double just above it does not.
        QTest::newRow("code exactly 255 keeps gain 40") << 2.0751953125 << 3 << 255;
        QTest::newRow("code just above 255 halves the gain") << std::nextafter(2.0751953125, 3.0) << 2 << 127;
        // Index 0 is the last resort, so a code above 255 there is held at 255 instead of
        // wrapping.
        QTest::newRow("too large for gain 5 saturates") << 100.0 << 0 << 255;
        // Negative, NaN and infinite requests all encode like 0 A: code 0 at gain index 3.
        QTest::newRow("negative") << -1.0 << 3 << 0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 3 << 0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 3 << 0;
    }
    void currentEncoding()
    {
        QFETCH(double, amperes);
        QFETCH(int, gainIndex);
        QFETCH(int, code);
        const CurrentCode c = encodeCurrent(amperes);
        QCOMPARE(c.gainIndex, gainIndex);
        QCOMPARE(c.code, code);
    }

    void decodingLiesWithinOneCodeBelowTheRequest_data()
    {
        QTest::addColumn<double>("amperes");
        // Requests from 0.1 A to 14.8 A in steps of 0.7 A give 22 rows that reach every gain
        // index.
        for (int tenths = 1; tenths <= 150; tenths += 7)
            QTest::addRow("%d.%d A", tenths / 10, tenths % 10) << tenths / 10.0;
    }
    void decodingLiesWithinOneCodeBelowTheRequest()
    {
        QFETCH(double, amperes);
        const CurrentCode c = encodeCurrent(amperes);
        const double decoded = decodeCurrent(c.code, c.gainIndex);
        const double oneCode = decodeCurrent(1, c.gainIndex);
        // Because encoding truncates, the decoded value never exceeds the request, apart from a
        // 1e-12 allowance for rounding. It falls short by less than the value of one code at the
        // chosen gain.
        QVERIFY2(decoded <= amperes + 1e-12 && amperes - decoded < oneCode,
                 qPrintable(QStringLiteral("%1 A decodes to %2 A").arg(amperes).arg(decoded)));
        // The word form carries the gain index from bit 8 upward and the code in the low byte. For
        // 2.2 A that is (2 << 8) | 135 = 0x287.
        QCOMPARE(decodeCurrentWord((quint32(c.gainIndex) << 8) | quint32(c.code)), decoded);
    }

    void decodedCurrentOfTheDefault()
    {
        const CurrentCode c = encodeCurrent(2.2);
        // Code 135 at gain index 2 decodes to 135 / 61.44 = 2.197 A, which is 2197 mA.
        QCOMPARE(qRound(decodeCurrent(c.code, c.gainIndex) * 1000), 2197);
    }

    void predriverTable_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("dtime");
        QTest::addColumn<int>("tdrive");
        QTest::addColumn<int>("idrive");
        QTest::newRow("Fast") << 0 << 0 << 2 << 1;
        QTest::newRow("Medium") << 1 << 1 << 2 << 1;
        QTest::newRow("Slow") << 2 << 2 << 3 << 1;
        QTest::newRow("Slowest") << 3 << 3 << 3 << 0;
        // Both -1 and 4 fall outside the four speeds and get the Fast row.
        QTest::newRow("no selection") << -1 << 0 << 2 << 1;
        QTest::newRow("beyond the list") << 4 << 0 << 2 << 1;
    }
    void predriverTable()
    {
        QFETCH(int, speed);
        QFETCH(int, dtime);
        QFETCH(int, tdrive);
        QFETCH(int, idrive);
        const PredriverCodes p = predriverCodes(speed);
        QCOMPARE(p.DTIME, dtime);
        QCOMPARE(p.TDRIVE, tdrive);
        QCOMPARE(p.IDRIVE, idrive);
    }

    void timeCodes_data()
    {
        QTest::addColumn<bool>("blanking");
        QTest::addColumn<double>("microseconds");
        QTest::addColumn<int>("code");
        // Blanking codes step by 0.02 us, starting at 0.02 us for code 0. So code = t / 0.02 - 1:
        // 0.06 us gives 2, 1.0 us gives 49 and 5.12 us gives 255.
        QTest::newRow("blanking 0.06 us") << true << 0.06 << 2;
        QTest::newRow("blanking 1.0 us") << true << 1.0 << 49;
        QTest::newRow("blanking minimum") << true << 0.02 << 0;
        QTest::newRow("blanking maximum") << true << 5.12 << 255;
        // Off-time and mixed-decay codes step by 0.5 us, starting at 0.5 us. So 15.0 us gives 15 /
        // 0.5 - 1 = 29, and 128 us gives 255.
        QTest::newRow("off time 15.0 us") << false << 15.0 << 29;
        QTest::newRow("off time 5.5 us") << false << 5.5 << 10;
        QTest::newRow("mixed decay 0.5 us") << false << 0.5 << 0;
        QTest::newRow("half-us maximum") << false << 128.0 << 255;
    }
    void timeCodes()
    {
        QFETCH(bool, blanking);
        QFETCH(double, microseconds);
        QFETCH(int, code);
        QCOMPARE(blanking ? blankingCodeFromTime(microseconds) : halfMicrosecondCodeFromTime(microseconds), code);
        // The reverse conversion must return exactly the listed time, so every row must lie on its
        // grid.
        QCOMPARE(blanking ? blankingTimeFromCode(code) : halfMicrosecondTimeFromCode(code), microseconds);
    }

    // Times far outside the range come from configuration strings and files;
    // rounding them as an int first would overflow.
    void timesBeyondTheCodesGiveTheNearestEnd_data()
    {
        QTest::addColumn<bool>("blanking");
        QTest::addColumn<double>("microseconds");
        QTest::addColumn<int>("code");
        // 1666666666666 us is about 8e13 blanking codes, far beyond any int, yet it must still
        // give the top code.
        QTest::newRow("blanking 1666666666666 us") << true << 1666666666666.0 << 255;
        QTest::newRow("blanking -1e300 us") << true << -1e300 << 0;
        // NaN has no nearest end and is expected to give code 0.
        QTest::newRow("blanking NaN") << true << std::nan("") << 0;
        QTest::newRow("off time 1e12 us") << false << 1e12 << 255;
        // 300 us does not overflow an int, but it lies past 128 us, the top half-microsecond time,
        // so it saturates to 255.
        QTest::newRow("off time 300 us") << false << 300.0 << 255;
        QTest::newRow("off time -3e9 us") << false << -3e9 << 0;
    }
    void timesBeyondTheCodesGiveTheNearestEnd()
    {
        QFETCH(bool, blanking);
        QFETCH(double, microseconds);
        QFETCH(int, code);
        QCOMPARE(blanking ? blankingCodeFromTime(microseconds) : halfMicrosecondCodeFromTime(microseconds), code);
    }

    // All 256 codes must survive the trip to a time and back on both grids, so rounding inside the
    // conversions can never move a code to its neighbour.
    void everyCodeMapsBackToItself()
    {
        for (int code = 0; code <= 255; ++code) {
            QCOMPARE(blankingCodeFromTime(blankingTimeFromCode(code)), code);
            QCOMPARE(halfMicrosecondCodeFromTime(halfMicrosecondTimeFromCode(code)), code);
        }
    }

    void presetEncoding_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("registerDump");
        QTest::addColumn<QString>("settingsText");
        // The register dump shows the temperature limit in decimal among the hex words, with the
        // settled I2C address last. The settings text differs from the preset only in the settled
        // I2C address and in the blanking time, which is printed with two decimals.
        QTest::newRow("Default configuration")
            << DefaultPreset << "0x619;0x787;0x01D;0x031;0x500;0xF00;0x5AF;0x000;85;0x37A;0x33D;0x01"
            << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;1";
        QTest::newRow("Low temp configuration")
            << "Low temp configuration;3;2.2;1.0;45;0.5;1;5;1.0;0;0.5;15.0;0;0"
            << "0x619;0x787;0x01D;0x031;0x500;0xF00;0x5AF;0x000;45;0x37A;0x33D;0x01"
            << "3;2.2;1.0;45;0.5;1;5;1.00;0;0.5;15.0;0;1";
        // Fields already at their highest accepted values pass unchanged into both text forms, so
        // neither text form clamps a value the record accepts.
        QTest::newRow("every field at its top")
            << "Top;8;6.0;15.0;120;6.0;3;2;0.02;1;128.0;128.0;1;127"
            << "0xD41;0x7B8;0x1FF;0x100;0x2FF;0xF00;0x0FF;0x000;120;0x0E6;0x1B8;0x7F"
            << "8;6.0;15.0;120;6.0;3;2;0.02;1;128.0;128.0;1;127";
    }
    void presetEncoding()
    {
        QFETCH(QString, preset);
        QFETCH(QString, registerDump);
        QFETCH(QString, settingsText);
        const DrvSettingsRecord s = fromPreset(preset);
        QCOMPARE(SettingsText::registersToText(settingsToRegisters(s), s.I2CAddress), registerDump);
        QCOMPARE(SettingsText::settingsToText(s), settingsText);
    }

    void defaultPresetCodes()
    {
        const DrvSettingsRecord s = fromPreset(DefaultPreset);
        QCOMPARE(s.I2CAddress, quint8(1));
        QCOMPARE(s.TBLANK, 49);
        QCOMPARE(s.TOFF, 29);
        QCOMPARE(s.TDECAY, 0);
    }

    // A field beyond its register bits is held at the largest value the bits
    // carry and leaves every other bit as the in-range encoding has it.
    void outOfRangeFieldsStayInTheirBits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("registerIndex");
        QTest::addColumn<uint>("expected");
        // Base: the settled "Default configuration".
        QTest::newRow("step mode 100") << 0 << 100 << 0 << 0x679u;
        QTest::newRow("step mode -3") << 0 << -3 << 0 << 0x601u;
        QTest::newRow("TOFF 300") << 1 << 300 << 2 << 0x0FFu;
        QTest::newRow("TBLANK -1") << 2 << -1 << 3 << 0x000u;
        QTest::newRow("adaptive blanking 5") << 3 << 5 << 3 << 0x131u;
        QTest::newRow("decay mode 9") << 4 << 9 << 4 << 0x700u;
        // DTIME has no word of its own; it lies in the control word, so a value of 7 turns 0x619
        // into 0xE19.
        QTest::newRow("DTIME 7") << 5 << 7 << 0 << 0xE19u;
        // The temperature limit word is a whole byte, held within 0..255.
        QTest::newRow("temperature 300") << 6 << 300 << 8 << 255u;
        QTest::newRow("temperature -5") << 6 << -5 << 8 << 0u;
    }
    void outOfRangeFieldsStayInTheirBits()
    {
        QFETCH(int, field);
        QFETCH(int, value);
        QFETCH(int, registerIndex);
        QFETCH(uint, expected);
        DrvSettingsRecord s = fromPreset(DefaultPreset);
        // The order of these pointers defines the field column: 0 is step mode and 6 is the
        // temperature limit.
        int *fields[] = {&s.StepMode, &s.TOFF, &s.TBLANK, &s.AdaptiveBlanking, &s.DecayMode, &s.DTIME,
                         &s.TemperatureLimit};
        *fields[field] = value;
        const DriverRegistersRecord r = settingsToRegisters(s);
        // The order of these words defines registerIndex; the temperature limit word is index 8.
        const quint32 words[] = {r.CtrlReg, r.CurrentReg, r.OffTimeReg, r.BlankReg, r.DecayReg,
                                 r.Reg5, r.DriveReg, r.Reg7, r.TempLimitWord};
        QCOMPARE(uint(words[registerIndex]), expected);
    }

    // Encoding then decoding gives every user-level field back within one
    // step of its control.
    void registersRoundTrip_data()
    {
        // Currents may lose up to one code in encoding, hence the 0.1 A tolerance. Codes and modes
        // must come back exactly, and times to floating-point accuracy.
        QTest::addColumn<QString>("preset");
        QTest::newRow("default") << DefaultPreset;
        QTest::newRow("fast, PWM, adaptive") << "A;0;0.3;0.1;10;0.2;0;0;0.06;1;5.5;5.5;1;8";
        QTest::newRow("slowest, 1/256") << "B;8;4.7;3.3;120;6.0;3;4;5.12;0;127.5;128.0;0;127";
        QTest::newRow("advanced currents") << "C;2;15.0;9.9;60;0.0;2;3;0.5;1;64.0;100.0;0;64";
    }
    void registersRoundTrip()
    {
        QFETCH(QString, preset);
        const DrvSettingsRecord s = fromPreset(preset);
        // Decoding into a default record shows that every compared field comes from the registers
        // and not from a starting record.
        const DrvSettingsRecord d = registersToSettings(settingsToRegisters(s), DrvSettingsRecord());
        QVERIFY(std::abs(d.FullScaleCurrent - s.FullScaleCurrent) < 0.1);
        QVERIFY(std::abs(d.IdleCurrent - s.IdleCurrent) < 0.1);
        QVERIFY(std::abs(d.ReducedCurrent - s.ReducedCurrent) < 0.1);
        QCOMPARE(d.StepMode, s.StepMode);
        QCOMPARE(d.TemperatureLimit, s.TemperatureLimit);
        QCOMPARE(d.PredriverSpeed, s.PredriverSpeed);
        QCOMPARE(d.DTIME, s.DTIME);
        QCOMPARE(d.DecayMode, s.DecayMode);
        QCOMPARE(d.AdaptiveBlanking, s.AdaptiveBlanking);
        QCOMPARE(d.PWMMode, s.PWMMode);
        QCOMPARE(d.TBLANK, s.TBLANK);
        QCOMPARE(d.TOFF, s.TOFF);
        QCOMPARE(d.TDECAY, s.TDECAY);
        QVERIFY(qFuzzyCompare(d.BlankingTime, s.BlankingTime));
        QVERIFY(qFuzzyCompare(d.FixedOffTime, s.FixedOffTime));
        QVERIFY(qFuzzyCompare(d.MixedDecayTime, s.MixedDecayTime));
    }

    // The name, the BINx and auto-run flags, TDRIVE, IDRIVE and the I2C address are not read from
    // the words. They come from the record passed in, even though the written words hold the
    // Medium-speed gate codes.
    void decodingKeepsWhatTheRegistersDoNotCarry_data()
    {
        QTest::addColumn<bool>("pwm");
        QTest::addColumn<bool>("binxAfter");
        QTest::newRow("stepper mode keeps BINx") << false << true;
        QTest::newRow("PWM mode clears BINx") << true << false;
    }
    void decodingKeepsWhatTheRegistersDoNotCarry()
    {
        QFETCH(bool, pwm);
        QFETCH(bool, binxAfter);
        DrvSettingsRecord before;
        before.DriverName = QStringLiteral("Axis");
        before.BINxButtonsMode = true;
        before.AutoRunMode = true;
        before.TDRIVE = 3;
        before.IDRIVE = 0;
        before.I2CAddress = 0x42;
        DriverRegistersRecord r = settingsToRegisters(fromPreset(DefaultPreset));
        if (pwm)
            r.OffTimeReg |= 0x100;
        const DrvSettingsRecord d = registersToSettings(r, before);
        QCOMPARE(d.PWMMode, pwm);
        QCOMPARE(d.BINxButtonsMode, binxAfter);
        QCOMPARE(d.AutoRunMode, true);
        QCOMPARE(d.DriverName, QStringLiteral("Axis"));
        QCOMPARE(d.TDRIVE, 3);
        QCOMPARE(d.IDRIVE, 0);
        QCOMPARE(d.I2CAddress, quint8(0x42));
    }

    void configurationStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("settingsText");
        // This is the settings text of start, and it is expected whenever a string is rejected and
        // value_or falls back to start.
        const QString before = QStringLiteral("7;3.3;2.0;99;1.5;2;4;0.20;1;2.0;4.0;1;9");
        QTest::newRow("preset") << DefaultPreset << true << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;0";
        QTest::newRow("trailing ; and more columns") << DefaultPreset + ";;extra" << true
                                                     << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;0";
        // Columns that do not convert become zero rather than keeping start's values. Here a, b,
        // the empty idle column, 0,5 with its comma, 1.0 for the integer pre-driver speed, x, yes
        // and 0x10 all give 0.
        QTest::newRow("text that does not convert") << "X;a;b;;85;0,5;1.0;5;x;0;0.5;15;yes;0x10" << true
                                                     << "0;0.0;0.0;85;0.0;0;5;0.00;0;0.5;15.0;0;0";
        QTest::newRow("non-finite numbers") << "X;3;nan;inf;85;-inf;1;5;1.0;0;0.5;15.0;0;1" << true
                                            << "3;0.0;0.0;85;0.0;1;5;1.00;0;0.5;15.0;0;1";
        // Only the low 8 bits of the I2C column are kept, so 300 becomes 44 and -1 becomes 255.
        // The parser does not clamp to 1..127; settling does that.
        QTest::newRow("I2C low 8 bits") << "X;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;300" << true
                                        << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;44";
        QTest::newRow("negative I2C") << "X;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;-1" << true
                                      << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;255";
        // Any non-zero PWM column counts as set.
        QTest::newRow("PWM non-zero is set") << "X;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;2;1" << true
                                             << "3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;1;1";
        // Strings shorter than the name-first form are rejected, including a bare thirteen-column
        // settings text. Extra trailing columns, as in the row above, are accepted.
        QTest::newRow("too few columns") << "Broken;3;2.2;1.0" << false << before;
        QTest::newRow("settings text without a name") << "3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;0" << false
                                                      << before;
        QTest::newRow("empty") << "" << false << before;
    }
    void configurationStrings()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, settingsText);
        // The starting record differs from the preset in every field, so any column the parser
        // failed to apply would show in the result.
        const DrvSettingsRecord start =
            *SettingsText::applyConfigurationString(QStringLiteral("S;7;3.3;2.0;99;1.5;2;4;0.2;1;2.0;4.0;1;9"),
                                                    DrvSettingsRecord());
        const auto parsed = SettingsText::applyConfigurationString(text, start);
        QCOMPARE(parsed.has_value(), accepted);
        QCOMPARE(SettingsText::settingsToText(parsed.value_or(start)), settingsText);
    }

    // applyConfigurationString writes only the thirteen text fields. The name, both mode flags and
    // the register codes stay as given, even TBLANK 7, which no longer matches the 1.0 us blanking
    // time.
    void configurationStringLeavesOtherFieldsAlone()
    {
        DrvSettingsRecord s;
        s.DriverName = QStringLiteral("Axis");
        s.BINxButtonsMode = true;
        s.AutoRunMode = true;
        s.TBLANK = 7;
        s.TOFF = 8;
        s.TDECAY = 9;
        s.DTIME = 3;
        s.TDRIVE = 3;
        s.IDRIVE = 0;
        const DrvSettingsRecord d = *SettingsText::applyConfigurationString(DefaultPreset, s);
        QCOMPARE(d.DriverName, s.DriverName);
        QCOMPARE(d.BINxButtonsMode, true);
        QCOMPARE(d.AutoRunMode, true);
        QCOMPARE(d.TBLANK, 7);
        QCOMPARE(d.TOFF, 8);
        QCOMPARE(d.TDECAY, 9);
        QCOMPARE(d.DTIME, 3);
        QCOMPARE(d.TDRIVE, 3);
        QCOMPARE(d.IDRIVE, 0);
    }
};

// The application runs without a GUI, since nothing in these checks needs widgets.
QTEST_GUILESS_MAIN(TestDriverEncoding)
#include "test_driver_encoding.moc"
