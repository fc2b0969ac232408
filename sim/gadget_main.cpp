// zerode60-sim-gadget: the simulated board on a real USB stack. It makes a
// USB HID gadget with the board's identity in configfs, binds it to a USB
// device controller (dummy_hcd's on a test machine, whose host side then
// enumerates it like a real board) and runs the board behind its endpoint
// until SIGTERM or SIGINT. SIGUSR1 pulls the board's cable, SIGUSR2 plugs it
// back. The record of what the board received goes to standard output.
// Needs root, configfs mounted and the modules libcomposite and usb_f_hid.
#include "configfs_gadget.h"
#include "demo_board.h"
#include "gadget_board.h"
#include "report_layout.h"
#include "sim_board.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t unplugRequested = 0;
volatile std::sig_atomic_t plugRequested = 0;

void onSignal(int signal)
{
    if (signal == SIGUSR1)
        unplugRequested = 1;
    else if (signal == SIGUSR2)
        plugRequested = 1;
    else
        stopRequested = 1;
}

/// Without SA_RESTART, so that a signal ends the wait of the board's step at once.
void handle(int signal)
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

/// How long one step may wait for the host: the board's stream and restarts
/// are kept to this.
constexpr int StepMs = 5;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a simulated Zerode60 board as a USB HID gadget until SIGTERM or SIGINT; SIGUSR1 pulls its cable, "
        "SIGUSR2 plugs it back. Writes what the board receives to standard output."));
    parser.addHelpOption();
    const QCommandLineOption board(QStringLiteral("board"),
                                   QStringLiteral("\"current\" (default) or \"outdated\" (an older application)."),
                                   QStringLiteral("board"), QStringLiteral("current"));
    const QCommandLineOption unplugDuringUpload(
        QStringLiteral("unplug-during-upload"),
        QStringLiteral("Cut the board's power after it has programmed BLOCKS flash blocks."), QStringLiteral("BLOCKS"));
    const QCommandLineOption replugAfter(QStringLiteral("replug-after"),
                                         QStringLiteral("Power comes back MS after such a cut (default 1000)."),
                                         QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption controller(QStringLiteral("controller"),
                                        QStringLiteral("The USB device controller (default: the first in /sys/class/udc)."),
                                        QStringLiteral("UDC"));
    const QCommandLineOption configfs(QStringLiteral("configfs"),
                                      QStringLiteral("The usb_gadget folder of configfs (default /sys/kernel/config/usb_gadget)."),
                                      QStringLiteral("DIR"), QStringLiteral("/sys/kernel/config/usb_gadget"));
    parser.addOptions({board, unplugDuringUpload, replugAfter, controller, configfs});
    parser.process(app);

    const std::optional<DemoBoard::Kind> kind = DemoBoard::fromName(parser.value(board));
    bool blocksOk = true;
    bool replugOk = true;
    const int blocks = parser.isSet(unplugDuringUpload) ? parser.value(unplugDuringUpload).toInt(&blocksOk) : 0;
    const int replugMs = parser.value(replugAfter).toInt(&replugOk);
    if (!kind || !blocksOk || blocks < 0 || !replugOk || replugMs < 0 || !parser.positionalArguments().isEmpty()) {
        err << "zerode60-sim-gadget: invalid arguments; see --help.\n";
        return 2;
    }

    const std::shared_ptr<SimBoard> sim = DemoBoard::make(*kind);
    if (blocks > 0)
        sim->unplugAfterCommands(Report::Cmd::WriteFlashBlock, blocks, replugMs);
    ConfigfsGadget gadget(sim->identity(), parser.value(configfs), QStringLiteral("zerode60"), parser.value(controller));
    if (!gadget.create()) {
        err << "zerode60-sim-gadget: " << gadget.errorText() << '\n';
        return 1;
    }
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        handle(signal);

    QTextStream record(stdout);
    GadgetBoard device(sim, gadget, record);
    while (!stopRequested) {
        if (unplugRequested) {
            unplugRequested = 0;
            device.unplug();
        }
        if (plugRequested) {
            plugRequested = 0;
            device.plug();
        }
        if (!device.step(StepMs)) {
            err << "zerode60-sim-gadget: " << gadget.errorText() << '\n';
            return 1;
        }
    }
    return 0;
}
