// Settings files without widgets: keys, defaults, round trips, bad files; and
// the link's refusal to write driver values that have no step or decay mode.
#include "link_fixture.h"
#include "settings_file.h"
#include "settings_text.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// The record the link holds after "Default configuration" has been shown
/// (the I2C address clamped to 1, the register codes of the times).
SettingsFile::Contents defaultConfiguration()
{
    SettingsFile::Contents c;
    // The driver half is parsed from a configuration string, so every test built on this record
    // also relies on SettingsText parsing it.
    c.driver = *SettingsText::applyConfigurationString(
        QStringLiteral("Default configuration;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;1"), {});
    // Each trajectory value set here equals the default that key loads to from an empty file.
    c.trajectory.MaxSpeed = 10000;
    c.trajectory.MaxAccel = 2000;
    c.trajectory.MaxDecel = 2000;
    c.trajectory.PosLimitUpper = 100000;
    c.trajectory.SmallStep = 1000;
    c.trajectory.LargeStep = 5000;
    c.trajectory.BIN1Steps = -1000;
    c.trajectory.BIN2Steps = 1000;
    c.trajectory.EnableEndSwitch = true;
    c.trajectory.NCTypeSwitch = true;
    return c;
}

// A failing QVERIFY here returns from this helper only, so the calling test carries on with the
// file missing; the file closes at the end of the scope, before anything reads it.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    /// The file @p name as saving @p contents writes it; empty when it could not be saved.
    QString savedFile(const QString &name, const SettingsFile::Contents &contents) const
    {
        // Saves the contents and reads the file back as text, or returns an empty string when
        // either step fails; Latin-1 is enough because non-ASCII text is written escaped, as \xdc
        // in the byte-for-byte test.
        QFile file(path(name));
        if (!SettingsFile::save(file.fileName(), contents) || !file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(file.readAll());
    }

private slots:
    void defaultConfigurationFileHoldsItsValues()
    {
        // Values are compared as the stored strings, so number formats count: 15.0 is written as
        // "15" and the I2C address in decimal.
        QVERIFY(SettingsFile::save(path("default.kss"), defaultConfiguration()));
        QSettings file(path("default.kss"), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("DriverSettings"));
        const QList<QPair<QString, QString>> expected = {
            {"StepMode", "3"},         {"FullScaleCurrent", "2.2"}, {"TemperatureLimit", "85"},
            {"PredriverSpeed", "1"},   {"DecayMode", "5"},          {"BlankingTime", "1"},
            {"MixedDecayTime", "0.5"}, {"FixedOffTime", "15"},      {"PWMMode", "false"},
            {"I2CAddress", "1"},
        };
        for (const auto &key : expected)
            QCOMPARE(file.value(key.first).toString(), key.second);
        // 16 driver keys and 13 trajectory keys, the same sets the byte-for-byte file lists, and
        // no other groups.
        QCOMPARE(file.childKeys().size(), 16);
        file.endGroup();
        QCOMPARE(file.childGroups(), QStringList({"DriverSettings", "TrajectorySettings"}));
        file.beginGroup(QStringLiteral("TrajectorySettings"));
        QCOMPARE(file.childKeys().size(), 13);
        // FinalPosition is held only in memory and never written.
        QVERIFY(!file.contains(QStringLiteral("FinalPosition")));
    }

    // Every motion value differs from its key's default, so a key left out
    // or misspelt on either side shows.
    void roundTripKeepsEveryStoredField()
    {
        SettingsFile::Contents saved = defaultConfiguration();
        saved.driver.BlankingTime = 1.02;
        // The name has leading and trailing spaces, a comma, quotes, a semicolon and a non-ASCII
        // letter, and all of them must come back unchanged.
        saved.driver.DriverName = QStringLiteral(" Axis, \"X\" ; Ü ");
        saved.driver.PWMMode = true;
        saved.driver.AutoRunMode = true;
        saved.driver.I2CAddress = 0x7F;
        TrajectorySettingsRecord &t = saved.trajectory;
        t.MaxSpeed = 4321;
        t.MaxAccel = 1234;
        t.MaxDecel = 2345;
        t.EnableEndSwitch = false;
        t.NCTypeSwitch = false;
        t.PosLimitLower = -50;
        t.PosLimitUpper = 4000;
        t.SmallStep = 250;
        t.LargeStep = 1500;
        t.BIN1Steps = -7;
        t.BIN2Steps = 8;
        t.AutoRunInvertDirection = true;
        t.RequestedSpeed = -7000;
        QVERIFY(SettingsFile::save(path("round.kss"), saved));

        QSettings file(path("round.kss"), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("TrajectorySettings"));
        QStringList motion;
        for (const char *key : {"MaxSpeed", "MaxAccel", "MaxDecel", "EnableEndSwitch", "NCTypeSwitch", "PosLimitLower",
                                "PosLimitUpper", "SmallStep", "LargeStep", "BIN1Steps", "BIN2Steps",
                                "AutoRunInvertDirection", "RequestedSpeed"})
            motion << file.value(QLatin1String(key)).toString();
        // Switches are stored as the words true and false.
        const QString motionText = QStringLiteral("4321 1234 2345 false false -50 4000 250 1500 -7 8 true -7000");
        QCOMPARE(motion.join(QLatin1Char(' ')), motionText);

        SettingsFile::Contents loaded;
        // FinalPosition and TBLANK have no keys in the file, so load must leave the values set
        // here untouched.
        loaded.trajectory.FinalPosition = 1234; // not stored: kept
        loaded.driver.TBLANK = 49;
        SettingsFile::load(path("round.kss"), loaded);
        QCOMPARE(loaded.driver.BlankingTime, 1.02);
        QCOMPARE(loaded.driver.DriverName, saved.driver.DriverName);
        // Comparing the text forms covers the driver record as a whole, beyond the two fields
        // checked one by one.
        QCOMPARE(SettingsText::settingsToText(loaded.driver), SettingsText::settingsToText(saved.driver));
        QVERIFY(loaded.driver.AutoRunMode);
        const TrajectorySettingsRecord &l = loaded.trajectory;
        // Rebuilds the same text from the loaded record, so it can be compared with what the file
        // held.
        const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        QCOMPARE(QStringList({QString::number(l.MaxSpeed), QString::number(l.MaxAccel), QString::number(l.MaxDecel),
                              flag(l.EnableEndSwitch), flag(l.NCTypeSwitch), QString::number(l.PosLimitLower),
                              QString::number(l.PosLimitUpper), QString::number(l.SmallStep),
                              QString::number(l.LargeStep), QString::number(l.BIN1Steps), QString::number(l.BIN2Steps),
                              flag(l.AutoRunInvertDirection), QString::number(l.RequestedSpeed)})
                     .join(QLatin1Char(' ')),
                 motionText);
        QCOMPARE(loaded.trajectory.FinalPosition, 1234);
        QCOMPARE(loaded.driver.TBLANK, 49);
    }

    // The whole file as it is written, byte for byte: keys, their order,
    // number and switch formats, and the quoting of a name.
    void savedFileIsByteForByte()
    {
        // Every driver field is changed from defaultConfiguration, along with some trajectory
        // values, so a wrong key or format shows in the file text.
        SettingsFile::Contents c = defaultConfiguration();
        c.driver.StepMode = 7;
        c.driver.FullScaleCurrent = 4.5;
        c.driver.IdleCurrent = 0.7;
        c.driver.TemperatureLimit = 95;
        c.driver.ReducedCurrent = 1.5;
        c.driver.PredriverSpeed = 2;
        c.driver.DecayMode = 4;
        c.driver.BlankingTime = 1.02;
        c.driver.AdaptiveBlanking = 1;
        c.driver.MixedDecayTime = 7.5;
        c.driver.FixedOffTime = 20;
        // In the file the name is written in double quotes, with its inner quotes
        // backslash-escaped and Ü as \xdc.
        c.driver.DriverName = QStringLiteral("Axis, \"X\" Ü");
        c.driver.PWMMode = true;
        // Written in decimal, so 0x42 appears as 66.
        c.driver.I2CAddress = 0x42;
        c.driver.AutoRunMode = true;
        c.trajectory.PosLimitLower = -50;
        c.trajectory.NCTypeSwitch = false;
        c.trajectory.AutoRunInvertDirection = true;
        c.trajectory.RequestedSpeed = -7000;
        // QSettings writes the keys of a group sorted by name.
        QCOMPARE(savedFile("golden.kss", c),
                 QStringLiteral("[DriverSettings]\nAdaptiveBlanking=1\nAutoRunMode=true\nBINxButtonsMode=false\n"
                                "BlankingTime=1.02\nDecayMode=4\nDriverName=\"Axis, \\\"X\\\" \\xdc\"\n"
                                "FixedOffTime=20\nFullScaleCurrent=4.5\nI2CAddress=66\nIdleCurrent=0.7\n"
                                "MixedDecayTime=7.5\nPWMMode=true\nPredriverSpeed=2\nReducedCurrent=1.5\nStepMode=7\n"
                                "TemperatureLimit=95\n\n"
                                "[TrajectorySettings]\nAutoRunInvertDirection=true\nBIN1Steps=-1000\n"
                                "BIN2Steps=1000\nEnableEndSwitch=true\nLargeStep=5000\nMaxAccel=2000\n"
                                "MaxDecel=2000\nMaxSpeed=10000\nNCTypeSwitch=false\nPosLimitLower=-50\n"
                                "PosLimitUpper=100000\nRequestedSpeed=-7000\nSmallStep=1000\n"));
    }

    // Every key's default, seen through a file: a file without keys loads
    // them, and saving them writes them all back.
    void everyDefaultOfAnEmptyFile()
    {
        // An existing but empty file loads every key's default: -1 for StepMode, DecayMode and
        // PredriverSpeed, meaning no selection, and zero, false or the motion defaults elsewhere.
        // Saving then writes all 29 keys back with those values.
        writeFile(path("empty.kss"), "");
        SettingsFile::Contents c;
        SettingsFile::load(path("empty.kss"), c);
        QCOMPARE(savedFile("defaults.kss", c),
                 QStringLiteral("[DriverSettings]\nAdaptiveBlanking=0\nAutoRunMode=false\nBINxButtonsMode=false\n"
                                "BlankingTime=0\nDecayMode=-1\nDriverName=\nFixedOffTime=0\nFullScaleCurrent=0\n"
                                "I2CAddress=0\nIdleCurrent=0\nMixedDecayTime=0\nPWMMode=false\nPredriverSpeed=-1\n"
                                "ReducedCurrent=0\nStepMode=-1\nTemperatureLimit=0\n\n"
                                "[TrajectorySettings]\nAutoRunInvertDirection=false\nBIN1Steps=-1000\n"
                                "BIN2Steps=1000\nEnableEndSwitch=true\nLargeStep=5000\nMaxAccel=2000\n"
                                "MaxDecel=2000\nMaxSpeed=10000\nNCTypeSwitch=true\nPosLimitLower=0\n"
                                "PosLimitUpper=100000\nRequestedSpeed=10000\nSmallStep=1000\n"));
        // SettingsFile::defaults() holds the same driver values that an empty file loads.
        QCOMPARE(SettingsText::settingsToText(SettingsFile::defaults().driver),
                 SettingsText::settingsToText(c.driver));
    }

    // Saving writes only its own keys: the unrelated [Other] group survives, and the StepMode of 7
    // already in the file becomes 3.
    void savingUpdatesAnExistingFile()
    {
        writeFile(path("kept.kss"), "[Other]\nKey=1\n[DriverSettings]\nStepMode=7\n");
        QVERIFY(SettingsFile::save(path("kept.kss"), defaultConfiguration()));
        QSettings file(path("kept.kss"), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("Other/Key")).toInt(), 1);
        QCOMPARE(file.value(QStringLiteral("DriverSettings/StepMode")).toInt(), 3);
    }

    void aFileThatCannotBeWrittenSaysSo()
    {
        // The directory itself is given as the file path, so it cannot be written and save returns
        // false.
        QVERIFY(!SettingsFile::save(dir.path(), defaultConfiguration()));
    }

    void trajectoryOnlyFile()
    {
        writeFile(path("motion.kss"), "[TrajectorySettings]\nMaxSpeed=3000\nPosLimitUpper=5000\nBIN1Steps=-7\n"
                                      "NCTypeSwitch=false\nRequestedSpeed=-300\n");
        // Starting from defaultConfiguration shows that driver fields absent from the file are
        // reset to their key defaults (StepMode 3 becomes -1) rather than kept; MaxAccel, also
        // absent, gets 2000, which is likewise its default.
        SettingsFile::Contents c = defaultConfiguration();
        SettingsFile::load(path("motion.kss"), c);
        QCOMPARE(c.trajectory.MaxSpeed, 3000);
        QCOMPARE(c.trajectory.PosLimitUpper, 5000);
        QCOMPARE(c.trajectory.BIN1Steps, -7);
        QVERIFY(!c.trajectory.NCTypeSwitch);
        QCOMPARE(c.trajectory.RequestedSpeed, -300);
        QCOMPARE(c.trajectory.MaxAccel, 2000);
        QCOMPARE(c.driver.StepMode, -1);
        QCOMPARE(c.driver.DecayMode, -1);
        QCOMPARE(c.driver.PredriverSpeed, -1);
        QCOMPARE(c.driver.FullScaleCurrent, 0.0);
        QCOMPARE(c.driver.I2CAddress, quint8(0));
        QVERIFY(c.driver.DriverName.isEmpty());
    }

    // Whatever the file, a load ends with every key's default or a value in
    // the field's range; nothing wraps.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asDirectory");
        QTest::addColumn<int>("stepMode");
        QTest::addColumn<double>("fullScale");
        QTest::addColumn<int>("temperatureLimit");
        QTest::addColumn<int>("i2c");
        QTest::addColumn<int>("maxSpeed");
        QTest::addColumn<bool>("endSwitch");
        QTest::addColumn<int>("requestedSpeed");
        // A null QByteArray means no file is written at all, while the empty row's QByteArray("")
        // is not null and produces a zero-length file; badFiles branches on this difference.
        QTest::newRow("missing") << QByteArray() << false << -1 << 0.0 << 0 << 0 << 10000 << true << 10000;
        QTest::newRow("unreadable (a directory)") << QByteArray() << true << -1 << 0.0 << 0 << 0 << 10000 << true << 10000;
        QTest::newRow("empty") << QByteArray("") << false << -1 << 0.0 << 0 << 0 << 10000 << true << 10000;
        QByteArray binary;
        // 4096 bytes of a fixed pattern, with 73 odd so that every byte value occurs; the file
        // must still load as all defaults.
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 73 + 11) & 0xFF));
        QTest::newRow("binary") << binary << false << -1 << 0.0 << 0 << 0 << 10000 << true << 10000;
        // Keys with the right names in other groups are ignored.
        QTest::newRow("foreign") << QByteArray("[General]\nStepMode=4\n[Window]\nMaxSpeed=5\n") << false << -1 << 0.0
                                 << 0 << 0 << 10000 << true << 10000;
        // Text that is not a plain decimal number, including 0x40, nan and inf, falls back to the
        // key's default.
        QTest::newRow("non-numeric text")
            << QByteArray("[DriverSettings]\nStepMode=three\nFullScaleCurrent=lots\nTemperatureLimit=0x40\n"
                          "I2CAddress=nan\n[TrajectorySettings]\nMaxSpeed=fast\nEnableEndSwitch=maybe\n"
                          "RequestedSpeed=inf\n")
            << false << -1 << 0.0 << 0 << 0 << 10000 << true << 10000;
        // Out-of-range integers saturate: 4000000000 becomes 2147483647 for int fields and 255 for
        // the 8-bit address, and -4000000000 becomes -2147483648. FullScaleCurrent keeps 1e308 as
        // a double, an in-range -5 is kept, and 0 reads as false.
        QTest::newRow("absurd numbers")
            << QByteArray("[DriverSettings]\nStepMode=4000000000\nFullScaleCurrent=1e308\nTemperatureLimit=-5\n"
                          "I2CAddress=4000000000\n[TrajectorySettings]\nMaxSpeed=1e308\nEnableEndSwitch=0\n"
                          "RequestedSpeed=-4000000000\n")
            << false << 2147483647 << 1e308 << -5 << 255 << 2147483647 << false << -2147483647 - 1;
        // Fractions truncate toward zero (2.9 to 2, -2.5 to -2), a negative address clamps to 0,
        // -1e308 saturates at the int minimum, and FALSE in capitals reads as false;
        // RequestedSpeed is absent and so takes its default of 10000.
        QTest::newRow("negative address, fractional integers")
            << QByteArray("[DriverSettings]\nStepMode=2.9\nI2CAddress=-5\nTemperatureLimit=-1e308\n"
                          "[TrajectorySettings]\nMaxSpeed=-2.5\nEnableEndSwitch=FALSE\n")
            << false << 2 << 0.0 << -2147483647 - 1 << 0 << -2 << false << 10000;
    }
    void badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, asDirectory);
        // Each row gets its own file, named from its data tag.
        QString file = path(QStringLiteral("bad-%1.kss").arg(QTest::currentDataTag()));
        if (asDirectory) {
            QVERIFY(QDir().mkpath(file));
        } else if (!content.isNull()) {
            writeFile(file, content);
        }
        // Starting from values that differ from most defaults shows whether a row expecting a
        // default had its field reset rather than left alone.
        SettingsFile::Contents c = defaultConfiguration();
        SettingsFile::load(file, c);
        QTEST(c.driver.StepMode, "stepMode");
        QTEST(c.driver.FullScaleCurrent, "fullScale");
        QTEST(c.driver.TemperatureLimit, "temperatureLimit");
        // I2CAddress is a quint8, so it is widened to int to match the column type.
        QTEST(int(c.driver.I2CAddress), "i2c");
        QTEST(c.trajectory.MaxSpeed, "maxSpeed");
        QTEST(c.trajectory.EnableEndSwitch, "endSwitch");
        QTEST(c.trajectory.RequestedSpeed, "requestedSpeed");
    }

    // -1 (no selection) would set every high bit of a register: nothing is sent.
    void driverValuesWithoutAModeAreRefused_data()
    {
        QTest::addColumn<int>("stepMode");
        QTest::addColumn<int>("decayMode");
        QTest::addColumn<QString>("line");
        QTest::newRow("no step mode") << -1 << 5 << "Driver values not written: no step mode selected.";
        QTest::newRow("no decay mode") << 3 << -1 << "Driver values not written: no decay mode selected.";
        QTest::newRow("neither") << -1 << -1 << "Driver values not written: no step mode and no decay mode selected.";
        // The valid row uses step mode 8 and decay mode 0, while 9 and 6 are refused with the same
        // message as no selection at all.
        QTest::newRow("step mode beyond 1/256") << 9 << 5 << "Driver values not written: no step mode selected.";
        // Step mode 8 is accepted, so only the decay message appears.
        QTest::newRow("decay mode beyond 5") << 8 << 6 << "Driver values not written: no decay mode selected.";
        QTest::newRow("valid") << 8 << 0 << "Writing Zerode driver values...";
    }
    void driverValuesWithoutAModeAreRefused()
    {
        QFETCH(int, stepMode);
        QFETCH(int, decayMode);
        QFETCH(QString, line);
        // With a connected board, a refusal logs one line, shows the same text as a warning prompt
        // and sends no report; the valid case logs its progress line, sends one report and shows
        // no prompt. Either way TransferBusy ends at 0.
        LinkFixture f;
        auto board = f.connectBoard();
        f.link.DrvSettings.StepMode = stepMode;
        f.link.DrvSettings.DecayMode = decayMode;
        // Which outcome a row expects is read from the start of its log line.
        const bool valid = !line.startsWith(QLatin1String("Driver values not"));
        QCOMPARE(f.link.WriteDriverValues(), valid);
        QCOMPARE(f.log.lines, QStringList(line));
        QCOMPARE(board->receivedReports().size(), valid ? 1 : 0);
        QCOMPARE(f.prompt.shown.size(), valid ? 0 : 1);
        if (!valid) {
            QCOMPARE(f.prompt.shown.first().kind, ScriptedPrompt::Kind::Warning);
            QCOMPARE(f.prompt.shown.first().text, line);
        }
        QCOMPARE(f.link.TransferBusy, 0);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
