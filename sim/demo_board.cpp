/*
 * Builds the demo boards that both programs offer and adapts their command line. fromName maps the
 * option's value to a Kind, and withSimulateValue rewrites a bare option so that the parser sees a
 * value. make creates a SimBoard on the given clock and, only for the outdated kind, loads an
 * older application image into its flash.
 */
#include "demo_board.h"

#include "carried_firmware.h"
#include "sim_board.h"
#include "sim_firmware.h"

namespace DemoBoard {

namespace {

const QString CurrentName = QStringLiteral("current");
const QString OutdatedName = QStringLiteral("outdated");

} // namespace

QString optionName()
{
    return QStringLiteral("simulate");
}

QString valueName()
{
    return QStringLiteral("board");
}

QString optionDescription()
{
    return QStringLiteral("Attach a simulated Zerode60 board instead of searching USB. <board> is \"%1\" "
                          "(application up to date, motor power on; what a plain --simulate gives) or \"%2\" "
                          "(an older application, to show the firmware update).")
        .arg(CurrentName, OutdatedName);
}

std::optional<Kind> fromName(const QString &name)
{
    if (name == CurrentName)
        return Kind::Current;
    if (name == OutdatedName)
        return Kind::Outdated;
    return std::nullopt;
}

QStringList withSimulateValue(const QStringList &arguments)
{
    const QString bare = QStringLiteral("--") + optionName();
    QStringList args = arguments;
    // Starts at 1 because entry 0 is the program name.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--"))
            break; // everything after it is positional
        // "--simulate outdated" stays as it is, while "--simulate --verbose" or a trailing
        // "--simulate" becomes "--simulate=current".
        const bool valueFollows = i + 1 < args.size() && fromName(args.at(i + 1)).has_value();
        if (args.at(i) == bare && !valueFollows)
            args[i] = bare + QLatin1Char('=') + CurrentName;
    }
    return args;
}

std::shared_ptr<SimBoard> make(Kind kind, std::shared_ptr<SimClock> clock)
{
    auto board = std::make_shared<SimBoard>(std::move(clock));
    if (kind == Kind::Outdated) {
        // One version below the carried firmware.
        int high = CarriedFirmware::version().high;
        int low = CarriedFirmware::version().low - 1;
        // A low byte of 0 borrows from the high byte: a carried version 0x0100 gives high 0x00 and
        // low 0xFF.
        if (low < 0) {
            high -= 1;
            low = 0xFF;
        }
        board->loadFlash(SimFirmware::flashImage(high, low), true);
    }
    return board;
}

} // namespace DemoBoard
