// zerode60-cli get-settings / set-settings against simulated boards, and the
// settings files they share with the window: the tool's file loads in the
// window, and the tool writes the registers the window writes for a file.
#include "byte_order.h"
#include "cli_bench.h"
#include "desk.h"
#include "driver_encoding.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates or truncates the file and writes the content; the QFile closes when it leaves scope, so
// the bytes are on disk before the tool or the window opens the path.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

/// The board's driver values as one line, so a comparison shows every difference.
QString valuesText(const SimBoard::DriverValues &v)
{
    // Each register becomes three hex digits, so a word of 0x1A reads "0x01A" and registers of
    // different sizes still line up in a failure message.
    QStringList registers;
    for (quint16 r : v.registers)
        registers << QString::asprintf("0x%03X", unsigned(r));
    // The idle and reduced words are padded to three hex digits like the registers; putting
    // everything into one string makes a failed QCOMPARE print both boards in full.
    return QStringLiteral("registers %1; temperature limit %2; idle 0x%3; reduced 0x%4; I2C %5; mode %6")
        .arg(registers.join(QLatin1Char(' ')))
        .arg(v.temperatureLimit)
        .arg(v.idleCurrentWord, 3, 16, QLatin1Char('0'))
        .arg(v.reducedCurrentWord, 3, 16, QLatin1Char('0'))
        .arg(v.i2cAddress)
        .arg(v.mode);
}

/// A bench axis: every driver value differs from the board's factory values.
const QByteArray AxisFile = "[DriverSettings]\nStepMode=6\nFullScaleCurrent=4.5\nIdleCurrent=0.7\nTemperatureLimit=95\n"
                            "ReducedCurrent=1.3\nPredriverSpeed=2\nDecayMode=3\nBlankingTime=1.02\nAdaptiveBlanking=1\n"
                            "MixedDecayTime=7.5\nFixedOffTime=20\nDriverName=Bench axis 7\nPWMMode=false\n"
                            "I2CAddress=66\nBINxButtonsMode=true\nAutoRunMode=false\n";

/// What a widget shows: its text, its choice, or whether it is checked.
QString shown(const QWidget *w)
{
    // QAbstractSpinBox covers both QSpinBox and QDoubleSpinBox, and text() is what the box
    // displays with its prefix and decimals, e.g. "20.0" for a fixed off time of 20 or "0x42" for
    // an I2C address of 66.
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return spin->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->currentText();
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->text();
    // Check boxes arrive here as QAbstractButton; this check comes after the spin box, combo box
    // and line edit checks and before the slider check.
    if (const auto *box = qobject_cast<const QAbstractButton *>(w))
        return box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (const auto *slider = qobject_cast<const QSlider *>(w))
        return QString::number(slider->value());
    // Any other widget type gives "?", which cannot match an expected entry, so the comparison
    // fails and names the control.
    return QStringLiteral("?");
}

/// The window's link does its busy waits on the desk's manual clock while this lives.
struct ManualWaits {
    // Built from the desk's clock, so the link's waits and the desk's simulated board share one
    // timeline.
    ManualLinkClock clock;
    // ZerodeDrv.Clock is global: while it points here, every busy wait of the window's link
    // advances this clock instead of real time.
    explicit ManualWaits(const Desk &d) : clock(d.clock) { ZerodeDrv.Clock = &clock; }
    // Cleared on destruction so no later test sees a pointer to a destroyed clock; declared after
    // the Desk, this object is destroyed before the Desk.
    ~ManualWaits() { ZerodeDrv.Clock = nullptr; }
    // Copying is deleted because a copy's destructor would clear the global pointer while the
    // original still relies on it.
    ManualWaits(const ManualWaits &) = delete;
    ManualWaits &operator=(const ManualWaits &) = delete;
};

} // namespace

