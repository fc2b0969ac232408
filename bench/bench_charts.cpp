// What the position chart costs with a long history, on both of its stores
// side by side: the ChartHistory drawn by HistoryLines that the window uses,
// and the three HistoryGraphs (QCPGraph data with a min/max index) it used
// before. Both charts get the same trajectory-mode reports, 100 per second,
// for the given hours (default 24), keyed on an accelerated clock: the
// window's through DisplayRTData with the chart clocks on that clock, the
// old chart by appending, rescaling and replotting as the window did. After
// the first hour and at the end, a few hundred more reports are timed on
// each chart, each until its queued replot has drawn and painted, and the
// same points are drawn once on plain QCPGraphs for comparison. Prints the
// times and each store's memory per report.
//
// Times are wall-clock; the thread's CPU time is printed beside them, as it
// does not count the time other processes take the processor away.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "app_globals.h"
#include "bench_common.h"
#include "history_graph.h"
#include "mainwindow.h"
#include "report_layout.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <qcustomplot.h>

namespace {

constexpr int ReportsPerSecond = 100;
constexpr int ReportsPerHour = 3600 * ReportsPerSecond;
constexpr int TimedReports = 400;

/// A board moving back and forth between 0 and 100000 steps with a
/// trapezoidal speed profile, one report every 10 ms.
class Trajectory
{
public:
    void step()
    {
        const double dt = 1.0 / ReportsPerSecond;
        const double left = target - position;
        const double direction = left >= 0 ? 1.0 : -1.0;
        // Brake when the distance left is what braking from this speed takes.
        const double brakingDistance = speed * speed / (2.0 * Accel);
        if (std::fabs(left) <= brakingDistance)
            speed = std::max(0.0, speed - Accel * dt);
        else
            speed = std::min(MaxSpeed, speed + Accel * dt);
        position += direction * speed * dt;
        if (std::fabs(target - position) < 1.0 && speed <= Accel * dt) {
            position = target;
            speed = 0.0;
            target = target > 0 ? 0.0 : Far;
        }
        ZerodeDrv.TrajectorySettings.FinalPosition = qint32(target);
        ZerodeDrv.TrajectorySettings.CurrentPosition = qint32(std::lround(position));
        ZerodeDrv.TrajectorySettings.CurrentSpeed = qint32(std::lround(direction * speed));
        ZerodeDrv.TemperatureFiltered = 40.0 + 5.0 * speed / MaxSpeed;
        ZerodeDrv.SupplyVoltageFiltered = 24.0;
        ZerodeDrv.MotorCurrent = 1.5;
    }

private:
    static constexpr double MaxSpeed = 10000.0;
    static constexpr double Accel = 2000.0;
    static constexpr double Far = 100000.0;
    double position = 0.0;
    double speed = 0.0;
    double target = Far;
};

/// A chart set up like @p like: size, axes, labels, tickers, legend.
void setUpLike(QCustomPlot &plot, const QCustomPlot &like)
{
    plot.resize(like.size());
    plot.xAxis->setTicker(like.xAxis->ticker());
    for (QCPAxis *axis : {plot.xAxis, plot.yAxis, plot.yAxis2})
        axis->setLabel(like.axisRect()->axis(axis->axisType())->label());
    plot.yAxis2->setVisible(true);
    plot.legend->setVisible(true);
    plot.legend->setFont(like.legend->font());
    plot.legend->setBrush(like.legend->brush());
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}

/// The position chart as it was: three HistoryGraphs.
class GraphChart
{
public:
    explicit GraphChart(QCustomPlot &like)
    {
        setUpLike(plot, like);
        for (int g = 0; g < 3; ++g) {
            QCPAbstractPlottable *line = like.plottable(g);
            auto *graph = new HistoryGraph(plot.xAxis, line->valueAxis() == like.yAxis ? plot.yAxis : plot.yAxis2);
            graph->setName(line->name());
            graph->setPen(line->pen());
            graph->setAdaptiveSampling(true);
            graph->setAntialiased(false);
        }
    }

    /// What the window did with each report.
    void append(double key)
    {
        const TrajectorySettingsRecord &t = ZerodeDrv.TrajectorySettings;
        plot.graph(0)->addData(key, t.FinalPosition);
        plot.graph(1)->addData(key, t.CurrentPosition);
        plot.graph(2)->addData(key, t.CurrentSpeed);
        for (int g = 0; g < 3; ++g)
            plot.graph(g)->rescaleAxes(true);
        plot.replot(QCustomPlot::rpQueuedReplot);
    }

