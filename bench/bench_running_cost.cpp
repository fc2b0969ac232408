// What the program costs while it runs for long, with the window up on the
// offscreen platform and a simulated board attached.
//
//   bench_running_cost memory [hours] [csv-prefix]
//     The board streams 100 reports per second in trajectory mode, moving
//     back and forth, for the given simulated hours (default 24) on an
//     accelerated clock, which the charts' clocks follow too; every report is
//     shown by the window, the position chart in view, and the chart is drawn
//     once per simulated second. Prints the resident memory at the start and
//     every simulated hour, the growth per report, and the time one report
//     takes to be shown and its chart drawn after the first hour and at the
//     end. With a prefix, both charts' data are then written as the CSV
//     export writes them, to <prefix>-position.csv and <prefix>-log.csv.
//
//   bench_running_cost cpu [seconds]
//     The board streams 50 reports per second in real time while the window
//     sits on the Driver setup tab, for the given seconds (default 60) of the
//     running event loop. Prints the process's CPU time over that span as a
//     share of one core.
#include "app_globals.h"
#include "bench_common.h"
#include "chart_export.h"
#include "mainwindow.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>
#include <qcustomplot.h>

namespace {

constexpr int ReportsPerSecond = 100;
/// Reports timed with their replot after the first hour and at the end.
constexpr int TimedReports = 400;

/// CPU time of the whole process, in seconds.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int chartPoints(QCustomPlot *plot)
{
    int points = 0;
    for (int p = 0; p < plot->plottableCount(); ++p)
        points += plot->plottable(p)->interface1D()->dataCount();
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

bool writeCsv(QCustomPlot *plot, const QString &fileName)
{
    if (ChartExport::saveCsv(*plot, fileName))
        return true;
    std::printf("could not write %s\n", qPrintable(fileName));
    return false;
}

int memoryRun(MainWindow &window, SimHidBackend &backend, int hours, const QString &csvPrefix)
{
    auto clock = std::make_shared<ManualSimClock>();
    auto board = std::make_shared<SimBoard>(clock);
    // Replies come at once, so the connect's waiting needs no clock movement.
    board->setReplyLatencyUs(0);
    board->setTransferTimeUs(0);
    board->setStreamPeriodMs(1000 / ReportsPerSecond);
    backend.addDevice(board);
    ZerodeDrv.USBEnumTimerHandler();
    if (!ZerodeDrv.Connected) {
        std::printf("the simulated board was not connected\n");
        return 1;
    }
    ZerodeDrv.EnumTimer->stop(); // the loop below reads the board itself
    ZerodeDrv.RxTimer->stop();
    // The charts' time runs with the board's.
    for (ChartClock *chartClock : {&PosLogClock, &TempLogClock}) {
        chartClock->setTimeSource([clock] { return clock->nowUs() / 1000; });
        chartClock->start();
    }

    auto *position = window.findChild<QCustomPlot *>(QStringLiteral("PositionPlot"));
    auto *temp = window.findChild<QCustomPlot *>(QStringLiteral("TempPlot"));
    auto *log = window.findChild<QPlainTextEdit *>(QStringLiteral("pteLog"));
    window.findChild<QTabWidget *>(QStringLiteral("tabMainTab"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tabPositionControl")));
    qint64 reports = 0;
    // Moves the clock on by 1 ms and shows what the board sent meanwhile.
    const auto tick = [&] {
        clock->advanceMs(1);
        board->sync();
        while (board->queuedInputReports() > 0 && ZerodeDrv.Connected) {
            ZerodeDrv.USBRXTimerHandler();
            ++reports;
        }
    };
    const auto runMs = [&](qint64 ms) {
        for (qint64 i = 0; i < ms; ++i) {
            tick();
            if (i % 10 == 0)
                keepMoving(*board);
            if (i % 1000 == 0)
                QApplication::processEvents(); // the queued replot is drawn
        }
    };
    const auto timeReplots = [&] {
        return Bench::timeReports(
            position, TimedReports,
            [&] {
                keepMoving(*board);
                while (board->queuedInputReports() == 0) {
                    clock->advanceMs(1);
                    board->sync();
                }
            },
            [&] {
                ZerodeDrv.USBRXTimerHandler();
                ++reports;
            });
    };
    // Reach the steady state before the first sample: the first trip, the
    // first points, the buffers of the first replots.
    runMs(2000);
    const qint64 reportsAtStart = reports;
    const int pointsAtStart = chartPoints(position) + chartPoints(temp);
    const double residentAtStart = Bench::residentBytes();
    std::printf("simulated   reports   chart points   log lines   sim records   resident MB   bytes per report\n");
    const auto sample = [&](int hour) {
        const double resident = Bench::residentBytes();
        const qint64 shown = reports - reportsAtStart;
        std::printf("%6d h  %9lld   %12d   %9d   %11d   %11.1f   %16.1f\n", hour, static_cast<long long>(shown),
                    chartPoints(position) + chartPoints(temp) - pointsAtStart, log->blockCount(),
                    int(board->commands().size() + board->receivedReports().size()), resident / 1e6,
                    shown > 0 ? (resident - residentAtStart) / double(shown) : 0.0);
        std::fflush(stdout);
    };
    sample(0);
    QElapsedTimer wall;
    wall.start();
    Bench::ReportTimes afterFirstHour, atEnd;
    for (int hour = 1; hour <= hours; ++hour) {
        runMs(3600 * 1000);
        sample(hour);
        if (!ZerodeDrv.Connected) {
            std::printf("the board was disconnected\n");
            return 1;
        }
        if (hour == 1)
            afterFirstHour = timeReplots();
    }
    const double grown = Bench::residentBytes() - residentAtStart;
    const qint64 shown = reports - reportsAtStart;
    const int points = chartPoints(position) + chartPoints(temp) - pointsAtStart;
    atEnd = timeReplots();
    std::printf("%lld reports in %.1f s of wall time; the board ended in driver mode %d\n",
                static_cast<long long>(shown), double(wall.elapsed()) / 1000.0, ZerodeDrv.RT.DriverMode);
    std::printf("growth %.1f MB: %.1f bytes per report, %.1f bytes per chart point\n", grown / 1e6,
                grown / double(shown), grown / double(points));
    std::printf("One report shown and the position chart drawn, over %d reports:\n", TimedReports);
    std::printf("  after 1 h:\n");
    afterFirstHour.print("    ");
    std::printf("  after %d h:\n", hours);
    atEnd.print("    ");
    std::printf("target <= 20 bytes per report -> %s\n", grown / double(shown) <= 20.0 ? "met" : "NOT met");
    std::printf("target under 1 ms at the 95th percentile after %d h -> %s\n", hours,
                Bench::percentile(atEnd.totalMs, 0.95) < 1.0 ? "met" : "NOT met");
    if (!csvPrefix.isEmpty()
        && !(writeCsv(position, csvPrefix + QStringLiteral("-position.csv"))
             && writeCsv(temp, csvPrefix + QStringLiteral("-log.csv"))))
        return 1;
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
    const bool cpu = what == QLatin1String("cpu");
    const int amount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : cpu ? 60 : 24;
    const QString csvPrefix = argc > 3 ? QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[3])) : QString();

    QTemporaryDir scratch; // the window's log file
    QDir::setCurrent(scratch.path());
    // The bus the board is plugged into; it outlives the link's use of it.
    SimHidBackend bus;
    ZerodeDrv.SetHidBackend(&bus);
    MainWindow window;
    window.resize(900, 640);
    window.show();
    QApplication::processEvents();

    const int result = cpu ? cpuRun(window, bus, amount) : memoryRun(window, bus, amount, csvPrefix);
    if (ZerodeDrv.Connected)
        ZerodeDrv.DisconnectDevice();
    return result;
}