// The one QTemporaryDir is shared by every test function and data row of this class, so rows that
// write files give them distinct names.
class TestCliSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    // init() runs before every test function and every data row, so developer mode set by one test
    // never leaks into the next.
    void init() { DeveloperMode = false; }

    // The board set to an axis, read into a file, power-cycled back to its
    // factory values: writing the file gives it the axis's values and name again.
    void getThenSetIsARoundTrip()
    {
        CliBench bench;
        auto board = bench.plug();
        writeFile(path("axis.kss"), AxisFile);
        // Without --save the tool writes the board's live values only; exit code 0 means the file
        // was accepted.
        QCOMPARE(bench.run({"set-settings", path("axis.kss")}).code, 0);
        // Snapshot of the axis's values, taken before the power cycle so it can be compared after
        // the file is written again.
        const QString axis = valuesText(board->driverValues());
        QCOMPARE(board->name(), QByteArray("Bench axis 7"));
        // If the axis matched the factory values, the later comparisons could not tell a restore
        // from a set; this guards the test itself.
        QVERIFY(axis != valuesText(board->storedSettings().values));

        // get-settings writes the board's current values to the file and prints nothing on either
        // stream.
        const CliResult got = bench.run({"get-settings", path("copy.kss")});
        QCOMPARE(got.code, 0);
        QVERIFY(got.out.isEmpty());
        QVERIFY(got.err.isEmpty());
        QSettings file(path("copy.kss"), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("DriverSettings"));
        QStringList values;
        // Keys are read in the order of AxisFile; QSettings returns the stored text, so booleans
        // come back as "true" or "false".
        for (const char *key : {"StepMode", "FullScaleCurrent", "IdleCurrent", "TemperatureLimit", "ReducedCurrent",
                                "PredriverSpeed", "DecayMode", "BlankingTime", "AdaptiveBlanking", "MixedDecayTime",
                                "FixedOffTime", "DriverName", "PWMMode", "I2CAddress", "BINxButtonsMode", "AutoRunMode"})
            values << file.value(QLatin1String(key)).toString();
        // Every value comes back as written, e.g. BlankingTime 1.02 and FixedOffTime 20, even
        // though they passed through register codes on the board.
        QCOMPARE(values.join(QLatin1Char(' ')),
                 QStringLiteral("6 4.5 0.7 95 1.3 2 3 1.02 1 7.5 20 Bench axis 7 false 66 true false"));

        // Not saved: a power cycle brings back the factory values.
        board->unplug();
        board->plug();
        // sync() lets the freshly plugged board settle before its values are compared with the
        // stored factory values.
        board->sync();
        // The board's values are back to the factory values, because nothing was stored without
        // --save.
        QCOMPARE(valuesText(board->driverValues()), valuesText(board->storedSettings().values));
        QCOMPARE(board->name(), QByteArray("Zerode60"));

        // Clearing the command log here means the check below sees only the commands of the second
        // set-settings.
        board->clearCommands();
        QCOMPARE(bench.run({"set-settings", path("copy.kss")}).code, 0);
        QCOMPARE(valuesText(board->driverValues()), axis);
        QCOMPARE(board->name(), QByteArray("Bench axis 7"));
        // No SaveDriverValues was sent, matching the absence of --save.
        QVERIFY(board->commandsWithCode(Report::Cmd::SaveDriverValues).isEmpty());
    }

    // Currents above the 6 A of the window's basic controls, up to what its
    // advanced controls take, pass both ways unchanged: an 8 A file gives an
    // 8 A board, and that board gives an 8 A file.
    void eightAmperesSurviveTheRoundTrip()
    {
        CliBench bench;
        auto board = bench.plug();
        // Only some keys are given; the currents are above the basic controls' 6 A limit, with 8 A
        // full scale and 7.5 A idle.
        writeFile(path("strong.kss"), "[DriverSettings]\nStepMode=3\nDecayMode=5\nFullScaleCurrent=8\n"
                                      "IdleCurrent=7.5\nReducedCurrent=6\nFixedOffTime=15\n");
        QCOMPARE(bench.run({"set-settings", path("strong.kss")}).code, 0);
        const SimBoard::DriverValues &values = board->driverValues();
        // The full-scale code sits in the current register, its gain in bits 8-9 of the control register.
        const double fullScale = DriverEncoding::decodeCurrent(values.registers[1] & 0xFF, values.registers[0] >> 8);
        // Comparing at one decimal accepts the small rounding of a register code while still
        // telling 8.0 from a clamped 6.0.
        QCOMPARE(QString::number(fullScale, 'f', 1), QStringLiteral("8.0"));
        QCOMPARE(QString::number(DriverEncoding::decodeCurrentWord(values.idleCurrentWord), 'f', 1),
                 QStringLiteral("7.5"));
        const QString strong = valuesText(values);

        QCOMPARE(bench.run({"get-settings", path("copy.kss")}).code, 0);
        QSettings copy(path("copy.kss"), QSettings::IniFormat);
        // The file holds "8", not "8.0", because get-settings writes back the same text the window
        // would for 8 A.
        QCOMPARE(copy.value(QStringLiteral("DriverSettings/FullScaleCurrent")).toString(), QStringLiteral("8"));
        QCOMPARE(copy.value(QStringLiteral("DriverSettings/IdleCurrent")).toString(), QStringLiteral("7.5"));

        board->unplug();
        board->plug();
        board->sync();
        // After the power cycle the board has its factory values again, so matching `strong`
        // proves the copied file alone restored them.
        QCOMPARE(bench.run({"set-settings", path("copy.kss")}).code, 0);
        QCOMPARE(valuesText(board->driverValues()), strong);
    }

    // --save stores values and name the way the window's button does: values,
    // name, save, in that order; they outlive a power cycle.
    void savedSettingsSurviveAReplug()
    {
        CliBench bench;
        auto board = bench.plug();
        writeFile(path("axis.kss"), AxisFile);
        // With --save the tool must both write and store, and still print nothing.
        const CliResult r = bench.run({"set-settings", "--save", path("axis.kss")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.isEmpty());
        // The three commands in the order the window's button sends them: values, then name, then
        // save.
        const QList<int> writing{Report::Cmd::WriteDriverValues, Report::Cmd::SetDriverName,
                                 Report::Cmd::SaveDriverValues};
        QList<int> writes;
        // Only these three codes are kept, so any other commands the tool sends do not affect the
        // comparison.
        for (const SimBoard::Command &c : board->commands())
            if (writing.contains(c.code()))
                writes << c.code();
        // QList equality checks both the order and that each command was sent exactly once.
        QCOMPARE(writes, writing);
        const QString axis = valuesText(board->driverValues());

        board->unplug();
        board->plug();
        board->sync();
        // Values survive the power cycle because SaveDriverValues stored them; 66 in the file is
        // the board's I2C address after the replug.
        QCOMPARE(valuesText(board->driverValues()), axis);
        QCOMPARE(board->name(), QByteArray("Bench axis 7"));
        QCOMPARE(board->driverValues().i2cAddress, quint8(66));
    }

    // A file without a valid step or decay mode: the link refuses, one line
    // names the file and the reason, nothing is written.
    void fileWithoutAModeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no step mode") << QByteArray("[DriverSettings]\nDecayMode=3\nDriverName=Lost\n") << "no step mode";
        QTest::newRow("no decay mode") << QByteArray("[DriverSettings]\nStepMode=2\n") << "no decay mode";
        // StepMode 9 lies past the last step mode and is reported as "no step mode", the same as a
        // missing key.
        QTest::newRow("step mode beyond 1/256") << QByteArray("[DriverSettings]\nStepMode=9\nDecayMode=1\n")
                                                << "no step mode";
        // A file with only a TrajectorySettings group lacks both modes; the two reasons are joined
        // by "and".
        QTest::newRow("motion only") << QByteArray("[TrajectorySettings]\nMaxSpeed=3000\n")
                                     << "no step mode and no decay mode";
        // An empty file gives the same reason as a file without a DriverSettings group.
        QTest::newRow("empty file") << QByteArray("") << "no step mode and no decay mode";
    }
    void fileWithoutAModeIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        CliBench bench;
        auto board = bench.plug();
        // The data tag "step mode beyond 1/256" contains a slash; replacing it with '-' keeps the
        // file name inside the temporary folder.
        const QString file =
            path(QStringLiteral("refused-%1.kss").arg(QString::fromLatin1(QTest::currentDataTag()).replace('/', '-')));
        writeFile(file, content);
        // --save is passed so the check below covers the save command as well as the write.
        const CliResult r = bench.run({"set-settings", "--save", file});
        // A refused file exits with 1, unlike the usage errors below, which exit with 2.
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        // Exactly one stderr line: the tool name, the file path and the reason, in this format.
        QCOMPARE(r.err, QStringList(QStringLiteral("zerode60-cli: %1: Driver values not written: %2 selected.")
                                        .arg(file, reason)));
        for (unsigned char code : {Report::Cmd::WriteDriverValues, Report::Cmd::SetDriverName,
                                   Report::Cmd::SaveDriverValues})
            QVERIFY(board->commandsWithCode(code).isEmpty());
        // The name is unchanged even for the "no step mode" row, whose file carries
        // DriverName=Lost.
        QCOMPARE(board->name(), QByteArray("Zerode60"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("get-settings without FILE") << QStringList{"get-settings"} << "missing FILE";
        QTest::newRow("set-settings without FILE") << QStringList{"set-settings", "--save"} << "missing FILE";
        // With two files the error names the second, the surplus argument.
        QTest::newRow("two files") << QStringList{"set-settings", "@/a.kss", "b.kss"} << "b.kss";
        // '@' stands for a fresh temporary folder, substituted in usageErrors before the tool
        // runs.
        QTest::newRow("missing file") << QStringList{"set-settings", "@/missing.kss"} << "cannot read";
        QTest::newRow("folder to read") << QStringList{"set-settings", "@"} << "cannot read";
        QTest::newRow("folder to write") << QStringList{"get-settings", "@"} << "cannot write";
        QTest::newRow("missing folder") << QStringList{"get-settings", "@/none/axis.kss"} << "cannot write";
        // An empty file name counts as an unwritable file, not as a missing one.
        QTest::newRow("empty name") << QStringList{"get-settings", ""} << "cannot write";
        // --save belongs to set-settings only; given to get-settings it is a usage error that
        // names the option.
        QTest::newRow("--save of get-settings") << QStringList{"get-settings", "--save", "@/axis.kss"} << "--save";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        // A fresh folder for each row, so the final isEmpty check shows that no file was created,
        // e.g. by get-settings into "@" or "@/none/axis.kss".
        QTemporaryDir folder;
        for (QString &argument : arguments)
            argument.replace(QLatin1Char('@'), folder.path());
        CliBench bench;
        auto board = bench.plug();
        const CliResult r = bench.run(arguments);
        // Usage errors exit with 2.
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.size(), 1);
        QVERIFY2(r.err.first().contains(mentions), qPrintable(r.err.first()));
        // No report reached the board, so every usage error, including get-settings to an
        // unwritable path, is caught before the board is touched.
        QVERIFY(board->receivedReports().isEmpty());
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // The tool's file in the window's load button: the driver values, the
    // motion values the board reports, and the file defaults for the rest.
    void toolFileLoadsInTheWindow()
    {
        CliBench bench;
        auto board = bench.plug();
        writeFile(path("axis.kss"), AxisFile);
        QCOMPARE(bench.run({"set-settings", path("axis.kss")}).code, 0);
        // The board's motion values are set directly with a WriteTrajectory command whose payload
        // this lambda fills.
        bench.command(*board, Report::Cmd::WriteTrajectory, [](unsigned char *d) {
            namespace T = Report::TrajectoryCmd;
            // Only the BINx buttons bit is set, so the window should show BINx checked and
            // auto-run unchecked.
            d[T::ModeBits] = T::BinxButtons;
            Bytes::putLe32(d + T::MaxSpeed, 4321);
            Bytes::putLe32(d + T::MaxAccel, 1234);
            Bytes::putLe32(d + T::MaxDecel, 2345);
            // No end-switch enable flag is set: end switch unchecked, NC type and invert direction
            // checked.
            d[T::Flags] = T::NCTypeSwitch | T::AutoRunInvertDirection;
            // -77 is stored as its two's-complement 32-bit value; the window must read it back as
            // signed.
            Bytes::putLe32(d + T::BIN1Steps, static_cast<quint32>(-77));
            Bytes::putLe32(d + T::BIN2Steps, 88);
        });
        // Confirms the board took the trajectory before get-settings reads it.
        QCOMPARE(board->motionSettings().maxSpeed, 4321);
        const QString file = path("board.kss");
        QCOMPARE(bench.run({"get-settings", file}).code, 0);

        Desk d;
        // The desk's prompt answers the window's file dialog with this path, so the load needs no
        // user.
        d.prompt.answerFileName(file);
        d.click("pbLoadSettings");
        QCOMPARE(d.log().last(), QStringLiteral("Settings loaded from file: ") + file);
        QStringList controls;
        for (const char *name : {"cbStepMode", "dsbFSCurrent", "dsbIdleCurrent", "sbTempLimit", "dsbReducedCurrent",
                                 "cbPredriverSpeed", "cbDecayMode", "dsbBlankingTime", "hsBlankingTime",
                                 "cbAdaptiveBlanking", "dsbMixedDecayTime", "dsbFixedOffTime", "leDriverName",
                                 "sbI2CAddress", "cbDCMotorMode", "cbEnableBINxUpDown", "cbEnableAutoRun", "sbVmax",
                                 "sbAccel", "sbDecel", "cbEnableEndSwitch", "cbNCTypeEndSwitch", "cbInvDirection",
                                 "sbBIN1Steps", "sbBIN2Steps", "sbPosLimitUpper", "sbPosLimitLower", "sbSmallInc",
                                 "sbLargeInc"})
            controls << QStringLiteral("%1=%2").arg(QLatin1String(name), shown(d.widget(name)));
        // StepMode 6 shows as "1/64 step", I2C 66 as 0x42, blanking 1.02 puts the slider at 50,
        // and fixed off time 20 shows as "20.0"; the predriver speed and adaptive blanking texts
        // are read from the combo items at the file's indices 2 and 1.
        const QStringList expected = {
            "cbStepMode=1/64 step", "dsbFSCurrent=4.5", "dsbIdleCurrent=0.7", "sbTempLimit=95",
            "dsbReducedCurrent=1.3", "cbPredriverSpeed=" + d.widget<QComboBox>("cbPredriverSpeed")->itemText(2),
            "cbDecayMode=3-Use mixed decay at all times", "dsbBlankingTime=1.02", "hsBlankingTime=50",
            "cbAdaptiveBlanking=" + d.widget<QComboBox>("cbAdaptiveBlanking")->itemText(1), "dsbMixedDecayTime=7.5",
            "dsbFixedOffTime=20.0", "leDriverName=Bench axis 7", "sbI2CAddress=0x42", "cbDCMotorMode=unchecked",
            "cbEnableBINxUpDown=checked", "cbEnableAutoRun=unchecked", "sbVmax=4321", "sbAccel=1234", "sbDecel=2345",
            "cbEnableEndSwitch=unchecked", "cbNCTypeEndSwitch=checked", "cbInvDirection=checked", "sbBIN1Steps=-77",
            "sbBIN2Steps=88",
            // Not reported by the board: the file's defaults.
            "sbPosLimitUpper=100000", "sbPosLimitLower=0", "sbSmallInc=1000", "sbLargeInc=5000"};
        QCOMPARE(controls, expected);
    }

    // The same file, written by the window's "Write values to driver" and by
    // set-settings --save, gives two boards the same values and name: the
    // window's controls (advanced ones shown) and the tool limit a file alike.
    void windowAndToolWriteTheSameValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A null QByteArray marks the row where the window writes the file; QByteArray("") in
        // other tests is empty but not null.
        QTest::newRow("saved by the window") << QByteArray();
        // Every value is out of range, and the name is longer than the name box; both paths must
        // bring them to the same board values.
        QTest::newRow("absurd numbers")
            << QByteArray("[DriverSettings]\nStepMode=7\nDecayMode=4\nFullScaleCurrent=1e308\nIdleCurrent=-5\n"
                          "ReducedCurrent=77\nTemperatureLimit=4000000000\nI2CAddress=-5\nBlankingTime=1e308\n"
                          "PredriverSpeed=9\nAdaptiveBlanking=3\nMixedDecayTime=-5\nFixedOffTime=1e308\n"
                          "DriverName=A name far longer than the thirty-two characters the box takes\n");
        // The mixed decay time exceeds the fixed off time, and the I2C address is above 127.
        QTest::newRow("mixed decay beyond the off time")
            << QByteArray("[DriverSettings]\nStepMode=2\nDecayMode=3\nFullScaleCurrent=2\nMixedDecayTime=50\n"
                          "FixedOffTime=10\nBlankingTime=3\nPredriverSpeed=3\nI2CAddress=200\n");
        // Values that fall between the register codes, so both paths must round them to the same
        // code.
        QTest::newRow("between codes and decimals")
            << QByteArray("[DriverSettings]\nStepMode=4\nDecayMode=1\nFullScaleCurrent=2.25\nIdleCurrent=0.05\n"
                          "ReducedCurrent=5.96\nBlankingTime=0.029\nMixedDecayTime=0.75\nFixedOffTime=1.76\n"
                          "TemperatureLimit=12.7\nPredriverSpeed=1\nAdaptiveBlanking=1\n");
        // DC motor mode and BINx buttons enabled together.
        QTest::newRow("DC motor with BINx")
            << QByteArray("[DriverSettings]\nStepMode=3\nDecayMode=5\nPWMMode=true\nBINxButtonsMode=true\n"
                          "FullScaleCurrent=1.5\nFixedOffTime=15\n");
        // Auto-run and BINx buttons enabled together, with a name.
        QTest::newRow("auto-run with BINx")
            << QByteArray("[DriverSettings]\nStepMode=8\nDecayMode=0\nAutoRunMode=true\nBINxButtonsMode=true\n"
                          "FullScaleCurrent=0.8\nDriverName=Runner\n");
        QTest::newRow("only the modes") << QByteArray("[DriverSettings]\nStepMode=1\nDecayMode=0\n");
    }
    void windowAndToolWriteTheSameValues()
    {
        QFETCH(QByteArray, content);
        QString windowValues;
        QByteArray windowName;
        // Each row gets its own file, named after its data tag; none of these tags contains a
        // slash.
        const QString file = path(QStringLiteral("shared-%1.kss").arg(QTest::currentDataTag()));
        {
            // The window part is scoped so its Desk and manual clock are gone before the tool runs
            // on a second board.
            Desk d;
            ManualWaits waits(d);
            QVERIFY(d.connect());
            // Advanced controls are shown so the window accepts the wider ranges the tool takes,
            // e.g. currents above 6 A.
            d.window->ShowHideAdvancedControls(true);
            if (content.isNull()) {
                // Sets every driver control through the widgets, then saves them with the window's
                // save button.
                d.widget<QComboBox>("cbStepMode")->setCurrentIndex(7);
                d.widget<QDoubleSpinBox>("dsbFSCurrent")->setValue(3.3);
                d.widget<QDoubleSpinBox>("dsbIdleCurrent")->setValue(0.4);
                d.widget<QSpinBox>("sbTempLimit")->setValue(70);
                d.widget<QDoubleSpinBox>("dsbReducedCurrent")->setValue(0.9);
                d.widget<QComboBox>("cbPredriverSpeed")->setCurrentIndex(3);
                d.widget<QComboBox>("cbDecayMode")->setCurrentIndex(2);
                d.widget<QDoubleSpinBox>("dsbBlankingTime")->setValue(2.5);
                d.widget<QComboBox>("cbAdaptiveBlanking")->setCurrentIndex(1);
                d.widget<QDoubleSpinBox>("dsbFixedOffTime")->setValue(30.0);
                d.widget<QDoubleSpinBox>("dsbMixedDecayTime")->setValue(12.5);
                d.widget<QLineEdit>("leDriverName")->setText(QStringLiteral("Window axis"));
                d.widget<QSpinBox>("sbI2CAddress")->setValue(9);
                d.prompt.answerFileName(file);
                d.click("pbSaveSettings");
                QCOMPARE(d.log().last(), QStringLiteral("Settings saved to file: ") + file);
            } else {
                // The other rows write the row's content and load it through the window's load
                // button.
                writeFile(file, content);
                d.prompt.answerFileName(file);
                d.click("pbLoadSettings");
            }
            // Clearing the log makes the counts below cover only the write button.
            d.board->clearCommands();
            d.click("btnWriteDrvValues");
            d.board->sync();
            // One write and one save: the window's button stores too, which is why the tool is run
            // with --save below.
            QCOMPARE(d.received(Report::Cmd::WriteDriverValues), 1);
            QCOMPARE(d.received(Report::Cmd::SaveDriverValues), 1);
            windowValues = valuesText(d.board->driverValues());
            windowName = d.board->name();
            d.board->unplug();
            d.board->plug();
            d.board->sync();
            // The window's values survive a power cycle, so they were stored, not only written.
            QCOMPARE(valuesText(d.board->driverValues()), windowValues);
        }

        CliBench bench;
        // A new board at factory values, independent of the window's board.
        auto board = bench.plug();
        const CliResult r = bench.run({"set-settings", "--save", file});
        QCOMPARE(r.code, 0);
        // On failure the tool's stderr is printed, e.g. a refused file.
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err.join('\n')));
        QCOMPARE(valuesText(board->driverValues()), windowValues);
        QCOMPARE(board->name(), windowName);
        // Stored values and name must match too, not only the live ones.
        QCOMPARE(valuesText(board->storedSettings().values), windowValues);
        QCOMPARE(board->storedSettings().name, windowName);
    }
};

// QTEST_MAIN creates a QApplication, which the window's widgets need.
QTEST_MAIN(TestCliSettings)
#include "test_cli_settings.moc"
