#pragma once

#include "cli_environment.h"
#include "cli_prompt.h"
#include "zerodedrv.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Logger;
class QObject;
class SimHidBackend;
class CliTool;

/// Exit codes of zerode60-cli.
namespace CliExit {
constexpr int Ok = 0;
constexpr int Failure = 1; ///< the board or the link failed
constexpr int Usage = 2;   ///< the command line is wrong
constexpr int NoBoard = 3; ///< no (such) board is plugged in
} // namespace CliExit

/// One subcommand of the tool. The parser, the help text, the choice and
/// opening of the board and the waiting for its first data are common; a
/// command only declares what it takes and acts on the open link.
struct CliCommand {
    using Action = std::function<int(CliTool &tool, const QStringList &arguments)>;
    using Check = Action;
    /// What must be in place before run() is called.
    enum class Needs {
        Nothing,     ///< no board is opened (list)
        Board,       ///< a board, in its application or its boot loader
        Application, ///< a board running its application, its first real-time sample read
        /// A board opened and identified, in its application or its boot
        /// loader; nothing more is awaited, as it may already be restarting
        /// for a firmware update.
        Identified,
    };

    QString name;
    /// Required positional arguments, by the names the help shows ("POSITION").
    QStringList arguments;
    /// Options this command alone takes.
    QList<QCommandLineOption> options;
    /// Those of options() whose number may be left out ("--watch [SECONDS]").
    QStringList optionalNumberOptions;
    /// One line for the help.
    QString description;
    Needs needs = Needs::Application;
    /// Acts with the positional @p arguments (already counted and checked); returns the exit code.
    Action run;
    /// Checks the arguments before any board is opened (may be empty);
    /// returns 0, or the exit code of the usage error it reported.
    Check check;
    /// How the firmware check's questions are answered while the board is
    /// opened and followed; empty: Cancel, so that no other command ever
    /// starts an update.
    std::function<CliPrompt::Policy(CliTool &tool)> firmwareAnswers;
    /// Sets up the link's records before the board is opened (may be empty),
    /// so that what the board reports on opening lands on them.
    std::function<void(CliTool &tool)> prepare;

    /// "move POSITION", "status [--json] [--watch [SECONDS]]".
    QString synopsis() const;
};

/// The command table, in the order the help lists it.
const QList<CliCommand> &cliCommands();
/// The firmware update command (cli_update.cpp).
CliCommand cliUpdateCommand();
/// The settings-file commands get-settings and set-settings (cli_settings.cpp).
CliCommand cliGetSettingsCommand();
CliCommand cliSetSettingsCommand();

/// The command-line tool: parses one command line, finds and opens the board
/// on its own device link, runs the command and closes the board. The link is
/// driven as the window's timers drive it, by calling its enumeration tick and
/// the receive tick's step (pollOnce), so no protocol step is done here.
class CliTool
{
public:
    explicit CliTool(const CliEnvironment &environment);
    ~CliTool();
    CliTool(const CliTool &) = delete;
    CliTool &operator=(const CliTool &) = delete;

    /// Runs the command line @p arguments (program name first); the exit code.
    /// A tool runs one command line.
    int run(const QStringList &arguments);

    /// The tool's version, as --version prints it.
    static QString version();

    // ---- for the commands ---------------------------------------------------
    ZerodeDRV &link() { return drv; }
    QTextStream &out() { return *env.out; }
    const QCommandLineParser &parser() const { return args; }
    /// Writes "zerode60-cli: @p message" as one line to standard error; returns @p code.
    int fail(int code, const QString &message);
    /// 0 when @p bytesSent shows the command went out, else a failure.
    int sent(int bytesSent);
    /// sent() for the link's last write, for commands that return something
    /// else: a failed write closes the board.
    int lastWriteSent();
    /// Parses @p text as a whole number in [@p min, @p max] into @p value;
    /// false (with the usage error written) otherwise.
    bool number(const QString &text, const QString &what, qint64 min, qint64 max, qint64 &value);

    /// Real-time reports decoded since the board was opened.
    int samples() const { return replies(Report::Resp::RTData); }
    /// Replies with response code @p responseCode (driver values, other
    /// settings, name) decoded since the board was opened.
    int replies(unsigned char responseCode) const { return drv.RepliesReceived(responseCode); }
    /// Runs receive ticks until @p done, the board is lost, Ctrl+C, or
    /// @p timeoutMs pass (negative: no limit); true when @p done.
    bool pump(const std::function<bool()> &done, qint64 timeoutMs);
    /// Follows the board through a restart: receive ticks until the link
    /// notices that it has left, then enumeration ticks until it is opened and
    /// identified again (which runs the firmware check) or @p timeoutMs pass.
    /// True when it left and was identified again.
    bool reopenAfterRestart(qint64 timeoutMs);
    const CliEnvironment &environment() const { return env; }
    CliPrompt &questions() { return prompt; }
    /// Milliseconds since the board was opened.
    qint64 sinceOpenMs() const;

    /// The board, its firmware and name as JSON, and the latest sample.
    QJsonObject boardJson() const;
    QJsonObject sampleJson() const;
    /// The same as text: lines about the board, one line per sample.
    QStringList boardText() const;
    QString sampleText() const;

private:
    int dispatch(const QStringList &arguments);
    int openBoard(const CliCommand &command);
    void closeBoard();
    QStringList prepareArguments(const QStringList &arguments) const;
    QString helpText() const;

    CliEnvironment env;
    ZerodeDRV drv;
    CliPrompt prompt;
    QCommandLineParser args;
    std::unique_ptr<QObject> logPane;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<SimHidBackend> demoUsb;
    QString boardPath;
    qint64 openedAtMs = 0;
};
