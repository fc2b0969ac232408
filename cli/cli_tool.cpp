/*
 * Runs one command line from start to end. run calls dispatch, which parses the arguments after
 * prepareArguments has rewritten optional numbers and negative numbers. dispatch then picks the
 * command from the table, rejects foreign options and wrong argument counts, and runs the
 * command's check. It sets up the prompt policy, logging and any simulated board, opens the board
 * as the command needs and then calls the command's run. The link moves only through its own
 * enumeration tick and pollOnce, called by pump and reopenAfterRestart with the environment's
 * clock and wait. run closes the board and flushes both streams on every path.
 */
#include "cli_tool.h"

#include "board_texts.h"
#include "logger.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_hid.h"

#include <QJsonArray>
#include <QObject>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace {

/// The receive tick's period: how long to let pass when nothing is waiting.
constexpr int ReceiveTickMs = ZerodeDRV::RxIntervalMs;
/// The enumeration tick's period: how often a board that left is looked for.
constexpr int EnumerationTickMs = ZerodeDRV::EnumIntervalMs;
/// A board that sends nothing for this long after being opened is given up.
constexpr int FirstDataTimeoutMs = 3000;

/// Marks a negative number on the command line as a positional argument,
/// which the parser would otherwise read as a cluster of short options.
const QChar NegativeNumberMark(0x1F);

/// Log lines reach standard error through the logger's pane interface.
class StderrPane : public QObject
{
    Q_OBJECT
public:
    explicit StderrPane(QTextStream &errorStream) : err(errorStream) {}
public slots:
    // Each log line becomes one line on the error stream and is flushed at once, like the tool's
    // own messages.
    void appendPlainText(const QString &text)
    {
        err << text << '\n';
        err.flush();
    }

private:
    QTextStream &err;
};

// This builds a new option on each call, and openBoard reads it back by the long name "device", so
// the two names must match.
QCommandLineOption deviceOption()
{
    return QCommandLineOption({QStringLiteral("d"), QStringLiteral("device")},
                              QStringLiteral("Use the board with USB serial number SERIAL (see list)."),
                              QStringLiteral("SERIAL"));
}

/// @p value rounded to @p decimals places: a JSON sample shows a measured
/// value at its resolution, not the binary fraction the decoding leaves.
double atResolution(double value, int decimals)
{
    // For example, with value 12.3456 and 3 decimals the scale is 1000, 12345.6 rounds to 12346,
    // and the result is 12.346.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

} // namespace

QString CliCommand::synopsis() const
{
    QStringList parts{name};
    for (const QCommandLineOption &option : options) {
        // The last name is the long one for options that list the short name first, as
        // deviceOption does.
        const QString flag = QStringLiteral("--") + option.names().constLast();
        if (option.valueName().isEmpty())
            parts << QStringLiteral("[%1]").arg(flag);
        else if (optionalNumberOptions.contains(option.names().constLast()))
            parts << QStringLiteral("[%1 [%2]]").arg(flag, option.valueName());
        else
            parts << QStringLiteral("[%1 %2]").arg(flag, option.valueName());
    }
    // The positional argument names follow the options, in the order they are typed.
    parts << arguments;
    return parts.join(QLatin1Char(' '));
}

// The prompt writes to the environment's error stream and reads answers from its input stream,
// which may be null; the link gets the environment's USB backend.
CliTool::CliTool(const CliEnvironment &environment)
    : env(environment), drv(environment.usb), prompt(*environment.err, environment.in)
{
    // The link reports messages and asks its questions through this prompt, and keeps time with
    // the environment's clock.
    drv.Prompt = &prompt;
    drv.Clock = environment.linkClock;
}

CliTool::~CliTool()
{
    closeBoard();
    // closeBoard has already run while the logger and prompt still exist; clearing these leaves
    // the link with no pointer to members that are about to be destroyed.
    drv.Log = nullptr;
    drv.Prompt = nullptr;
    drv.Clock = nullptr;
}

QString CliTool::version()
{
    return QStringLiteral(ZERODE_VERSION);
}

