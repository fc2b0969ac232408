/*
 * Turns the program's arguments into a choice of board and, when a simulation is chosen, into a
 * simulated HID backend for the link. parse() fills choice and error from a parser that describe()
 * sets up, and helpText() sets up a second parser the same way. attach() must follow parse() and
 * come before the link connects. It hands the link a raw pointer to a backend that this object
 * goes on owning.
 */
#include "demo_mode.h"

#include "demo_board.h"
#include "run_files.h"
#include "sim_board.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

// Shared by parse() and helpText(), so the options accepted and the options listed are always the
// same set.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Zerode60 Control Center: configures, monitors and drives the Zerode60 stepper-motor driver board."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(DemoBoard::optionName(), DemoBoard::optionDescription(),
                                       DemoBoard::valueName()));
    // Read by RunFiles when the log is opened; declared here for --help and so that it parses.
    parser.addOption(QCommandLineOption(RunFiles::LogInDataFolderOption, RunFiles::LogInDataFolderDescription));
}

} // namespace

DemoMode::DemoMode() = default;

DemoMode::~DemoMode() = default;

bool DemoMode::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    // Reset first, so a failed or repeated parse never keeps a board chosen by an earlier call.
    choice = Board::None;
    error.clear();
    // The parser sees the arguments as DemoBoard::withSimulateValue returns them, not as they were
    // given.
    if (!parser.parse(DemoBoard::withSimulateValue(arguments))) {
        error = parser.errorText();
        return false;
    }
    // showHelp does not return: it prints the help and exits the process with code 0.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return false;
    }
    if (!parser.isSet(DemoBoard::optionName()))
        return true;
    const QString name = parser.value(DemoBoard::optionName());
    const std::optional<DemoBoard::Kind> kind = DemoBoard::fromName(name);
    if (!kind) {
        error = QStringLiteral("Unknown simulated board '%1': use \"current\" or \"outdated\".").arg(name);
        return false;
    }
    choice = *kind == DemoBoard::Kind::Outdated ? Board::Outdated : Board::Current;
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
    simBoard = DemoBoard::make(choice == Board::Outdated ? DemoBoard::Kind::Outdated : DemoBoard::Kind::Current);
    backend->addDevice(simBoard);
    link.SetHidBackend(backend.get());
}
