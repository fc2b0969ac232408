// zerode60-cli run in-process against simulated boards on a manual clock:
// the command line, every command's output and exit code, and what each
// command did to the board.
#include "board_texts.h"
#include "carried_firmware.h"
#include "cli_bench.h"
#include "report_layout.h"
#include "settings_text.h"
#include "sim_board.h"
#include "sim_clock.h"
#include "sim_firmware.h"
#include "sim_hid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>
#include <memory>

namespace {

// Low byte of the version that prepare flashes. With the high byte 0x01 it gives application
// 0x0108, the version the update tests expect in their messages; statusAsJson pins the carried
// version at 0x0109.
constexpr int OldLow = 0x08;
// Name of the environment variable that updateOfARealBoardWithTheStandIn sets. cleanup unsets it
// after every test function, so one row's setting does not carry into later rows or tests.
const char *const StandInOptIn = "ZERODE60_ALLOW_STAND_IN_FIRMWARE";

/// Flashes @p board with an application of version 0x01/@p low and powers it
/// up in its boot loader or, when it can, in the application.
void prepare(SimBoard &board, int low, bool valid, bool inBootLoader)
{
    // With valid false the flashed application counts as invalid, so the board starts its boot
    // loader whatever the override says. The "invalid" update row relies on this.
    board.loadFlash(SimFirmware::flashImage(0x01, low), valid);
    // The override is set only across this unplug/plug cycle and cleared right after. Only this
    // power-up is asked for the boot loader, and the later restarts of an update are not held
    // there.
    board.setInput(SimBoard::BootloaderOverride, inBootLoader);
    board.unplug();
    board.plug();
    board.setInput(SimBoard::BootloaderOverride, false);
}

bool holdsCarriedApplication(const SimBoard &board)
{
    // CarriedFirmware::Image is read as FlashMap::Size bytes. Only the bytes from
    // FlashMap::ApplicationStart to the end are compared, so whatever lies below that address on
    // the board does not affect the result.
    const QByteArray carried(reinterpret_cast<const char *>(CarriedFirmware::Image), FlashMap::Size);
    return board.flash().mid(FlashMap::ApplicationStart) == carried.mid(FlashMap::ApplicationStart);
}

/// The boot-loader commands (restart, erase, program, mark, signature) the board received.
int flashCommands(const SimBoard &board)
{
    int count = 0;
    // Counts by code range, inclusive from Restart to ReadSectorSignature. Any code lying between
    // those two in Report::Cmd is counted too. Tests that assert zero use this to show that no
    // such command was sent.
    for (const SimBoard::Command &c : board.commands())
        count += c.code() >= Report::Cmd::Restart && c.code() <= Report::Cmd::ReadSectorSignature ? 1 : 0;
    return count;
}

QJsonObject parseJson(const QString &line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

} // namespace

// Every test function builds its own CliBench with its own boards and manual clock. The only state
// outside the bench is the opt-in environment variable, which cleanup clears.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls cleanup after each test function and each data row, so the qputenv of an opt-in
    // row is undone even when that row fails.
    void cleanup() { qunsetenv(StandInOptIn); }