// Every usage and board error goes out here with the program-name prefix and is flushed at once.
int CliTool::fail(int code, const QString &message)
{
    *env.err << "zerode60-cli: " << message << '\n';
    env.err->flush();
    return code;
}

int CliTool::sent(int bytesSent)
{
    // Zero and negative counts both mean the write did not go out.
    if (bytesSent > 0)
        return CliExit::Ok;
    return fail(CliExit::Failure, QStringLiteral("the command did not reach the board."));
}

int CliTool::lastWriteSent()
{
    // A disconnected link counts as nothing sent, whatever LastHidResult still holds.
    return sent(drv.Connected ? drv.LastHidResult : 0);
}

bool CliTool::number(const QString &text, const QString &what, qint64 min, qint64 max, qint64 &value)
{
    bool ok = false;
    // toLongLong rejects fractions, blanks and text, so "2.5" fails. A number such as 70000
    // against a maximum of 65535 parses but fails the range check. value is written in either
    // case.
    value = text.toLongLong(&ok);
    if (ok && value >= min && value <= max)
        return true;
    fail(CliExit::Usage, QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'.")
                             .arg(what).arg(min).arg(max).arg(text));
    return false;
}

qint64 CliTool::sinceOpenMs() const
{
    // Until openBoard sets openedAtMs it is zero, and this gives the environment's whole elapsed
    // time.
    return env.elapsedMs() - openedAtMs;
}

bool CliTool::reopenAfterRestart(qint64 timeoutMs)
{
    // Both loops share one deadline measured from here, and a stop request ends either loop.
    const qint64 start = env.elapsedMs();
    const auto going = [&] {
        return env.elapsedMs() - start < timeoutMs && !(env.stopRequested && env.stopRequested());
    };
    // A board that is restarting still looks open until a read fails.
    while (drv.Connected && going()) {
        // A pollOnce result of 0 is taken as nothing waiting, so the loop sleeps one receive tick
        // instead of spinning.
        if (drv.pollOnce() == 0)
            env.wait(ReceiveTickMs);
    }
    if (drv.Connected)
        return false; // it never left
    // Each pass first waits one enumeration tick, as the window's timer would, before the link
    // looks for the board again.
    while (!drv.Connected && going()) {
        env.wait(EnumerationTickMs);
        // This connection's identification counts, even when the board leaves
        // again within the tick.
        const int identified = replies(Report::Resp::DeviceInfo);
        drv.USBEnumTimerHandler();
        if (replies(Report::Resp::DeviceInfo) > identified)
            return true;
    }
    // This is reached on timeout or a stop request while the board is still away.
    return false;
}

bool CliTool::pump(const std::function<bool()> &done, qint64 timeoutMs)
{
    // done is tested first, so a condition already met returns true even if the board is gone or
    // the time is up. Loss, a stop request and the timeout are then checked before each poll. A
    // negative timeout never expires; a timeout of zero fails at once unless done.
    const qint64 start = env.elapsedMs();
    while (!done()) {
        if (!drv.Connected || (env.stopRequested && env.stopRequested())
            || (timeoutMs >= 0 && env.elapsedMs() - start >= timeoutMs))
            return false;
        // Same idle rule as in reopenAfterRestart: when nothing was read, wait one receive tick.
        if (drv.pollOnce() == 0)
            env.wait(ReceiveTickMs);
    }
    return true;
}

