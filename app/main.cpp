#include "app_globals.h"
#include "demo_mode.h"
#include "mainwindow.h"
#include "messagebox_prompt.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {

// --help must work without a display, so it is answered before the GUI starts.
bool asksForHelp(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "--help-all")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (asksForHelp(argc, argv)) {
        QCoreApplication core(argc, argv);
        DemoMode().parse(QCoreApplication::arguments()); // prints the help and exits
    }
    QApplication app(argc, argv);
    // The per-user data folder, where the log goes when the working directory
    // cannot take it or --log-in-data-folder asks for it, is then
    // ~/.local/share/zerode60; the desktop file name lets the desktop match
    // the window to its menu entry.
    QCoreApplication::setApplicationName(QStringLiteral("zerode60"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.dovido.Zerode60"));
    // Command line: --help, the demo mode's simulated board, which must be in
    // place before the window starts the link's timers, and --log-in-data-folder,
    // which the window reads when it opens the log.
    // Anything else on the command line (a launcher may pass a file) does not
    // keep the program from starting: it is reported and otherwise ignored.
    DemoMode demo;
    if (!demo.parse(QCoreApplication::arguments()))
        std::fprintf(stderr, "%s Starting without a simulated board.\n", qPrintable(demo.errorText()));
    demo.attach(ZerodeDrv);
    // The link's messages and questions become real message boxes; tests,
    // which never run main, keep the link's scripted default.
    MessageBoxPrompt prompt;
    ZerodeDrv.Prompt = &prompt;
    int exitCode = 0;
    {
        MainWindow window;
        window.show();
        // ZERODE60_QUIT_AFTER=SECONDS ends the program after that time, so that
        // a test can run the installed program unattended.
        const int quitAfter = qEnvironmentVariableIntValue("ZERODE60_QUIT_AFTER");
        if (quitAfter > 0)
            QTimer::singleShot(quitAfter * 1000, &app, &QCoreApplication::quit);
        exitCode = app.exec();
    }
    ZerodeDrv.Prompt = nullptr;
    return exitCode;
}
