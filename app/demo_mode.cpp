#include "demo_mode.h"

#include "firmware_version.h"
#include "sim_board.h"
#include "sim_firmware.h"
#include "zerodedrv.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

const QString CurrentBoard = QStringLiteral("current");
const QString OutdatedBoard = QStringLiteral("outdated");

QCommandLineOption simulateOption()
{
    return QCommandLineOption(
        QStringLiteral("simulate"),
        QStringLiteral("Attach a simulated Zerode60 board instead of searching USB. <board> is \"%1\" "
                       "(application up to date, motor power on; what a plain --simulate gives) or \"%2\" "
                       "(an older application, to show the firmware update).")
            .arg(CurrentBoard, OutdatedBoard),
        QStringLiteral("board"));
}

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Zerode60 Control Center: configures, monitors and drives the Zerode60 stepper-motor driver board."));
    parser.addHelpOption();
    parser.addOption(simulateOption());
}

/// The version an outdated demo board runs: one below the carried firmware.
void outdatedVersion(int &high, int &low)
{
    high = CarriedFirmware::VersionHigh;
    low = CarriedFirmware::VersionLow - 1;
    if (low < 0) {
        high -= 1;
        low = 0xFF;
    }
}

} // namespace

DemoMode::DemoMode() = default;

DemoMode::~DemoMode() = default;

bool DemoMode::parse(const QStringList &arguments)
{
    // A plain --simulate takes the default board; the parser itself would ask
    // for a value. A word after it (not an option) is its value.
    QStringList args = arguments;
    for (int i = 1; i < args.size(); ++i) {
        const bool valueFollows = i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-'));
        if (args.at(i) == QLatin1String("--simulate") && !valueFollows)
            args[i] = QStringLiteral("--simulate=") + CurrentBoard;
    }

    QCommandLineParser parser;
    describe(parser);
    choice = Board::None;
    error.clear();
    if (!parser.parse(args)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return false;
    }
    if (!parser.isSet(QStringLiteral("simulate")))
        return true;
    const QString name = parser.value(QStringLiteral("simulate"));
    if (name == CurrentBoard) {
        choice = Board::Current;
    } else if (name == OutdatedBoard) {
        choice = Board::Outdated;
    } else {
        error = QStringLiteral("Unknown simulated board '%1': use \"%2\" or \"%3\".").arg(name, CurrentBoard, OutdatedBoard);
        return false;
    }
    return true;
}

QString DemoMode::helpText() const
{
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

void DemoMode::attach(ZerodeDRV &link)
{
    if (choice == Board::None || link.Connected)
        return;
    backend = std::make_unique<SimHidBackend>();
    simBoard = std::make_shared<SimBoard>();
    if (choice == Board::Outdated) {
        int high = 0, low = 0;
        outdatedVersion(high, low);
        simBoard->loadFlash(SimFirmware::flashImage(high, low), true);
    }
    backend->addDevice(simBoard);
    link.SetHidBackend(backend.get());
}