QStringList CliTool::prepareArguments(const QStringList &arguments) const
{
    // DemoBoard handles the simulate value first, and the loop below rewrites its result.
    QStringList prepared = DemoBoard::withSimulateValue(arguments);
    // These are collected from every command because the rewrite runs before the command is known.
    QStringList optionalNumbers;
    for (const CliCommand &command : cliCommands())
        for (const QString &name : command.optionalNumberOptions)
            optionalNumbers << QStringLiteral("--") + name;
    // Matches "-5", "-0.5" or "-.5": a dash followed by a digit or a point.
    static const QRegularExpression negativeNumber(QStringLiteral("^-[0-9.]"));
    // Index 0 is the program name. A "--" ends the scan, so nothing after it is touched.
    for (int i = 1; i < prepared.size(); ++i) {
        const QString arg = prepared.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (optionalNumbers.contains(arg)) {
            // "--watch 5" carries its number; a bare "--watch" an empty one.
            const bool numberFollows = i + 1 < prepared.size() && isNumber(prepared.at(i + 1));
            // "--watch 5" becomes "--watch=5", and takeAt removes the "5" so it is not visited
            // again. A bare "--watch" at the end, or one followed by a non-number, becomes
            // "--watch=".
            prepared[i] = arg + QLatin1Char('=') + (numberFollows ? prepared.takeAt(i + 1) : QString());
        } else if (negativeNumber.match(arg).hasMatch()) {
            // The mark makes the parser see a positional argument; for example "-200" keeps its
            // digits behind the mark, and dispatch strips the mark again.
            prepared[i] = NegativeNumberMark + arg;
        }
    }
    return prepared;
}

QString CliTool::helpText() const
{
    // width is the longest synopsis. A negative field width in arg pads on the right, so all
    // descriptions start in one column.
    QString text = args.helpText();
    text += QStringLiteral("\nCommands:\n");
    int width = 0;
    for (const CliCommand &command : cliCommands())
        width = std::max(width, command.synopsis().size());
    for (const CliCommand &command : cliCommands())
        text += QStringLiteral("  %1  %2\n").arg(command.synopsis(), -width).arg(command.description);
    // These are the values of CliExit.
    text += QStringLiteral("\nExit codes: 0 success, 1 failure reported by the board or the link, "
                           "2 usage error, 3 no board found.\n");
    return text;
}

int CliTool::run(const QStringList &arguments)
{
    // closeBoard runs on every path out of dispatch, including early usage failures.
    const int code = dispatch(arguments);
    closeBoard();
    env.out->flush();
    env.err->flush();
    return code;
}

