#pragma once

// The main window with a simulated board for the firmware tests: a scripted
// prompt, boards prepared with any application version and valid mark, and
// the log pane and flash commands as the user and the board see them.

#include "board_window.h"
#include "carried_firmware.h"
#include "sim_firmware.h"
#include "user_prompt.h"

#include <QPlainTextEdit>
#include <QtTest>
#include <algorithm>
#include <functional>

namespace FirmwareTest {

using BoardFault = std::function<void(SimBoard &)>;

const QString MismatchTitle = QStringLiteral("Device firmware mismatch detected.");
const QString CorruptionTitle = QStringLiteral("Device firmware corruption detected.");
const QString CorruptionText = QStringLiteral("Device firmware corruption detected. Click OK to update the FW.");
const QString EraseLost = QStringLiteral("Device disconnected during erase. Please reconnect device.");
const QString UploadLost = QStringLiteral("Device disconnected during upload. Please reconnect device.");
const QString CrcFailed =
    QStringLiteral("Device disconnected during CRC check or CRC(s) failed. Please reconnect device.");
const QString Marked = QStringLiteral("Firmware verified and marked valid.");

constexpr int OldLow = 0x08;
constexpr int ReplugMs = 100;
constexpr int RestartMs = 300;

/// The CRC lines for sectors 2..7 that matched (@p ok) or did not (@p nok).
inline QStringList crcLines(std::initializer_list<int> ok, std::initializer_list<int> nok = {})
{
    QStringList lines;
    for (int s = 2; s <= 7; ++s) {
        if (std::find(ok.begin(), ok.end(), s) != ok.end())
            lines << QStringLiteral("CRC %1 is OK.").arg(s);
        if (std::find(nok.begin(), nok.end(), s) != nok.end())
            lines << QStringLiteral("CRC %1 is NOK.").arg(s);
    }
    return lines;
}

/// Records what a widget shows each time it is painted.
class PaintRecorder : public QObject
{
public:
    PaintRecorder(QObject *watched, std::function<QString()> sample) : read(std::move(sample))
    {
        watched->installEventFilter(this);
    }
    QStringList painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted << read();
        return false;
    }

private:
    std::function<QString()> read;
};

struct UpdateWindow : BoardWindow {
    ScriptedPrompt prompt;
    UserPrompt *previousPrompt = ZerodeDrv.Prompt;

    /// The image the link carries while carry() is in force.
    QByteArray carried;

    UpdateWindow()
    {
        ZerodeDrv.Prompt = &prompt;
        ZerodeDrv.PendingUpdateSerial.clear();
    }
    ~UpdateWindow()
    {
        ZerodeDrv.Prompt = previousPrompt;
        ZerodeDrv.CarriedImage = CarriedFirmware::Image;
    }

    /// The link carries @p image (FlashMap::Size bytes) instead of the build's.
    void carry(const QByteArray &image)
    {
        carried = image;
        ZerodeDrv.CarriedImage = reinterpret_cast<const unsigned char *>(carried.constData());
    }

    /// Flashes the board with an application of version 0x01/@p low and powers
    /// it up in its boot loader or, when it can, in the application.
    void prepare(int low, bool valid, bool inBootLoader)
    {
        board->loadFlash(SimFirmware::flashImage(0x01, low), valid);
        board->setInput(SimBoard::BootloaderOverride, inBootLoader);
        board->unplug();
        board->plug();
        board->setInput(SimBoard::BootloaderOverride, false);
    }

    /// The board is back after a restart or a replug and is connected again.
    bool reconnectAfter(int ms)
    {
        clock->advanceMs(ms);
        board->sync();
        return connect();
    }

    /// The log pane's entries without their time stamps.
    QStringList logLines() const
    {
        QStringList lines;
        const QStringList shown = widget<QPlainTextEdit>("pteLog")->toPlainText().split(QLatin1Char('\n'));
        for (const QString &line : shown)
            lines << line.mid(QStringLiteral("yyyy.MM.dd. hh:mm:ss ").size());
        return lines;
    }

    QList<SimBoard::Command> flashCommands() const
    {
        QList<SimBoard::Command> list;
        for (const SimBoard::Command &c : board->commands())
            if (c.code() >= Report::Cmd::Restart && c.code() <= Report::Cmd::ReadSectorSignature)
                list << c;
        return list;
    }

    /// The board's application area holds the image the link carries.
    bool flashHoldsCarriedApplication() const
    {
        const QByteArray image(reinterpret_cast<const char *>(ZerodeDrv.CarriedImage), FlashMap::Size);
        return board->flash().mid(FlashMap::ApplicationStart) == image.mid(FlashMap::ApplicationStart);
    }
};

inline QStringList linesFrom(const QStringList &lines, int from)
{
    return lines.mid(from);
}

inline QStringList crcLinesIn(const QStringList &lines)
{
    QStringList crc;
    for (const QString &l : lines)
        if (l.startsWith(QLatin1String("CRC ")))
            crc << l;
    return crc;
}

} // namespace FirmwareTest

Q_DECLARE_METATYPE(FirmwareTest::BoardFault)
