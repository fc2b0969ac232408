// What the position chart costs with a long history, on both of its stores
// side by side: the ChartHistory drawn by HistoryLines that the window uses,
// and the three HistoryGraphs (QCPGraph data with a min/max index) it used
// before. Each store gets a chart of its own, set up as the window's position
// chart is, and the same trajectory-mode reports, 100 per second, for the
// given hours (default 24), keyed on an accelerated clock; each report is
// appended, the axes rescaled and a replot queued, as the window does. One
// store is filled after the other, so that the memory each takes is measured
// alone. After the first hour and at the end, a few hundred more reports are
// timed, each until its queued replot has drawn and painted, and the same
// points are drawn once on plain QCPGraphs for comparison.
//
// Times are wall-clock; the thread's CPU time is printed beside them, as it
// does not count the time other processes take the processor away.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "app_globals.h"
#include "bench_common.h"
#include "chart_clock.h"
#include "history_graph.h"
#include "history_line.h"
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
        ZerodeDrv.RT.CurrentPosition = qint32(std::lround(position));
        ZerodeDrv.RT.CurrentSpeed = qint32(std::lround(direction * speed));
        ZerodeDrv.RT.TemperatureFiltered = 40.0 + 5.0 * speed / MaxSpeed;
        ZerodeDrv.RT.SupplyVoltageFiltered = 24.0;
        ZerodeDrv.RT.MotorCurrent = 1.5;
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

/// A position chart on one of the stores: its graphs are added by the subclass.
class Chart
{
public:
    virtual ~Chart() = default;
    /// Appends the report's three values at @p ms, rescales and queues a replot.
    void report(qint64 ms)
    {
        append(ms, ZerodeDrv.TrajectorySettings.FinalPosition, ZerodeDrv.RT.CurrentPosition, ZerodeDrv.RT.CurrentSpeed);
        for (int g = 0; g < 3; ++g)
            plot.plottable(g)->rescaleAxes(true);
        plot.replot(QCustomPlot::rpQueuedReplot);
    }

    QCustomPlot plot;

protected:
    /// Gives @p graph the name and pen of graph @p g of the window's chart @p like.
    static void styleLike(QCPAbstractPlottable *graph, QCustomPlot &like, int g)
    {
        graph->setName(like.plottable(g)->name());
        graph->setPen(like.plottable(g)->pen());
        graph->setAntialiased(false);
    }
    /// The axis here that graph @p g of @p like is drawn against.
    QCPAxis *valueAxis(QCustomPlot &like, int g)
    {
        return like.plottable(g)->valueAxis() == like.yAxis ? plot.yAxis : plot.yAxis2;
    }

private:
    virtual void append(qint64 ms, double required, double actual, double speed) = 0;
};

/// The window's store.
class HistoryChart final : public Chart
{
public:
    explicit HistoryChart(QCustomPlot &like)
    {
        setUpLike(plot, like);
        for (int g = 0; g < 3; ++g)
            styleLike(new HistoryLine(plot.xAxis, valueAxis(like, g), history, g), like, g);
    }

private:
    void append(qint64 ms, double required, double actual, double speed) override
    {
        history->append(ms, {required, actual, speed});
    }
    std::shared_ptr<ChartHistory> history = std::make_shared<ChartHistory>(3);
};

/// The store the window had before.
class GraphChart final : public Chart
{
public:
    explicit GraphChart(QCustomPlot &like)
    {
        setUpLike(plot, like);
        for (int g = 0; g < 3; ++g) {
            auto *graph = new HistoryGraph(plot.xAxis, valueAxis(like, g));
            graph->setAdaptiveSampling(true);
            styleLike(graph, like, g);
        }
    }

private:
    void append(qint64 ms, double required, double actual, double speed) override
    {
        const double key = ChartClock::seconds(ms);
        plot.graph(0)->addData(key, required);
        plot.graph(1)->addData(key, actual);
        plot.graph(2)->addData(key, speed);
    }
};

/// Replot and rescale times of the points of @p chart on plain QCPGraphs.
void printPlainGraphs(Chart &chart)
{
    QCustomPlot plain;
    setUpLike(plain, chart.plot);
    for (int g = 0; g < 3; ++g) {
        QCPPlottableInterface1D *points = chart.plot.plottable(g)->interface1D();
        QCPGraph *copy = plain.addGraph(plain.xAxis, chart.plot.plottable(g)->valueAxis() == chart.plot.yAxis
                                                         ? plain.yAxis
                                                         : plain.yAxis2);
        for (int i = 0; i < points->dataCount(); ++i)
            copy->addData(points->dataMainKey(i), points->dataMainValue(i));
        copy->setPen(chart.plot.plottable(g)->pen());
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

/// What one store costs: memory per report and the times of a report with its replot.
struct Figures {
    double bytesPerReport = 0;
    Bench::ReportTimes times;
};

/// Fills @p chart with @p hours of reports; the figures after the first hour and at the end.
std::vector<Figures> run(Chart &chart, int hours)
{
    chart.plot.show();
    QApplication::processEvents();
    qint64 nowMs = 0;
    Trajectory motion;
    const auto next = [&] {
        nowMs += 1000 / ReportsPerSecond;
        motion.step();
    };
    const auto show = [&] { chart.report(nowMs); };
    std::vector<Figures> figures;
    const double residentAtStart = Bench::residentBytes();
    for (int hour = 1; hour <= hours; ++hour) {
        for (int i = 0; i < ReportsPerHour; ++i) {
            next();
            show(); // the queued replots collapse into one
        }
        if (hour != 1 && hour != hours)
            continue;
        Figures f;
        f.bytesPerReport = (Bench::residentBytes() - residentAtStart) / (double(hour) * ReportsPerHour);
        f.times = Bench::timeReports(&chart.plot, TimedReports, next, show);
        figures.push_back(f);
    }
    chart.plot.hide();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int hours = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 24);

    // The window only shows how its position chart is set up. No board: the
    // link searches an empty simulated bus; the log file goes to a scratch directory.
    SimHidBackend noBoards;
    ZerodeDrv.SetHidBackend(&noBoards);
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    MainWindow window;
    window.resize(900, 640);
    window.show();
    window.findChild<QTabWidget *>(QStringLiteral("tabMainTab"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tabPositionControl")));
    QApplication::processEvents();
    QCustomPlot &like = *window.findChild<QCustomPlot *>(QStringLiteral("PositionPlot"));
    window.hide();

    std::printf("Position chart, %d reports per hour, after %d h:\n", ReportsPerHour, hours);
    HistoryChart history(like);
    const std::vector<Figures> historyFigures = run(history, hours);
    GraphChart graphs(like);
    const std::vector<Figures> graphFigures = run(graphs, hours);
    printPlainGraphs(history); // last: its copy of the points would leave memory for the next store to reuse

    for (size_t i = 0; i < historyFigures.size(); ++i) {
        std::printf("After %d h:\n", i == 0 ? 1 : hours);
        std::printf("  memory per report: ChartHistory %.1f bytes, HistoryGraphs %.1f bytes\n",
                    historyFigures[i].bytesPerReport, graphFigures[i].bytesPerReport);
        std::printf("  one report appended, rescaled and drawn, over %d reports, ChartHistory:\n", TimedReports);
        historyFigures[i].times.print("    ");
        std::printf("  the same on HistoryGraphs:\n");
        graphFigures[i].times.print("    ");
    }
    return 0;
}
