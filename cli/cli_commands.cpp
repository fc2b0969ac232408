// The command table of zerode60-cli and what each command does on the open link.
#include "cli_tool.h"

#include "report_layout.h"

#include <QJsonDocument>
#include <QTextStream>
#include <limits>

namespace {

/// The speeds the window's step-speed dial reaches, steps/s.
constexpr qint64 MaxStepSpeed = 250000;

// Both the option declarations in the table and the parser lookups in status and watchLimitMs use
// these strings, so one definition keeps them matching.
const QString JsonOption = QStringLiteral("json");
const QString WatchOption = QStringLiteral("watch");

// Writes the object as one compact line and flushes at once, so whoever reads the pipe sees each
// sample as soon as it is printed.
void printJson(CliTool &tool, const QJsonObject &object)
{
    tool.out() << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
    tool.out().flush();
}

// Copies every key of b into a; on a duplicate key the value from b replaces the one in a.
QJsonObject merged(QJsonObject a, const QJsonObject &b)
{
    for (auto it = b.begin(); it != b.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

int list(CliTool &tool, const QStringList &)
{
    // A non-empty list prints one tab-separated line per board (product, serial, path); an empty
    // one ends with the NoBoard exit code and prints nothing on standard output.
    const HidDeviceList boards = tool.link().FindBoards();
    if (boards.empty())
        return tool.fail(CliExit::NoBoard, QStringLiteral("no Zerode60 board found."));
    for (const HidDeviceInfo &board : boards)
        tool.out() << board.product << '\t' << board.serialNumber << '\t' << QString::fromStdString(board.path) << '\n';
    return CliExit::Ok;
}

/// The time --watch runs for, in ms; -1 (a bare --watch) until interrupted.
qint64 watchLimitMs(CliTool &tool, bool &ok)
{
    // An empty value, whether a bare --watch or no option at all, means no limit and gives -1.
    const QString seconds = tool.parser().value(WatchOption);
    ok = true;
    if (seconds.isEmpty())
        return -1;
    const double value = seconds.toDouble(&ok);
    // Only 0 to 1e9 seconds are accepted, fractions included: "2.5" gives 2500 ms, while "-1" or
    // "abc" fail with a usage error and return 0.
    ok = ok && value >= 0 && value <= 1e9;
    if (!ok)
        tool.fail(CliExit::Usage, QStringLiteral("--watch takes a number of seconds, not '%1'.").arg(seconds));
    return ok ? qint64(value * 1000.0) : 0;
}

int checkStatus(CliTool &tool, const QStringList &)
{
    bool ok = false;
    // Only the parse is needed here, so that a bad --watch value is rejected as a usage error; the
    // limit it returns is dropped.
    watchLimitMs(tool, ok);
    return ok ? CliExit::Ok : CliExit::Usage;
}

int status(CliTool &tool, const QStringList &)
{
    const bool json = tool.parser().isSet(JsonOption);
    // In boot loader mode there is no real-time sample, so only the board information is printed
    // and --watch ends after that first print.
    const bool application = !tool.link().Info.BootloaderMode;
    const auto printSample = [&] {
        if (json)
            printJson(tool, application ? merged(tool.boardJson(), tool.sampleJson()) : tool.boardJson());
        else if (application)
            tool.out() << tool.sampleText() << '\n';
        tool.out().flush();
    };
    if (!json)
        for (const QString &line : tool.boardText())
            tool.out() << line << '\n';
    printSample();
    if (!tool.parser().isSet(WatchOption) || !application)
        return CliExit::Ok;

    bool ok = false;
    const qint64 limitMs = watchLimitMs(tool, ok);
    // One line per real-time report: each receive tick reads at most one.
    const qint64 startMs = tool.sinceOpenMs();
    // shown starts at the current sample count, so only samples that arrive after the first print
    // are printed again.
    for (int shown = tool.samples();;) {
        // The time left is counted from startMs on every round and clamped at 0, so the whole
        // watch lasts the limit however many samples arrive: a 3000 ms limit with 1200 ms gone
        // gives 1800. A limit of -1 stays -1 and waits without end.
        const qint64 left = limitMs < 0 ? -1 : std::max<qint64>(0, limitMs - (tool.sinceOpenMs() - startMs));
        // pump returns false when the wait ends without a new sample; the link's Connected flag
        // then tells a lost board apart from a normal end.
        if (!tool.pump([&] { return tool.samples() > shown; }, left)) {
            if (!tool.link().Connected)
                return tool.fail(CliExit::Failure, QStringLiteral("the board was lost."));
            return CliExit::Ok; // the time is up or Ctrl+C was pressed
        }
        shown = tool.samples();
        printSample();
    }
}

int printSettings(CliTool &tool, const QStringList &)
{
    // The window's configuration-string form: the name, ";", the settings text.
    // A ";" in the name would shift the fields, so it is written as ",".
    QString name = tool.link().DrvSettings.DriverName;
    name.replace(QLatin1Char(';'), QLatin1Char(','));
    // Prints one line: the name, then ';', then the settings text.
    tool.out() << name << ';' << tool.link().SettingsToText() << '\n';
    return CliExit::Ok;
}

qint64 position(CliTool &tool, const QString &text, bool &ok)
{
    qint64 value = 0;
    // Accepts the whole qint32 range, so 2147483647 passes and 2147483648 sets ok to false.
    ok = tool.number(text, QStringLiteral("POSITION"), std::numeric_limits<qint32>::min(),
                     std::numeric_limits<qint32>::max(), value);
    return value;
}

qint64 stepSpeed(CliTool &tool, const QString &text, bool &ok)
{
    qint64 value = 0;
    // Accepts -250000 to 250000 steps/s, the reach of the window's dial; a negative value is
    // passed to SetStepSpeed as it is.
    ok = tool.number(text, QStringLiteral("STEPS_PER_S"), -MaxStepSpeed, MaxStepSpeed, value);
    return value;
}

/// A check of the one numeric argument of a command, by its parser.
CliCommand::Check numberCheck(qint64 (*parse)(CliTool &, const QString &, bool &))
{
    // Only the ok flag of the parse counts, and the parsed value is discarded; the check reads
    // arguments.at(0), so it expects exactly one argument.
    return [parse](CliTool &tool, const QStringList &arguments) {
        bool ok = false;
        parse(tool, arguments.at(0), ok);
        return ok ? CliExit::Ok : CliExit::Usage;
    };
}

int move(CliTool &tool, const QStringList &arguments)
{
    bool ok = false;
    const qint64 target = position(tool, arguments.at(0), ok);
    ZerodeDRV &link = tool.link();
    // A move is a trajectory: the board leaves its BINx and auto-run modes,
    // and moves with the profile it reported.
    link.DrvSettings.BINxButtonsMode = false;
    link.DrvSettings.AutoRunMode = false;
    // The cast keeps the value unchanged, because position limits it to the qint32 range.
    link.TrajectorySettings.FinalPosition = static_cast<qint32>(target);
    return tool.sent(link.WriteTrajectory());
}

int speed(CliTool &tool, const QStringList &arguments)
{
    bool ok = false;
    const qint64 value = stepSpeed(tool, arguments.at(0), ok);
    // SetStepSpeed returns the speed the board will actually run; it is printed only when
    // lastWriteSent reports that the write went out.
    const int actual = tool.link().SetStepSpeed(static_cast<int>(value));
    const int code = tool.lastWriteSent();
    if (code == CliExit::Ok)
        tool.out() << "Actual speed: " << actual << '\n';
    return code;
}

int stop(CliTool &tool, const QStringList &)
{
    // The step generator stops at speed 0; the motion generator on 0xB2.
    if (tool.link().RT.DriverMode == Report::DriverModeCode::StepDir) {
        tool.link().SetStepSpeed(0);
        return tool.lastWriteSent();
    }
    return tool.sent(tool.link().StopTrajectory());
}

CliCommand simple(const QString &name, const QString &description, int (ZerodeDRV::*command)())
{
    // Builds an entry that needs the application, has no arguments, options or check, and calls
    // the given ZerodeDRV member on the link, passing its result to sent.
    return {name, {}, {}, {}, description, CliCommand::Needs::Application,
            [command](CliTool &tool, const QStringList &) { return tool.sent((tool.link().*command)()); },
            {},
            {},
            {}};
}

} // namespace

const QList<CliCommand> &cliCommands()
{
    using Needs = CliCommand::Needs;
    // The table is a function-local static, so it is built once on the first call, and every
    // caller gets a reference to that same list.
    static const QList<CliCommand> table = {
        {QStringLiteral("list"), {}, {}, {}, QStringLiteral("List the boards plugged in: product, serial, path."),
         Needs::Nothing, list, {}, {}, {}},
        {QStringLiteral("status"),
         {},
         {QCommandLineOption(JsonOption, QStringLiteral("status: one JSON object per line.")),
          QCommandLineOption(WatchOption,
                             QStringLiteral("status: one line per real-time sample, for SECONDS or until Ctrl+C."),
                             QStringLiteral("SECONDS"))},
         {WatchOption},
         QStringLiteral("Device information and the latest real-time sample."),
         Needs::Board,
         status,
         checkStatus,
         {},
         {}},
        {QStringLiteral("print-settings"), {}, {}, {},
         QStringLiteral("The driver values and name as a configuration string (name;settings text)."),
         Needs::Application, printSettings, {}, {}, {}},
        cliGetSettingsCommand(),
        cliSetSettingsCommand(),
        {QStringLiteral("move"), {QStringLiteral("POSITION")}, {}, {},
         QStringLiteral("Move to POSITION (steps) with the board's speed profile."), Needs::Application, move,
         numberCheck(position), {}, {}},
        {QStringLiteral("speed"), {QStringLiteral("STEPS_PER_S")}, {}, {},
         QStringLiteral("Run the step generator at STEPS_PER_S (0: external Step/Dir)."), Needs::Application, speed,
         numberCheck(stepSpeed), {}, {}},
        {QStringLiteral("stop"), {}, {}, {}, QStringLiteral("Stop the motion or the step generator."),
         Needs::Application, stop, {}, {}, {}},
        simple(QStringLiteral("sleep"), QStringLiteral("Put the driver to sleep."), &ZerodeDRV::DisableDriver),
        simple(QStringLiteral("wake"), QStringLiteral("Wake the driver."), &ZerodeDRV::EnableDriver),
        simple(QStringLiteral("reset-faults"), QStringLiteral("Clear the latched faults."), &ZerodeDRV::ResetFaults),
        simple(QStringLiteral("home"), QStringLiteral("Take the current position as position 0."), &ZerodeDRV::SetHome),
        cliUpdateCommand(),
    };
    return table;
}
