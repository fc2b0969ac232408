// Drives the main window unattended against the board the platform's USB HID
// finds, for the end-to-end runs on a real USB stack (scripts/usb-vm-test.sh).
// Usage (from a writable folder, which gets the window's log.txt):
//   zerode60_window_rig [STREAM_SECONDS]
// In turn it waits for the window to connect and show real-time data, lets it
// stream STREAM_SECONDS (default 3), presses "Write values to driver", then
// waits for the board to be unplugged and for the window to find it again.
// Each step is one line on standard output, so that a script can follow it
// and pull the cable when asked to; a step not reached within its time ends
// the program with exit code 1. Questions of the link are answered with
// Cancel, so nothing waits for a person.
#include "app_globals.h"
#include "mainwindow.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {

/// How long each step may take: a board's enumeration and first data, or a person pulling a cable.
constexpr int StepTimeoutMs = 20000;

/// Runs the event loop until @p done or @p timeoutMs pass; true when @p done.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zerode60"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = true;
    const int streamSeconds = arguments.size() > 1 ? arguments.at(1).toInt(&ok) : 3;
    if (!ok || streamSeconds < 1 || arguments.size() > 2) {
        err << "usage: zerode60_window_rig [STREAM_SECONDS]\n";
        return 2;
    }

    int samples = 0;
    QObject::connect(&ZerodeDrv, &ZerodeDRV::newRTDataAvailable, [&samples] {
        if (ZerodeDrv.Connected) // a disconnect announces the zeroed values too
            ++samples;
    });
    QElapsedTimer clock;
    clock.start();
    const auto step = [&](const QString &waitingFor, const std::function<bool()> &done) {
        if (runUntil(done, StepTimeoutMs))
            return true;
        err << "zerode60_window_rig: no " << waitingFor << " within " << StepTimeoutMs / 1000 << " s\n";
        return false;
    };
    const auto say = [&](const QString &line) { out << line << Qt::endl; };

    MainWindow window;
    window.show();
    if (!step(QStringLiteral("board with real-time data"), [&] { return ZerodeDrv.Connected && samples > 0; }))
        return 1;
    say(QStringLiteral("connected after %1 ms: %2 %3").arg(clock.elapsed()).arg(ZerodeDrv.ProductName, ZerodeDrv.SerialNumber));

    samples = 0;
    clock.restart();
    runUntil([] { return !ZerodeDrv.Connected; }, streamSeconds * 1000);
    if (!ZerodeDrv.Connected) {
        err << "zerode60_window_rig: the board was lost while streaming\n";
        return 1;
    }
    // The window may be busy for a while (drawing) when the time is up: the time taken is given.
    say(QStringLiteral("streamed %1 real-time samples in %2 ms").arg(samples).arg(clock.elapsed()));

    auto *write = window.findChild<QPushButton *>(QStringLiteral("btnWriteDrvValues"));
    if (!write) {
        err << "zerode60_window_rig: no button btnWriteDrvValues\n";
        return 1;
    }
    write->click();
    say(QStringLiteral("pressed \"%1\"").arg(write->text()));

    say(QStringLiteral("unplug the board now"));
    if (!step(QStringLiteral("unplug"), [] { return !ZerodeDrv.Connected; }))
        return 1;
    clock.restart();
    say(QStringLiteral("the board has left"));
    samples = 0;
    if (!step(QStringLiteral("board back with real-time data"), [&] { return ZerodeDrv.Connected && samples > 0; }))
        return 1;
    say(QStringLiteral("the board is back, streaming, %1 ms after it left").arg(clock.elapsed()));
    return 0;
}
