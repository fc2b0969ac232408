// What the program costs while it runs for long, with the window up on the
// offscreen platform and a simulated board attached.
//
//   bench_running_cost memory [minutes]
//     The board streams 100 reports per second in trajectory mode, moving
//     back and forth, for the given simulated minutes (default 60) on an
//     accelerated clock; every report is shown by the window. Prints the
//     resident memory at the start, every 10 simulated minutes and at the end,
//     the chart points, and the growth per report and per point beside the
//     growth the chart data alone explains (16 bytes per point).
//
//   bench_running_cost cpu [seconds]
//     The board streams 50 reports per second in real time while the window
//     sits on the Driver setup tab, for the given seconds (default 60) of the
//     running event loop. Prints the process's CPU time over that span as a
//     share of one core.
#include "app_globals.h"
#include "mainwindow.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>
#include <qcustomplot.h>
#include <unistd.h>

namespace {

/// Resident memory of the process, in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0.0;
}

/// CPU time of the whole process, in seconds.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int chartPoints(const QCustomPlot *plot)
{
    int points = 0;
    for (int g = 0; g < plot->graphCount(); ++g)
        points += plot->graph(g)->dataCount();
    return points;
}

/// Sends the board on its next trip once it has stopped.
void keepMoving(SimBoard &board)
{
    if (board.speed() != 0.0 || ZerodeDrv.RT.CurrentSpeed != 0)
        return;
    auto &t = ZerodeDrv.TrajectorySettings;
    t.FinalPosition = ZerodeDrv.RT.CurrentPosition > 50000 ? 0 : 100000;
    t.MaxSpeed = 10000;
    t.MaxAccel = 2000;
    t.MaxDecel = 2000;
    ZerodeDrv.DrvSettings.BINxButtonsMode = false;
    ZerodeDrv.DrvSettings.AutoRunMode = false;
    ZerodeDrv.WriteTrajectory();
}

int memoryRun(MainWindow &window, SimHidBackend &backend, int minutes)
{
    auto clock = std::make_shared<ManualSimClock>();
    auto board = std::make_shared<SimBoard>(clock);
    // Replies come at once, so the connect's waiting needs no clock movement.
    board->setReplyLatencyUs(0);
    board->setTransferTimeUs(0);
    board->setStreamPeriodMs(10);
    backend.addDevice(board);
    ZerodeDrv.USBEnumTimerHandler();
    if (!ZerodeDrv.Connected) {
        std::printf("the simulated board was not connected\n");
        return 1;
    }
    ZerodeDrv.EnumTimer->stop(); // the loop below reads the board itself
    ZerodeDrv.RxTimer->stop();

    auto *position = window.findChild<QCustomPlot *>(QStringLiteral("PositionPlot"));
    auto *temp = window.findChild<QCustomPlot *>(QStringLiteral("TempPlot"));
    auto *log = window.findChild<QPlainTextEdit *>(QStringLiteral("pteLog"));
    window.findChild<QTabWidget *>(QStringLiteral("tabMainTab"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tabPositionControl")));
    // Reach the steady state before the first sample: the first trip, the
    // first points, the buffers of the first replots.
    qint64 reports = 0;
    const auto runMs = [&](qint64 ms) {
        for (qint64 i = 0; i < ms; ++i) {
            clock->advanceMs(1);
            board->sync();
            while (board->queuedInputReports() > 0 && ZerodeDrv.Connected) {
                ZerodeDrv.USBRXTimerHandler();
                ++reports;
            }
            if (i % 10 == 0)
                keepMoving(*board);
            if (i % 100 == 0)
                QApplication::processEvents(); // the queued replots are drawn
        }
    };
    runMs(2000);
    const qint64 reportsAtStart = reports;
    const int pointsAtStart = chartPoints(position) + chartPoints(temp);
    const double residentAtStart = residentBytes();
    std::printf("simulated   reports   chart points   log lines   sim records   resident MB\n");
    const auto sample = [&](int minute) {
        std::printf("%5d min  %9lld   %12d   %9d   %11d   %11.1f\n", minute, static_cast<long long>(reports - reportsAtStart),
                    chartPoints(position) + chartPoints(temp) - pointsAtStart, log->blockCount(),
                    int(board->commands().size() + board->receivedReports().size()), residentBytes() / 1e6);
        std::fflush(stdout);
    };
    sample(0);
    QElapsedTimer wall;
    wall.start();
    for (int minute = 1; minute <= minutes; ++minute) {
        runMs(60 * 1000);
        if (minute % 10 == 0 || minute == minutes)
            sample(minute);
        if (!ZerodeDrv.Connected) {
            std::printf("the board was disconnected\n");
            return 1;
        }
    }
    const double grown = residentBytes() - residentAtStart;
    const qint64 shown = reports - reportsAtStart;
    const int points = chartPoints(position) + chartPoints(temp) - pointsAtStart;
    std::printf("%lld reports in %.1f s of wall time; the board ended in driver mode %d\n",
                static_cast<long long>(shown), double(wall.elapsed()) / 1000.0, ZerodeDrv.RT.DriverMode);
    std::printf("growth %.1f MB: %.1f bytes per report, %.1f bytes per chart point "
                "(the chart data itself: 16 bytes per point, %.1f per report)\n",
                grown / 1e6, grown / double(shown), grown / double(points), 16.0 * points / double(shown));
    std::printf("target <= 48 bytes per report -> %s\n", grown / double(shown) <= 48.0 ? "met" : "NOT met");
    return 0;
}

int cpuRun(MainWindow &window, SimHidBackend &backend, int seconds)
{
    // Real time: the board streams every 20 ms by itself, the link's own
    // timers read it, as in the program.
    auto board = std::make_shared<SimBoard>();
    board->setStreamPeriodMs(20);
    backend.addDevice(board);
    window.findChild<QTabWidget *>(QStringLiteral("tabMainTab"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tabDriverSetup")));

    QElapsedTimer wait;
    wait.start();
    while (!board->streaming() && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!board->streaming()) {
        std::printf("the simulated board did not start streaming\n");
        return 1;
    }
    // A few seconds to settle, then the measured span.
    QTimer::singleShot(3000, [] { QApplication::exit(0); });
    QApplication::exec();

    int shown = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&ZerodeDrv, &ZerodeDRV::newRTDataAvailable, [&shown] { ++shown; });
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, [] { QApplication::exit(0); });
    QApplication::exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double span = double(wall.nsecsElapsed()) / 1e9;
    QObject::disconnect(counting);
    std::printf("%.1f s on the Driver setup tab, %d real-time reports shown (%.1f per second)\n", span, shown,
                shown / span);
    std::printf("CPU %.2f s: %.2f %% of one core\n", cpu, 100.0 * cpu / span);
    std::printf("target under 3 %% -> %s\n", 100.0 * cpu / span < 3.0 ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("memory");
    const int amount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 60;

    QTemporaryDir scratch; // the window's log file
    QDir::setCurrent(scratch.path());
    // The bus the board is plugged into; it outlives the link's use of it.
    SimHidBackend bus;
    ZerodeDrv.SetHidBackend(&bus);
    MainWindow window;
    window.resize(900, 640);
    window.show();
    QApplication::processEvents();

    const int result = what == QLatin1String("cpu") ? cpuRun(window, bus, amount) : memoryRun(window, bus, amount);
    if (ZerodeDrv.Connected)
        ZerodeDrv.DisconnectDevice();
    return result;
}