    QCustomPlot plot;
};

/// Replot and rescale times of the points of @p old on plain QCPGraphs.
void printPlainGraphs(GraphChart &old)
{
    QCustomPlot plain;
    setUpLike(plain, old.plot);
    for (int g = 0; g < 3; ++g) {
        const QCPGraph *source = old.plot.graph(g);
        QCPGraph *copy = plain.addGraph(plain.xAxis, source->valueAxis() == old.plot.yAxis ? plain.yAxis : plain.yAxis2);
        copy->data()->set(*source->data());
        copy->setPen(source->pen());
        copy->setAntialiased(false);
    }
    plain.show();
    std::vector<double> rescaleMs, replotMs;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        for (int g = 0; g < 3; ++g)
            plain.graph(g)->rescaleAxes(true);
        rescaleMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        plain.replot(QCustomPlot::rpImmediateRefresh);
        replotMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("  the same points on plain QCPGraphs: replot %.3f ms, rescaleAxes(true) of the three graphs %.3f ms\n",
                Bench::mean(replotMs), Bench::mean(rescaleMs));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int hours = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 24;

    // No board: the link searches an empty simulated bus; the window's log
    // file goes to a scratch directory.
    SimHidBackend noBoards;
    ZerodeDrv.SetHidBackend(&noBoards);
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());

    qint64 nowMs = 0; // the accelerated clock
    for (ChartClock *clock : {&PosLogClock, &TempLogClock}) {
        clock->setTimeSource([&nowMs] { return nowMs; });
        clock->start();
    }
    MainWindow window;
    window.resize(900, 640);
    window.show();
    auto *plot = window.findChild<QCustomPlot *>(QStringLiteral("PositionPlot"));
    window.findChild<QTabWidget *>(QStringLiteral("tabMainTab"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tabPositionControl")));
    QApplication::processEvents();
    GraphChart old(*plot);
    old.plot.show();
    QApplication::processEvents();

    ZerodeDrv.MotorPowerAvailable = true;
    ZerodeDrv.DriverEnabled = true;
    ZerodeDrv.DriverState = 2;
    ZerodeDrv.DriverMode = Report::DriverModeCode::Trajectory;
    Trajectory motion;
    const auto nextReport = [&] {
        nowMs += 1000 / ReportsPerSecond;
        motion.step();
    };
    const auto toWindow = [&] { window.DisplayRTData(); };
    const auto toOld = [&] { old.append(ChartClock::seconds(nowMs)); };

    double windowBytes = 0, oldBytes = 0;
    qint64 reports = 0;
    for (int hour = 1; hour <= hours; ++hour) {
        // An hour for each chart, their queued replots collapsing into one
        // each; the memory either takes is measured around its own part.
        for (int part = 0; part < ReportsPerHour; part += ReportsPerHour / 60) {
            const qint64 firstMs = nowMs;
            const Trajectory firstState = motion;
            const double before = Bench::residentBytes();
            for (int i = 0; i < ReportsPerHour / 60; ++i) {
                nextReport();
                toWindow();
            }
            const double between = Bench::residentBytes();
            nowMs = firstMs;
            motion = firstState; // the same reports again
            for (int i = 0; i < ReportsPerHour / 60; ++i) {
                nextReport();
                toOld();
            }
            windowBytes += between - before;
            oldBytes += Bench::residentBytes() - between;
        }
        reports += ReportsPerHour;
        if (hour != 1 && hour != hours)
            continue;
        QApplication::processEvents();
        std::printf("After %d h, %lld reports on each chart:\n", hour, static_cast<long long>(reports));
        std::printf("  memory per report: ChartHistory %.1f bytes, HistoryGraphs %.1f bytes\n",
                    windowBytes / double(reports), oldBytes / double(reports));
        std::printf("  one report shown and its chart drawn, over %d reports, ChartHistory (the window):\n",
                    TimedReports);
        Bench::timeReports(plot, TimedReports, nextReport, toWindow).print("    ");
        std::printf("  the same on HistoryGraphs:\n");
        Bench::timeReports(&old.plot, TimedReports, nextReport, toOld).print("    ");
        printPlainGraphs(old);
        std::fflush(stdout);
    }
    return 0;
}
