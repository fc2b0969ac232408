/*
 * Sets up the command-line tool and runs it. It wires the standard streams and a running clock
 * into a CliEnvironment, notes whether standard input and standard error are terminals, and gives
 * a wait that sleeps the thread. A stop check reads a flag that SIGINT and SIGTERM set.
 * CliTool::run gets the arguments, and its result is the process exit code.
 */
#include "cli_tool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>
#include <csignal>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// The handler only stores into this flag, and stopRequested polls it later.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerode60-cli"));
    QCoreApplication::setApplicationVersion(CliTool::version());
    // Ctrl+C ends a --watch cleanly: the board is closed, the exit code is 0.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    QElapsedTimer clock;
    clock.start();
    CliEnvironment env;
    env.out = &out;
    env.err = &err;
    env.in = &in;
    // The update command asks its questions only when standard input is a terminal, and redraws
    // its status line only when standard error is one.
    env.inIsTerminal = isatty(fileno(stdin)) != 0;
    env.errIsTerminal = isatty(fileno(stderr)) != 0;
    env.elapsedMs = [&clock] { return clock.elapsed(); };
    env.wait = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    env.stopRequested = [] { return interrupted != 0; };
    CliTool tool(env);
    return tool.run(QCoreApplication::arguments());
}