    // Wrong command lines: one line on standard error, nothing on standard
    // output, and no board touched.
    void usageErrors_data()
    {
        // Each row gives: how many boards are plugged before the run, the argument list, the
        // expected exit code, and text that the single error line must contain. The rows use code
        // 2 for command-line mistakes and code 3 for a board that is absent or not found.
        QTest::addColumn<int>("boards");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("no command") << 1 << QStringList{} << 2 << "no command";
        QTest::newRow("unknown command") << 1 << QStringList{"spin"} << 2 << "spin";
        QTest::newRow("unknown option") << 1 << QStringList{"status", "--fast"} << 2 << "fast";
        QTest::newRow("missing position") << 1 << QStringList{"move"} << 2 << "POSITION";
        QTest::newRow("missing speed") << 1 << QStringList{"speed"} << 2 << "STEPS_PER_S";
        QTest::newRow("extra argument") << 1 << QStringList{"stop", "now"} << 2 << "now";
        QTest::newRow("bad position") << 1 << QStringList{"move", "12x"} << 2 << "12x";
        QTest::newRow("fractional position") << 1 << QStringList{"move", "1.5"} << 2 << "1.5";
        // 2147483648 is 2^31, one past the largest signed 32-bit value, so the parser must reject
        // it rather than wrap.
        QTest::newRow("position beyond 32 bits") << 1 << QStringList{"move", "2147483648"} << 2 << "2147483648";
        QTest::newRow("speed out of range") << 1 << QStringList{"speed", "-250001"} << 2 << "-250001";
        QTest::newRow("bad watch time") << 1 << QStringList{"status", "--watch=soon"} << 2 << "soon";
        // --json belongs to status. move must reject it, not ignore it.
        QTest::newRow("option of another command") << 1 << QStringList{"move", "5", "--json"} << 2 << "--json";
        // No board is plugged, yet the code is 2, not 3: the bad --simulate value is rejected
        // before any board is looked for.
        QTest::newRow("unknown demo board") << 0 << QStringList{"--simulate=broken", "status"} << 2 << "broken";
        // Two boards without -d is a command-line mistake (code 2). No board at all (the next
        // rows) is code 3.
        QTest::newRow("two boards without -d") << 2 << QStringList{"status"} << 2 << "-d";
        QTest::newRow("no board") << 0 << QStringList{"status"} << 3 << "no Zerode60 board";
        QTest::newRow("no board to list") << 0 << QStringList{"list"} << 3 << "no Zerode60 board";
        QTest::newRow("unknown serial") << 2 << QStringList{"-d", "FFFF", "status"} << 3 << "FFFF";
    }
    void usageErrors()
    {
        QFETCH(int, boards);
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, mentions);
        // Boards are numbered 1, 2, … and located at sim:bench-1, sim:bench-2, …. The "FFFF"
        // serial in the last row matches neither.
        CliBench bench;
        for (int i = 0; i < boards; ++i)
            bench.plug(static_cast<unsigned char>(i + 1), "sim:bench-" + std::to_string(i + 1));
        const CliResult r = bench.run(arguments);
        QCOMPARE(r.code, code);
        // Exactly one error line. Together with the empty receivedReports on every device, this
        // shows the mistake was found before any report reached a board, even in the rows with two
        // boards present.
        QCOMPARE(r.err.size(), 1);
        QVERIFY2(r.err.first().contains(mentions), qPrintable(r.err.first()));
        QVERIFY(r.out.isEmpty());
        for (const auto &device : bench.usb.devices())
            QVERIFY(device->receivedReports().isEmpty());
    }

    void helpListsEveryCommandAndVersionPrintsIt()
    {
        // The fixed list catches a command dropped from cliCommands(). The loop at the end catches
        // a table entry whose help line is absent or appears twice. A line matches as two spaces,
        // the escaped synopsis, then a space; escaping is needed for the brackets in "update
        // [--yes]".
        CliBench bench;
        const CliResult help = bench.run({"--help"});
        QCOMPARE(help.code, 0);
        // Written out, so that a command missing from the table is missed here too.
        for (const char *synopsis : {"list", "move POSITION", "speed STEPS_PER_S", "stop", "sleep", "wake",
                                     "reset-faults", "home", "print-settings", "get-settings FILE", "update [--yes]"})
            QVERIFY2(help.out.filter(QRegularExpression("^  " + QRegularExpression::escape(QLatin1String(synopsis)) + " "))
                             .size() == 1,
                     synopsis);
        for (const CliCommand &command : cliCommands())
            QVERIFY2(help.out.filter(QRegularExpression("^  " + QRegularExpression::escape(command.synopsis()) + " ")).size() == 1,
                     qPrintable(command.name));
        const CliResult version = bench.run({"--version"});
        QCOMPARE(version.code, 0);
        // --version prints exactly one line, the program name and CliTool::version() separated by
        // a space.
        QCOMPARE(version.out, QStringList("zerode60-cli " + CliTool::version()));
    }

    void listShowsEveryBoard()
    {
        CliBench bench;
        auto first = bench.plug(0x01, "sim:bench-1");
        auto second = bench.plug(0x02, "sim:bench-2");
        const CliResult r = bench.run({"list"});
        QCOMPARE(r.code, 0);
        // One tab-separated line per board (name, serial number, location), in the order the
        // boards were plugged.
        QCOMPARE(r.out, (QStringList{"Zerode60\t" + first->identity().serialNumber + "\tsim:bench-1",
                                     "Zerode60\t" + second->identity().serialNumber + "\tsim:bench-2"}));
        QVERIFY(r.err.isEmpty());
    }

    // -d picks one of two boards; only that one is opened and commanded.
    void deviceOptionPicksTheBoard()
    {
        CliBench bench;
        auto first = bench.plug(0x01, "sim:bench-1");
        auto second = bench.plug(0x02, "sim:bench-2");
        // Only the board chosen by -d sees any report. sleep disables its driver, while the first
        // board's driver stays enabled as plugged.
        const CliResult r = bench.run({"-d", second->identity().serialNumber, "sleep"});
        QCOMPARE(r.code, 0);
        QVERIFY(first->receivedReports().isEmpty());
        QVERIFY(!second->driverEnabled());
        QVERIFY(first->driverEnabled());
    }

    void statusAsJson()
    {
        CliBench bench;
        auto board = bench.plug();
        // The two injected faults must come back as faultFlags 0x03 and as two fault texts in that
        // order.
        board->injectFault(SimBoard::OverTemperature | SimBoard::OverCurrentA);
        const CliResult r = bench.run({"status", "--json"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        QCOMPARE(r.out.size(), 1);
        const QJsonObject o = parseJson(r.out.first());
        QVERIFY2(!o.isEmpty(), qPrintable(r.out.first()));
        QCOMPARE(o["serial"].toString(), board->identity().serialNumber);
        QCOMPARE(o["serialText"].toString(), board->serialText());
        QCOMPARE(o["name"].toString(), QStringLiteral("Zerode60"));
        QCOMPARE(o["firmwareVersion"].toString(),
                 QString::asprintf("0x%02X%02X", CarriedFirmware::version().high, CarriedFirmware::version().low));
        QCOMPARE(o["firmwareUpToDate"].toBool(), true);
        // Compared within 0.05, not exactly, because the printed voltage is a rounded measurement;
        // at 24 V it reads 23.999 (see the next test).
        QVERIFY(qAbs(o["voltage"].toDouble() - board->supplyVoltage()) < 0.05);
        QCOMPARE(o["driverState"].toInt(), int(board->driverState()));
        QCOMPARE(o["driverStateText"].toString(), BoardTexts::driverState(board->driverState()));
        QCOMPARE(o["driverModeText"].toString(), QStringLiteral("Default (ext Step/Dir)"));
        QCOMPARE(o["faultFlags"].toInt(), 0x03);
        // The fault texts are checked against BoardTexts::faults(0x03) and against literal
        // wording, so the CLI must pass those texts through unchanged.
        QCOMPARE(o["faults"].toArray().toVariantList(), QVariant(BoardTexts::faults(0x03)).toList());
        QCOMPARE(o["faults"].toArray().toVariantList(),
                 (QVariantList{QStringLiteral("Device has entered overtemperature shutdown."),
                               QStringLiteral("Channel A overcurrent shutdown. Please check wireing or possible short "
                                              "circuit.")}));
        QCOMPARE(o["firmwareVersion"].toString(), QStringLiteral("0x0109"));
        QCOMPARE(o["inputs"].toObject()["enable"].toBool(), true);
        QCOMPARE(o["current"].toDouble(), 0.0); // faults switch the output off
    }

    // Each measured value at its resolution, the voltage and the current to
    // 0.001, the temperature to 0.01, and still a JSON number.
    void statusJsonValuesAtTheirResolution_data()
    {
        // supply is set on the board; voltage is the exact text expected after "voltage": in every
        // JSON line.
        QTest::addColumn<double>("supply");
        QTest::addColumn<QString>("voltage");
        QTest::newRow("24 V") << 24.0 << "23.999";
        QTest::newRow("12 V") << 12.0 << "12.036"; // 12.0357... rounded, not cut
    }
    void statusJsonValuesAtTheirResolution()
    {
        QFETCH(double, supply);
        CliBench bench;
        auto board = bench.plug();
        board->setSupplyVoltage(supply);
        // Watching for one second of the manual clock must give more than 10 lines, so many
        // samples are checked.
        const CliResult r = bench.run({"status", "--json", "--watch", "1"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.size() > 10);
        // Captures the raw text after each key up to the next comma or brace. This checks the
        // printed digits themselves, which parsing the JSON would hide.
        const QRegularExpression measured(QStringLiteral("\"(current|temperature|voltage)\":([^,}]*)"));
        // Matches digits with at most two decimals, so a temperature printed with three or more
        // decimals fails.
        const QRegularExpression hundredths(QStringLiteral("^\\d+(\\.\\d{1,2})?$"));
        int inHundredths = 0;
        for (const QString &line : r.out) {
            const QJsonObject o = parseJson(line);
            // isDouble requires real JSON numbers; a value quoted as a string would fail here even
            // if its digits matched.
            QVERIFY2(o["voltage"].isDouble() && o["temperature"].isDouble() && o["current"].isDouble(), qPrintable(line));
            QHash<QString, QString> printed;
            for (auto found = measured.globalMatch(line); found.hasNext();) {
                const QRegularExpressionMatch m = found.next();
                printed[m.captured(1)] = m.captured(2);
            }
            QTEST(printed["voltage"], "voltage");
            QCOMPARE(printed["current"], QStringLiteral("2.197")); // 2.2 A at gain 20
            const QRegularExpressionMatch temperature = hundredths.match(printed["temperature"]);
            QVERIFY2(temperature.hasMatch(), qPrintable(line));
            // captured(1) includes the dot, so a size of 3 means exactly two decimals. For
            // example, ".25" is counted and ".5" is not.
            inHundredths += temperature.captured(1).size() == 3 ? 1 : 0;
        }
        // The die warms: the link's smoothing leaves eighths and finer, shown to the hundredth.
        QVERIFY(inHundredths > 0);
    }

    void statusAsText()
    {
        CliBench bench;
        auto board = bench.plug();
        // The text form is four lines: board with serial, name, firmware status, then one line
        // joining state, mode, faults, position and speed.
        board->injectFault(SimBoard::LowSupplyVoltage);
        const CliResult r = bench.run({"status"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.size(), 4);
        QVERIFY(r.out[0].startsWith("Board: Zerode60, serial " + board->identity().serialNumber));
        QCOMPARE(r.out[1], QStringLiteral("Name: Zerode60"));
        QVERIFY2(r.out[2].contains("up to date"), qPrintable(r.out[2]));
        QVERIFY2(r.out[3].contains("state Driver Active; mode Default (ext Step/Dir); faults Fault no. 0x20 "
                                   "detected: Power supply voltage too low.; position 0; speed 0"),
                 qPrintable(r.out[3]));
    }

    void outdatedDemoBoard()
    {
        CliBench bench;
        // No board is plugged. --simulate=outdated creates exactly one demo board, whose
        // application is older than the carried version.
        const CliResult r = bench.run({"--simulate=outdated", "status", "--json"});
        QCOMPARE(r.code, 0);
        QCOMPARE(bench.demoBoards.size(), size_t(1));
        QCOMPARE(parseJson(r.out.value(0))["firmwareUpToDate"].toBool(), false);
    }

    // Every real-time report of the stream becomes one line, none twice,
    // none left out, for the time asked.
    void watchPrintsOneLinePerReport_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("json");
        // --simulate with no value also creates a demo board. JSON watches for 1 s and text for
        // 0.5 s.
        QTest::newRow("json") << QStringList{"--simulate", "status", "--json", "--watch", "1"} << true;
        QTest::newRow("text") << QStringList{"--simulate", "status", "--watch=0.5"} << false;
    }
    void watchPrintsOneLinePerReport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, json);
        CliBench bench;
        const CliResult r = bench.run(arguments);
        QCOMPARE(r.code, 0);
        // In text mode the first three lines are the status header, and only the rest are samples.
        // In JSON mode every line is a sample.
        const QStringList samples = json ? r.out : QStringList(r.out.mid(3));
        // At one report per 20 ms: 1 s / 20 ms = 50, and 0.5 s / 20 ms = 25. One more line is
        // allowed for a report falling on the boundary.
        const int periods = json ? 50 : 25; // a report every 20 ms
        QVERIFY2(samples.size() >= periods && samples.size() <= periods + 1, qPrintable(QString::number(samples.size())));
        // The line count equals the number of real-time reports the bench decoded, so no report
        // was dropped or printed twice.
        QCOMPARE(samples.size(), bench.rtReportsDecoded);
        // Times must rise strictly, which also rejects a line repeated. In text mode the time is
        // the second space-separated field.
        double last = -1;
        for (const QString &line : samples) {
            const double time = json ? parseJson(line)["time"].toDouble(-1)
                                     : line.section(QLatin1Char(' '), 1, 1).toDouble();
            QVERIFY2(time > last, qPrintable(line));
            last = time;
        }
    }

    void printSettingsGivesTheConfigurationString()
    {
        CliBench bench;
        bench.plug();
        const CliResult r = bench.run({"print-settings"});
        QCOMPARE(r.code, 0);
        // The board's factory values are the window's "Default configuration".
        QCOMPARE(r.out, QStringList("Zerode60;3;2.2;1.0;85;0.5;1;5;1.00;0;0.5;15.0;0;1"));
        // The printed string must be accepted back by applyConfigurationString, so print-settings
        // and the settings parser agree on the format.
        QVERIFY(SettingsText::applyConfigurationString(r.out.first(), DrvSettingsRecord{}).has_value());
    }

    void moveReachesThePosition_data()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("forward") << 3000;
        QTest::newRow("backward") << -2500;
    }
    void moveReachesThePosition()
    {
        QFETCH(int, target);
        CliBench bench;
        auto board = bench.plug();
        // move returns at once with no output and leaves the board in Trajectory mode. The board
        // is then advanced 5000 on its clock to finish the move, and must stop exactly on the
        // target.
        const CliResult r = bench.run({"move", QString::number(target)});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.isEmpty() && r.err.isEmpty());
        QCOMPARE(board->driverMode(), int(Report::DriverModeCode::Trajectory));
        bench.runBoard(*board, 5000);
        QCOMPARE(board->position(), double(target));
        QCOMPARE(board->speed(), 0.0);
    }

    // The one-word commands, each seen in the simulated board's state.
    void commandsChangeTheBoard()
    {
        CliBench bench;
        auto board = bench.plug();

        // sleep and wake act on driverEnabled, and nothing else is asked of them here.
        QCOMPARE(bench.run({"sleep"}).code, 0);
        QVERIFY(!board->driverEnabled());
        QCOMPARE(bench.run({"wake"}).code, 0);
        QVERIFY(board->driverEnabled());

        board->injectFault(SimBoard::PredriverB);
        QCOMPARE(bench.run({"reset-faults"}).code, 0);
        QCOMPARE(board->faults(), 0);

        // speed prints the speed the board actually took, 7007 for the 7000 asked, and switches
        // the board to StepDir mode.
        const CliResult speed = bench.run({"speed", "7000"});
        QCOMPARE(speed.code, 0);
        QCOMPARE(speed.out, QStringList("Actual speed: 7007"));
        QCOMPARE(board->driverMode(), int(Report::DriverModeCode::StepDir));
        bench.runBoard(*board, 3000);
        QVERIFY(board->position() > 0);
        // stop returns the mode to Default. Speed must fall to 0 within 4000 of board time,
        // keeping the distance already travelled.
        QCOMPARE(bench.run({"stop"}).code, 0);
        QCOMPARE(board->driverMode(), int(Report::DriverModeCode::Default));
        bench.runBoard(*board, 4000);
        QCOMPARE(board->speed(), 0.0);
        QVERIFY(board->position() != 0.0);

        // home zeroes the position at once; no runBoard is needed before the check.
        QCOMPARE(bench.run({"home"}).code, 0);
        QCOMPARE(board->position(), 0.0);

        // Far enough that opening the board for the stop (its busy waits
        // take board time) leaves the move under way.
        QCOMPARE(bench.run({"move", "-40000"}).code, 0);
        // Advancing 100 of board time lets the move get under way before stop is sent.
        bench.runBoard(*board, 100);
        QVERIFY(board->speed() != 0.0);
        QCOMPARE(bench.run({"stop"}).code, 0);
        bench.runBoard(*board, 3000);
        QCOMPARE(board->speed(), 0.0);
        // Stopped mid-move, the board must end short of the target, above -40000.
        QVERIFY(board->position() > -40000.0);
    }

    void boardFailuresGiveExitCode1_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("mentions");
        // Three failures. In the first, the board disappears after its first EnableRTStream, which
        // the CLI sends while opening. In the second, an invalid application leaves only the boot
        // loader. In the third, the next open fails.
        QTest::newRow("lost while opening") << "unplug" << "lost";
        QTest::newRow("boot loader only") << "bootloader" << "boot loader";
        QTest::newRow("cannot be opened") << "open" << "could not open";
    }
    void boardFailuresGiveExitCode1()
    {
        QFETCH(QString, failure);
        QFETCH(QString, mentions);
        CliBench bench;
        auto board = bench.plug();
        if (failure == "unplug") {
            board->unplugAfterCommands(Report::Cmd::EnableRTStream, 1);
        } else if (failure == "bootloader") {
            board->loadFlash(board->flash(), false); // no valid application: it starts its boot loader
            board->unplug();
            board->plug();
        } else {
            board->failNextOpens(1);
        }
        const CliResult r = bench.run({"sleep"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.size(), 1);
        QVERIFY2(r.err.first().contains(mentions), qPrintable(r.err.first()));
        QVERIFY(r.out.isEmpty());
        // No EnableDriver command reached the board, so in each case the failure stopped the CLI
        // before the command itself.
        QVERIFY(board->commandsWithCode(Report::Cmd::EnableDriver).isEmpty());
    }

    // update follows the board through both restarts: the outdated
    // application restarts into its boot loader, is updated there without a
    // second question, marked, and comes back running the carried version.
    // On a terminal the upload draws a bar, redrawn in place up to 100 %.
    void updateBringsTheBoardToTheCarriedVersion_data()
    {
        // The "board" column picks the target. "demo" is the --simulate=outdated board. The others
        // are plugged boards prepared with 0x0108: "application" starts in the application; "boot
        // loader" starts in the boot loader with a valid application; "invalid" starts in the boot
        // loader with an invalid one.
        QTest::addColumn<QString>("board");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("typed");
        QTest::newRow("demo board, --yes") << "demo" << QStringList{"--simulate=outdated", "update", "--yes"} << "";
        // One answer typed: a second question would read no answer and cancel.
        QTest::newRow("application 0x0108, asked on the terminal") << "application" << QStringList{"update"} << "y\n";
        QTest::newRow("boot loader, outdated") << "boot loader" << QStringList{"update", "--yes"} << "";
        QTest::newRow("boot loader, application invalid") << "invalid" << QStringList{"update"} << "yes\n";
    }
    void updateBringsTheBoardToTheCarriedVersion()
    {
        QFETCH(QString, board);
        QFETCH(QStringList, arguments);
        QFETCH(QString, typed);
        CliBench bench;
        std::shared_ptr<SimBoard> target;
        if (board != "demo") {
            target = bench.plug();
            prepare(*target, OldLow, board != "invalid", board != "application");
        }
        bench.input = typed;
        // Standard input counts as a terminal only in rows that type an answer. Standard error is
        // a terminal only for the demo row, the one whose progress bar is checked.
        bench.inTerminal = !typed.isEmpty();
        bench.errTerminal = board == "demo";
        const CliResult r = bench.run(arguments);
        if (!target)
            target = bench.demoBoards.at(0);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringList("Firmware updated from 0x0108 to 0x0109."));
        // The single error line is either the prompt (typed rows) or the progress bar (demo row);
        // no row has both. The bar's redraws stay on one line because they use carriage returns.
        QCOMPARE(r.err.size(), typed.isEmpty() && !bench.errTerminal ? 0 : 1);
        if (!typed.isEmpty())
            QVERIFY2(r.err.first().contains("Device firmware") && r.err.first().endsWith("[y/N] "),
                     qPrintable(r.err.first()));
        if (bench.errTerminal) {
            QStringList bars;
            // Splitting on carriage returns gives one frame per redraw. Frame i must end in "] i%"
            // with i right-aligned to three places, so all 101 percentages from 0 to 100 appear
            // once, in order.
            for (const QString &frame : r.err.first().split(QLatin1Char('\r')))
                if (frame.startsWith("Uploading firmware ["))
                    bars << frame.trimmed();
            QCOMPARE(bars.size(), 101);
            for (int i = 0; i < bars.size(); ++i)
                QVERIFY2(bars.at(i).endsWith(QStringLiteral("] %1%").arg(i, 3)), qPrintable(bars.at(i)));
            // The final frame is a full bar of 30 '#' characters at 100%.
            QCOMPARE(bars.last(), "Uploading firmware [" + QString(30, '#') + "] 100%");
        }
        QVERIFY(target->applicationValid());
        QVERIFY(holdsCarriedApplication(*target));
        // The exact number of WriteFlashBlock commands; a block sent twice or left out changes the
        // count.
        QCOMPARE(target->commandsWithCode(Report::Cmd::WriteFlashBlock).size(), 768);
        // After 1000 of board time the board must be running its application and report 0x09 as
        // its application version low byte.
        bench.runBoard(*target, 1000);
        QCOMPARE(target->firmware(), SimBoard::Firmware::Application);
        QCOMPARE(target->deviceInfoReply().at(Report::InfoReply::APVersionLow), char(0x09));
    }

    // Without --yes and without a terminal to ask on, or answered "no": one
    // line, exit code 1, and nothing sent that touches the firmware.
    void updateDeclinedLeavesTheBoardUntouched_data()
    {
        // Rows: no terminal, where the typed "y" must not be read as consent; "n" answered on a
        // terminal; a terminal with empty input, read as no answer.
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("typed");
        QTest::newRow("no terminal") << false << "y\n";
        QTest::newRow("answered n") << true << "n\n";
        QTest::newRow("no answer") << true << "";
    }
    void updateDeclinedLeavesTheBoardUntouched()
    {
        QFETCH(bool, terminal);
        QFETCH(QString, typed);
        CliBench bench;
        auto board = bench.plug();
        prepare(*board, OldLow, true, false);
        // A snapshot of the flash, so the test can show every byte is unchanged after the
        // cancelled update.
        const QByteArray flash = board->flash();
        bench.inTerminal = terminal;
        bench.input = typed;
        const CliResult r = bench.run({"update"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.size(), 1);
        QVERIFY2(r.err.first().contains("update cancelled; the board keeps its firmware 0x0108"),
                 qPrintable(r.err.first()));
        // Zero flash commands, not even Restart, so the board also stays in its application, as
        // the last check confirms.
        QCOMPARE(flashCommands(*board), 0);
        QCOMPARE(board->flash(), flash);
        QCOMPARE(board->firmware(), SimBoard::Firmware::Application);
    }

    // On a bus that counts as the platform's the stand-in image is refused
    // with one line and exit code 1, the board untouched, unless the
    // environment opts in; --simulate boards update as before.
    void updateOfARealBoardWithTheStandIn_data()
    {
        // An empty optIn leaves the variable unset. "0" sets it without allowing anything. Only
        // "1" allows the flash.
        QTest::addColumn<bool>("bootLoader");
        QTest::addColumn<QByteArray>("optIn");
        QTest::newRow("application 0x0108") << false << QByteArray();
        QTest::newRow("boot loader, application invalid") << true << QByteArray();
        QTest::newRow("opt-in 0") << false << QByteArray("0");
        QTest::newRow("opted in") << false << QByteArray("1");
    }
    void updateOfARealBoardWithTheStandIn()
    {
        QFETCH(bool, bootLoader);
        QFETCH(QByteArray, optIn);
        const bool allowed = optIn == "1";
        if (!optIn.isEmpty())
            qputenv(StandInOptIn, optIn);
        CliBench bench;
        // From here on, bench boards count as being on the platform's bus, which is where the
        // refusal applies.
        bench.usb.presentAsRealBoards(true);
        auto board = bench.plug();
        prepare(*board, OldLow, !bootLoader, bootLoader);
        const QByteArray flash = board->flash();
        // -v makes the refusal appear both as a log line and as the error line, hence two matches
        // when refused.
        const CliResult r = bench.run({"-v", "update", "--yes"});
        const QString refusal =
            QStringLiteral("This build carries no firmware image for the board: firmware update skipped.");
        const QString optInLine = QStringLiteral(
            "Flashing this build's stand-in firmware image, as ZERODE60_ALLOW_STAND_IN_FIRMWARE=1 allows.");
        QCOMPARE(r.code, allowed ? 0 : 1);
        QCOMPARE(r.out, allowed ? QStringList("Firmware updated from 0x0108 to 0x0109.") : QStringList());
        // -v logs the refusal once, and it is the error.
        QCOMPARE(r.err.filter(refusal).size(), allowed ? 0 : 2);
        // The error form carries the "zerode60-cli: " prefix; the log form is the other match.
        QCOMPARE(r.err.contains("zerode60-cli: " + refusal), !allowed);
        QCOMPARE(r.err.filter(optInLine).size(), allowed ? 1 : 0);
        // When refused: no flash command, flash bytes unchanged, and the carried application
        // absent. When allowed: all three are reversed.
        QCOMPARE(flashCommands(*board) > 0, allowed);
        QCOMPARE(board->flash() == flash, !allowed);
        QCOMPARE(holdsCarriedApplication(*board), allowed);
    }

    void updateOfAnUpToDateBoardOnlyIdentifiesIt()
    {
        CliBench bench;
        auto board = bench.plug();
        const CliResult r = bench.run({"update", "--yes"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringList("Firmware is up to date (0x0109)."));
        QVERIFY(r.err.isEmpty());
        // The only commands an up-to-date board may receive are those of connecting to it. Nothing
        // that restarts, erases or writes is allowed.
        const QList<unsigned char> connecting{Report::Cmd::DeviceInfo, Report::Cmd::ReadDriverValues,
                                              Report::Cmd::ReadOtherSettings, Report::Cmd::ReadDriverName,
                                              Report::Cmd::EnableRTStream};
        QVERIFY(!board->commands().isEmpty());
        for (const SimBoard::Command &c : board->commands())
            QVERIFY2(connecting.contains(c.code()), qPrintable(QString::number(c.code(), 16)));
    }

    // A fault in any phase of the update, or a board that does not come back
    // from its restart: one error line, exit code 1, and the board not marked.
    void updateFaultsGiveOneErrorLine_data()
    {
        // fault selects the case in the test body: 0 erase, 1 upload, 2 corrupted block, 3 restart
        // timeout.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unplugged during erase") << 0 << "erased";
        QTest::newRow("unplugged during upload") << 1 << "during the upload";
        QTest::newRow("corrupted block") << 2 << "did not match";
        QTest::newRow("restart never ends") << 3 << "did not come back within 15 s";
    }
    void updateFaultsGiveOneErrorLine()
    {
        QFETCH(int, fault);
        QFETCH(QString, mentions);
        CliBench bench;
        auto board = bench.plug();
        prepare(*board, OldLow, true, false);
        // Cases: the board is unplugged after its 3rd EraseSector or after its 300th
        // WriteFlashBlock; a programmed block is corrupted; or the restart takes 20000, longer
        // than the 15 s the error names.
        if (fault == 0)
            board->unplugAfterCommands(Report::Cmd::EraseSector, 3);
        else if (fault == 1)
            board->unplugAfterCommands(Report::Cmd::WriteFlashBlock, 300);
        else if (fault == 2)
            board->corruptProgrammedBlock(5, 40);
        else
            board->setRestartTimeMs(20000);
        const CliResult r = bench.run({"update", "--yes"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.size(), 1);
        // The restart timeout's message lacks the "firmware update failed: " prefix that the three
        // flash faults carry.
        QVERIFY2(r.err.first().startsWith(fault < 3 ? "zerode60-cli: firmware update failed: " : "zerode60-cli: ")
                     && r.err.first().contains(mentions),
                 qPrintable(r.err.first()));
        // For faults 0 to 2 the board must not report a valid application.
        QCOMPARE(board->applicationValid(), fault == 3); // the old application, never erased
        // No WriteSignature: in none of the cases was the board marked.
        QVERIFY(board->commandsWithCode(Report::Cmd::WriteSignature).isEmpty());
    }

    // Any other command on an outdated board declines the update without a
    // word on standard error, and with -v says so in one line.
    void otherCommandsDoNotUpdate_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("declineLines");
        QTest::newRow("status") << QStringList{"status"} << 0;
        QTest::newRow("sleep") << QStringList{"sleep"} << 0;
        QTest::newRow("-v status") << QStringList{"-v", "status"} << 1;
    }
    void otherCommandsDoNotUpdate()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, declineLines);
        CliBench bench;
        auto board = bench.plug();
        prepare(*board, OldLow, true, false);
        // A terminal with "y" ready on standard input: even so, the command must not update the
        // board.
        bench.inTerminal = true;
        bench.input = "y\n";
        const CliResult r = bench.run(arguments);
        QCOMPARE(r.code, 0);
        if (declineLines == 0)
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err.join('\n')));
        // Only with -v does one log line contain "Answered Cancel"; without it, standard error
        // stays empty.
        QCOMPARE(r.err.filter("Answered Cancel").size(), declineLines);
        QCOMPARE(flashCommands(*board), 0);
        QCOMPARE(board->firmware(), SimBoard::Firmware::Application);
    }

    void verboseLogsToStandardError()
    {
        CliBench bench;
        bench.plug();
        // Without -v nothing goes to standard error. With -v the log goes only there, each line
        // once, and standard output stays empty.
        const CliResult quiet = bench.run({"wake"});
        QVERIFY(quiet.err.isEmpty());
        const CliResult verbose = bench.run({"-v", "wake"});
        QCOMPARE(verbose.code, 0);
        QVERIFY(verbose.out.isEmpty());
        QVERIFY(verbose.err.filter(QStringLiteral("Enabling driver (out of Sleep).")).size() == 1);
        QVERIFY(verbose.err.filter(QStringLiteral("Connected to: Zerode60")).size() == 1);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