int CliTool::dispatch(const QStringList &arguments)
{
    args.setApplicationDescription(
        QStringLiteral("zerode60-cli: scripts the Zerode60 stepper-motor driver board without the window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Write the link's log lines to standard error."));
    const QCommandLineOption simulate(DemoBoard::optionName(), DemoBoard::optionDescription(),
                                      DemoBoard::valueName());
    args.addOptions({help, versionOption, verbose, deviceOption(), simulate});
    // Every command's options are registered with the one parser so that any of them parses; the
    // loop further down rejects those that do not belong to the chosen command.
    for (const CliCommand &command : cliCommands())
        for (const QCommandLineOption &option : command.options)
            args.addOption(option);
    args.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run (below)."),
                               QStringLiteral("command [arguments]"));

    // A parse failure, such as an unknown option or a missing option value, is a usage error with
    // the parser's own text.
    if (!args.parse(prepareArguments(arguments)))
        return fail(CliExit::Usage, args.errorText());
    // Help and version are answered before a command is required.
    if (args.isSet(help)) {
        out() << helpText();
        return CliExit::Ok;
    }
    if (args.isSet(versionOption)) {
        out() << "zerode60-cli " << version() << '\n';
        return CliExit::Ok;
    }
    QStringList positional = args.positionalArguments();
    // Removes prepareArguments's mark, so commands see the plain negative number.
    for (QString &arg : positional)
        if (arg.startsWith(NegativeNumberMark))
            arg.remove(0, 1);
    if (positional.isEmpty())
        return fail(CliExit::Usage, QStringLiteral("no command given; see --help."));
    const QString name = positional.takeFirst();
    const auto &table = cliCommands();
    // The command is looked up by its exact name.
    const auto command = std::find_if(table.begin(), table.end(), [&](const CliCommand &c) { return c.name == name; });
    if (command == table.end())
        return fail(CliExit::Usage, QStringLiteral("unknown command '%1'; see --help.").arg(name));
    // Two options are the same when their whole name lists match.
    const auto ownOption = [&](const QCommandLineOption &option) {
        return std::any_of(command->options.begin(), command->options.end(),
                           [&](const QCommandLineOption &own) { return own.names() == option.names(); });
    };
    // An option of another command is a usage error. For example, --save given with get-settings
    // reports "option --save does not apply to get-settings". isSet is asked by the option's first
    // name.
    for (const CliCommand &other : table)
        for (const QCommandLineOption &option : other.options)
            if (!ownOption(option) && args.isSet(option.names().constFirst()))
                return fail(CliExit::Usage, QStringLiteral("option --%1 does not apply to %2.")
                                                .arg(option.names().constLast(), name));
    // The message names the first missing argument, or the first extra one; two arguments for a
    // one-argument command report the second.
    if (positional.size() < command->arguments.size())
        return fail(CliExit::Usage, QStringLiteral("%1: missing %2; usage: %3.")
                                        .arg(name, command->arguments.at(positional.size()), command->synopsis()));
    if (positional.size() > command->arguments.size())
        return fail(CliExit::Usage, QStringLiteral("%1: unexpected argument '%2'; usage: %3.")
                                        .arg(name, positional.at(command->arguments.size()), command->synopsis()));

    // check runs before anything touches the board, so a usage error opens no connection.
    if (command->check) {
        const int checked = command->check(*this, positional);
        if (checked != CliExit::Ok)
            return checked;
    }

    prompt.setVerbose(args.isSet(verbose));
    // A command without firmwareAnswers gets Cancel for the firmware check's questions.
    prompt.setPolicy(command->firmwareAnswers ? command->firmwareAnswers(*this) : CliPrompt::Policy::Decline);
    // Verbose logging uses a StderrPane as the logger's pane. Both are members that live until the
    // destructor clears drv.Log.
    if (args.isSet(verbose)) {
        logPane = std::make_unique<StderrPane>(*env.err);
        logger = std::make_unique<Logger>(nullptr, QString(), logPane.get());
        drv.Log = logger.get();
    }
    // The simulated board replaces the USB backend before any board is looked for. The environment
    // may supply its own board maker.
    if (args.isSet(simulate)) {
        const std::optional<DemoBoard::Kind> kind = DemoBoard::fromName(args.value(simulate));
        // An unknown board name is refused before the backend is replaced.
        if (!kind)
            return fail(CliExit::Usage, QStringLiteral("unknown simulated board '%1': use \"current\" or \"outdated\".")
                                            .arg(args.value(simulate)));
        demoUsb = std::make_unique<SimHidBackend>();
        demoUsb->addDevice(env.makeDemoBoard ? env.makeDemoBoard(*kind) : DemoBoard::make(*kind));
        drv.SetHidBackend(demoUsb.get());
    }
    // prepare runs after the backend is chosen and before the board is found.
    if (command->prepare)
        command->prepare(*this);
    // Commands that need nothing run without looking for a board.
    if (command->needs != CliCommand::Needs::Nothing) {
        const int opened = openBoard(*command);
        if (opened != CliExit::Ok)
            return opened;
    }
    return command->run(*this, positional);
}

