// zerode60-cli update: the link's firmware check and update, followed through
// the board's restarts, with its questions answered by --yes or on the terminal.
#include "board_texts.h"
#include "cli_tool.h"

#include "carried_firmware.h"
#include "report_layout.h"

#include <QTextStream>
#include <algorithm>

namespace {

const QString YesOption = QStringLiteral("yes");

/// How long a restarting board may stay away before it is given up.
constexpr int RestartTimeoutMs = 15000;
/// An update needs two restarts (into the boot loader, into the new application).
constexpr int MaxRestarts = 3;
constexpr int BarWidth = 30;

QString boardVersion(const ZerodeDRV &link)
{
    return BoardTexts::firmwareVersion(link.Info.APVersionHigh, link.Info.APVersionLow);
}

/// One status line on a terminal's standard error, redrawn in place; nothing
/// when standard error is not a terminal.
class TerminalLine
{
public:
    TerminalLine(QTextStream &errorStream, bool terminal) : err(errorStream), on(terminal) {}
    ~TerminalLine() { end(); }
    TerminalLine(const TerminalLine &) = delete;
    TerminalLine &operator=(const TerminalLine &) = delete;

    void show(const QString &text)
    {
        if (!on)
            return;
        err << '\r' << text.leftJustified(width);
        err.flush();
        width = std::max(width, text.size());
    }
    /// Ends the line, so that what follows starts on a line of its own.
    void end()
    {
        if (width > 0)
            err << '\n';
        err.flush();
        width = 0;
    }

private:
    QTextStream &err;
    bool on;
    int width = 0;
};

/// The upload's percentage once the block FWProgressValue names is sent.
int uploadPercent(int progressValue)
{
    constexpr int first = FlashMap::ApplicationStart / FlashMap::BlockSize;
    constexpr int blocks = (FlashMap::Size - FlashMap::ApplicationStart) / FlashMap::BlockSize;
    return std::clamp(progressValue - first + 1, 0, blocks) * 100 / blocks;
}

QString uploadBar(int percent)
{
    const int filled = percent * BarWidth / 100;
    return QStringLiteral("Uploading firmware [%1%2] %3%")
        .arg(QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('.')))
        .arg(percent, 3);
}

QString failureText(ZerodeDRV::UpdateOutcome outcome)
{
    using Outcome = ZerodeDRV::UpdateOutcome;
    if (outcome == Outcome::Refused)
        return QString::fromLatin1(ZerodeDRV::StandInRefusal);
    const QString what = outcome == Outcome::LostDuringErase    ? QStringLiteral("the board was lost while its flash was erased")
                         : outcome == Outcome::LostDuringUpload ? QStringLiteral("the board was lost during the upload")
                                                                : QStringLiteral("the flash signatures were not all read back or did not match");
    return QStringLiteral("firmware update failed: %1; the board was not marked valid and starts in its boot loader "
                          "(run update again).")
        .arg(what);
}

int update(CliTool &tool, const QStringList &)
{
    ZerodeDRV &link = tool.link();
    TerminalLine status(*tool.environment().err, tool.environment().errIsTerminal);
    int shownPercent = -1;
    const QMetaObject::Connection progress =
        QObject::connect(&link, &ZerodeDRV::newFWProgressValueAvailable, [&] {
            const int percent = uploadPercent(link.FWProgressValue);
            if (percent != shownPercent)
                status.show(uploadBar(percent));
            shownPercent = percent;
        });
    const auto finish = [&](int code, const QString &message) {
        QObject::disconnect(progress);
        status.end();
        if (code != CliExit::Ok)
            return tool.fail(code, message);
        tool.out() << message << '\n';
        return code;
    };

    const QString before = boardVersion(link);
    bool updated = false;
    for (int restarts = 0;; ++restarts) {
        // The opening (or the return after a restart) ran the link's firmware
        // check, and with it any update.
        const ZerodeDRV::UpdateOutcome outcome = link.LastUpdateOutcome;
        link.LastUpdateOutcome = ZerodeDRV::UpdateOutcome::NotRun;
        const bool markedNow = outcome == ZerodeDRV::UpdateOutcome::Marked;
        if (outcome != ZerodeDRV::UpdateOutcome::NotRun && !markedNow)
            return finish(CliExit::Failure, failureText(outcome));
        if (!link.Info.BootloaderMode && link.Info.FirmwareUpToDate)
            return finish(CliExit::Ok, updated ? QStringLiteral("Firmware updated from %1 to %2.").arg(before, boardVersion(link))
                                               : QStringLiteral("Firmware is up to date (%1).").arg(boardVersion(link)));
        if (updated)
            return finish(CliExit::Failure,
                          link.Info.BootloaderMode ? QStringLiteral("the board stayed in its boot loader after the update.")
                                              : QStringLiteral("the board reports firmware %1 after the update.").arg(boardVersion(link)));
        updated = markedNow;
        const bool restartSent = !link.Info.BootloaderMode && link.PendingUpdateSerial == link.Info.SerialText;
        if (!updated && !restartSent) {
            if (link.Info.BootloaderMode && link.Info.SignatureValid && link.Info.FirmwareUpToDate)
                return finish(CliExit::Ok, QStringLiteral("Firmware is up to date (%1); the board runs its boot loader.")
                                               .arg(boardVersion(link)));
            return finish(CliExit::Failure, QStringLiteral("update cancelled; the board keeps its firmware %1 "
                                                           "(--yes updates without asking).")
                                                .arg(before));
        }
        if (restarts == MaxRestarts)
            return finish(CliExit::Failure, QStringLiteral("the board keeps restarting."));
        // The board updated once is not offered a second update.
        if (updated)
            tool.questions().setPolicy(CliPrompt::Policy::Decline);
        status.show(QStringLiteral("Waiting for the board to restart..."));
        if (!tool.reopenAfterRestart(RestartTimeoutMs))
            return finish(CliExit::Failure, QStringLiteral("the board did not come back within %1 s of its restart.")
                                                .arg(RestartTimeoutMs / 1000));
    }
}

} // namespace

CliCommand cliUpdateCommand()
{
    CliCommand command;
    command.name = QStringLiteral("update");
    command.options = {QCommandLineOption(YesOption, QStringLiteral("update: answer the firmware questions OK without asking."))};
    command.description = QStringLiteral("Bring the board's firmware to the carried version %1 (asks first, unless --yes).")
                              .arg(BoardTexts::firmwareVersion(CarriedFirmware::version().high, CarriedFirmware::version().low));
    command.needs = CliCommand::Needs::Identified;
    command.run = update;
    command.firmwareAnswers = [](CliTool &tool) {
        if (tool.parser().isSet(YesOption))
            return CliPrompt::Policy::Accept;
        // Without a terminal to ask on, the question's default answer, Cancel.
        return tool.environment().inIsTerminal ? CliPrompt::Policy::Ask : CliPrompt::Policy::Decline;
    };
    return command;
}
