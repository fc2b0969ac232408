// zerode60-cli get-settings / set-settings: the board's driver values and name
// to and from a settings file (.kss), through the link's own settings-file
// reader and writer and its driver-value writes, as the window does it.
#include "cli_tool.h"

#include "driver_limits.h"
#include "report_layout.h"
#include "settings_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString SaveOption = QStringLiteral("save");

/// The currents the window's advanced controls take, the highest the window
/// sets a board to: with them a get -> set round trip keeps every value.
constexpr double CurrentMaximum = DriverLimits::AdvancedCurrentMaximum;

/// How long the board may take to report its other settings once it is open.
constexpr int OtherSettingsTimeoutMs = 1000;

int checkTarget(CliTool &tool, const QStringList &arguments)
{
    const QString &path = arguments.at(0);
    const QFileInfo file(path);
    if (path.isEmpty() || file.isDir() || !file.absoluteDir().exists() || (file.exists() && !file.isWritable()))
        return tool.fail(CliExit::Usage, QStringLiteral("get-settings: cannot write a settings file at '%1'.").arg(path));
    return CliExit::Ok;
}

int checkSource(CliTool &tool, const QStringList &arguments)
{
    const QFileInfo file(arguments.at(0));
    if (!file.isFile() || !file.isReadable())
        return tool.fail(CliExit::Usage,
                         QStringLiteral("set-settings: cannot read the settings file '%1'.").arg(arguments.at(0)));
    return CliExit::Ok;
}

/// The board reports only part of the motion record (0x87): the rest keeps
/// the file's defaults, so the file depends on the board alone.
void startFromFileDefaults(CliTool &tool)
{
    tool.link().TrajectorySettings = SettingsFile::defaults().trajectory;
}

int getSettings(CliTool &tool, const QStringList &arguments)
{
    ZerodeDRV &link = tool.link();
    if (!tool.pump([&] { return tool.replies(Report::Resp::OtherSettings) > 0; }, OtherSettingsTimeoutMs))
        return tool.fail(CliExit::Failure, link.Connected ? QStringLiteral("the board did not report its motion settings.")
                                                          : QStringLiteral("the board was lost."));
    // As the window with its advanced controls holds the board's values once
    // it has read them, so that the file is the one the window would save.
    link.DrvSettings = DriverLimits::asShown(link.DrvSettings, CurrentMaximum);
    if (!link.SaveSettingsFile(arguments.at(0)))
        return tool.fail(CliExit::Failure, QStringLiteral("could not write the settings file '%1'.").arg(arguments.at(0)));
    return CliExit::Ok;
}

int setSettings(CliTool &tool, const QStringList &arguments)
{
    ZerodeDRV &link = tool.link();
    const QString &path = arguments.at(0);
    link.LoadSettingsFile(path, CurrentMaximum);
    // The link's refusal (no step or decay mode) becomes this command's error line.
    tool.questions().holdMessages(true);
    const bool written = link.WriteDriverValues();
    tool.questions().holdMessages(false);
    const QStringList refusal = tool.questions().takeHeldMessages();
    if (!written)
        return tool.fail(CliExit::Failure,
                         QStringLiteral("%1: %2").arg(path, refusal.value(0, QStringLiteral("the driver values were not written."))));
    // Then the name and the permanent save, in the order of the window's
    // "Write values to driver". The motion values the board keeps are not
    // written: that button does not write them either.
    int code = tool.lastWriteSent();
    if (code == CliExit::Ok)
        code = tool.sent(link.SetDriverName(link.DrvSettings.DriverName));
    if (code == CliExit::Ok && tool.parser().isSet(SaveOption))
        code = tool.sent(link.SaveDriverValues());
    return code;
}

} // namespace

CliCommand cliGetSettingsCommand()
{
    CliCommand command;
    command.name = QStringLiteral("get-settings");
    command.arguments = QStringList{QStringLiteral("FILE")};
    command.description =
        QStringLiteral("Save the board's driver values, name and motion profile to the settings file FILE (.kss).");
    command.run = getSettings;
    command.check = checkTarget;
    command.prepare = startFromFileDefaults;
    return command;
}

CliCommand cliSetSettingsCommand()
{
    CliCommand command;
    command.name = QStringLiteral("set-settings");
    command.arguments = QStringList{QStringLiteral("FILE")};
    command.options = {
        QCommandLineOption(SaveOption, QStringLiteral("set-settings: store the values permanently on the board."))};
    command.description =
        QStringLiteral("Write the driver values and name of the settings file FILE to the board (--save: keep them).");
    command.run = setSettings;
    command.check = checkSource;
    return command;
}