int CliTool::openBoard(const CliCommand &command)
{
    // With -d the list is narrowed to that serial. Without it exactly one board must be present,
    // and two or more is a usage error that lists their serials.
    HidDeviceList boards = drv.FindBoards();
    const QString serial = args.value(QStringLiteral("device"));
    if (!serial.isEmpty()) {
        boards.erase(std::remove_if(boards.begin(), boards.end(),
                                    [&](const HidDeviceInfo &d) { return d.serialNumber != serial; }),
                     boards.end());
        if (boards.empty())
            return fail(CliExit::NoBoard, QStringLiteral("no Zerode60 board with serial %1 found.").arg(serial));
    } else if (boards.empty()) {
        return fail(CliExit::NoBoard, QStringLiteral("no Zerode60 board found."));
    } else if (boards.size() > 1) {
        QStringList serials;
        for (const HidDeviceInfo &d : boards)
            serials << d.serialNumber;
        return fail(CliExit::Usage, QStringLiteral("%1 Zerode60 boards found (%2); choose one with -d SERIAL.")
                                        .arg(boards.size())
                                        .arg(serials.join(QStringLiteral(", "))));
    }
    // When a serial is given, the first of any boards that match it is used.
    const HidDeviceInfo &board = boards.front();
    boardPath = QString::fromStdString(board.path);
    // The link gets the chosen serial before its enumeration tick runs.
    drv.SerialFilter = board.serialNumber;

    // One enumeration tick opens and identifies the board, reads its values
    // and name and starts its real-time stream, as in the window.
    drv.USBEnumTimerHandler();
    // The time is taken just after the tick, so sample times count from the opening.
    openedAtMs = env.elapsedMs();
    const bool identified = replies(Report::Resp::DeviceInfo) > 0;
    // Identified needs only the device-information reply. It returns before Connected is checked,
    // because the board may already be leaving.
    if (command.needs == CliCommand::Needs::Identified && identified)
        return CliExit::Ok;
    if (!drv.Connected)
        return fail(CliExit::Failure, QStringLiteral("could not open the board %1 (%2).").arg(serial.isEmpty() ? board.serialNumber : serial, boardPath));
    if (!identified)
        return fail(CliExit::Failure, QStringLiteral("the board did not answer the device-information request."));
    // At this point needs is Board or Application. In boot loader mode nothing more is awaited:
    // Application fails and Board succeeds.
    if (drv.Info.BootloaderMode) {
        if (command.needs == CliCommand::Needs::Application)
            return fail(CliExit::Failure,
                        QStringLiteral("the board runs its boot loader, not its application; run 'zerode60-cli update'."));
        return CliExit::Ok;
    }
    // The replies to the requests of the connect, then the first sample.
    const auto answered = [this] {
        return replies(Report::Resp::DriverValues) > 0 && replies(Report::Resp::DriverName) > 0 && samples() > 0;
    };
    // Waits at most FirstDataTimeoutMs. The message shows it as 3000 / 1000 = 3 s by integer
    // division.
    if (!pump(answered, FirstDataTimeoutMs))
        return fail(CliExit::Failure, drv.Connected ? QStringLiteral("the board sent no data within %1 s.").arg(FirstDataTimeoutMs / 1000)
                                                    : QStringLiteral("the board was lost while it was being opened."));
    return CliExit::Ok;
}

void CliTool::closeBoard()
{
    // The check on Connected matters because run and the destructor both call this.
    if (drv.Connected)
        drv.DisconnectDevice();
}

// The versions go through BoardTexts as text, and the three firmware flags are JSON booleans.
QJsonObject CliTool::boardJson() const
{
    const DeviceInfo &info = drv.Info;
    QJsonObject o;
    o[QStringLiteral("product")] = drv.ProductName;
    o[QStringLiteral("serial")] = drv.SerialNumber;
    o[QStringLiteral("path")] = boardPath;
    o[QStringLiteral("serialText")] = info.SerialText;
    o[QStringLiteral("name")] = drv.DrvSettings.DriverName;
    o[QStringLiteral("bootLoaderVersion")] = BoardTexts::firmwareVersion(info.BLVersionHigh, info.BLVersionLow);
    o[QStringLiteral("firmwareVersion")] = BoardTexts::firmwareVersion(info.APVersionHigh, info.APVersionLow);
    o[QStringLiteral("firmwareUpToDate")] = info.FirmwareUpToDate;
    o[QStringLiteral("bootLoaderMode")] = info.BootloaderMode;
    o[QStringLiteral("signatureValid")] = info.SignatureValid;
    return o;
}

QJsonObject CliTool::sampleJson() const
{
    const RTData &rt = drv.RT;
    QJsonObject o;
    // Seconds since the opening, as a fraction.
    o[QStringLiteral("time")] = double(sinceOpenMs()) / 1000.0;
    // Voltage and current are kept to three decimals and temperature to two.
    o[QStringLiteral("voltage")] = atResolution(rt.SupplyVoltage, 3);
    o[QStringLiteral("temperature")] = atResolution(rt.Temperature, 2);
    o[QStringLiteral("current")] = atResolution(rt.MotorCurrent, 3);
    QJsonObject inputs;
    inputs[QStringLiteral("bootloaderOverride")] = rt.InBootloaderOverride;
    inputs[QStringLiteral("enable")] = rt.DriverEnabled;
    inputs[QStringLiteral("step")] = rt.InStep;
    inputs[QStringLiteral("dir")] = rt.InDir;
    inputs[QStringLiteral("bin1")] = rt.InBin1;
    inputs[QStringLiteral("bin2")] = rt.InBin2;
    inputs[QStringLiteral("endSwitch")] = rt.InEndSwitch;
    o[QStringLiteral("inputs")] = inputs;
    o[QStringLiteral("driverState")] = rt.DriverState;
    o[QStringLiteral("driverStateText")] = BoardTexts::driverState(rt.DriverState);
    o[QStringLiteral("driverMode")] = rt.DriverMode;
    o[QStringLiteral("driverModeText")] = BoardTexts::driverMode(rt.DriverMode);
    o[QStringLiteral("faultFlags")] = rt.FaultFlags;
    // The fault flags appear twice: as the raw number and as BoardTexts's list of names.
    o[QStringLiteral("faults")] = QJsonArray::fromStringList(BoardTexts::faults(rt.FaultFlags));
    o[QStringLiteral("position")] = rt.CurrentPosition;
    o[QStringLiteral("speed")] = rt.CurrentSpeed;
    return o;
}

QStringList CliTool::boardText() const
{
    // Each version prints as two hex bytes, high then low; high 1 and low 2 print as 0x0102.
    const DeviceInfo &info = drv.Info;
    return {
        QStringLiteral("Board: %1, serial %2 (%3), path %4").arg(drv.ProductName, drv.SerialNumber, info.SerialText, boardPath),
        QStringLiteral("Name: %1").arg(drv.DrvSettings.DriverName),
        QString::asprintf("Firmware: BL 0x%02X%02X, AP 0x%02X%02X (%s), mode %02X, signature %s",
                          unsigned(info.BLVersionHigh), unsigned(info.BLVersionLow), unsigned(info.APVersionHigh),
                          unsigned(info.APVersionLow), info.FirmwareUpToDate ? "up to date" : "update needed",
                          unsigned(info.Mode), info.SignatureValid ? "valid" : "invalid"),
    };
}

// Only the inputs that are on are listed, in this fixed order, or "none" when all are off.
QString CliTool::sampleText() const
{
    const RTData &rt = drv.RT;
    const std::pair<bool, const char *> pins[] = {
        {rt.InBootloaderOverride, "BOOT"}, {rt.DriverEnabled, "ENABLE"}, {rt.InStep, "STEP"}, {rt.InDir, "DIR"},
        {rt.InBin1, "BIN1"},               {rt.InBin2, "BIN2"},          {rt.InEndSwitch, "END"},
    };
    QStringList inputs;
    for (const auto &[on, label] : pins)
        if (on)
            inputs << QString::fromLatin1(label);
    QString faults = BoardTexts::faultSummary(rt.FaultFlags);
    // The fault names are added only when FaultFlags is above zero.
    if (rt.FaultFlags > 0)
        faults += QStringLiteral(": ") + BoardTexts::faults(rt.FaultFlags).join(QLatin1Char(' '));
    // The first arg call fills %1 to %8 with strings; the two later calls fill the lowest
    // placeholders left, %9 with the position and %10 with the speed.
    return QStringLiteral("time %1 s; voltage %2 V; temperature %3 degC; current %4 A; inputs %5; "
                          "state %6; mode %7; faults %8; position %9; speed %10")
        .arg(QString::number(double(sinceOpenMs()) / 1000.0, 'f', 3), QString::number(rt.SupplyVoltage, 'f', 1),
             QString::number(rt.Temperature, 'f', 1), QString::number(rt.MotorCurrent, 'f', 2),
             inputs.isEmpty() ? QStringLiteral("none") : inputs.join(QLatin1Char(' ')),
             BoardTexts::driverState(rt.DriverState), BoardTexts::driverMode(rt.DriverMode), faults)
        .arg(rt.CurrentPosition)
        .arg(rt.CurrentSpeed);
}

#include "cli_tool.moc"
