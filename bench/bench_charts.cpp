// What the charts cost after an hour of trajectory-mode streaming: the
// position chart is filled with 360000 real-time reports (an hour at 100
// reports per second, which also gives the log chart its 18000 points), then
// one report at a time is shown and its queued replot drawn, a few hundred
// times. Prints the time per report and the memory per point.
//
// The reports go straight to MainWindow::DisplayRTData; the motion is a
// trapezoidal move back and forth between two targets. The chart keys come
// from the chart clock, so the hour of points is keyed over the seconds the
// fill takes. The drawing cost does not depend on that: the time axis always
// spans all the data, so the points per pixel column, which adaptive sampling
// walks through, are the same.
//
// For comparison the same points are then drawn by plain QCPGraphs on a
// chart of the same size: that is what the charts' HistoryGraph saves.
//
// Times are wall-clock; the thread's CPU time is printed beside them, as it
// does not count the time other processes take the processor away.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "app_globals.h"
#include "mainwindow.h"
#include "report_layout.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <qcustomplot.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ReportsPerSecond = 100;
constexpr int HistoryReports = 3600 * ReportsPerSecond;
constexpr int MeasuredReports = 400;

/// Resident memory of the process, in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0.0;
}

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

/// CPU time of this thread, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

double mean(const std::vector<double> &values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // No board: the link searches an empty simulated bus; the window's log
    // file goes to a scratch directory.
    SimHidBackend noBoards;
    ZerodeDrv.SetHidBackend(&noBoards);
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());

    MainWindow window;
    window.resize(900, 640);
    window.show();
    auto *plot = window.findChild<QCustomPlot *>(QStringLiteral("PositionPlot"));
    window.findChild<QTabWidget *>(QStringLiteral("tabMainTab"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tabPositionControl")));
    QApplication::processEvents();
    int replots = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, [&replots] { ++replots; });

    ZerodeDrv.RT.MotorPowerAvailable = true;
    ZerodeDrv.RT.DriverEnabled = true;
    ZerodeDrv.RT.DriverState = 2;
    ZerodeDrv.RT.DriverMode = Report::DriverModeCode::Trajectory;
    Trajectory motion;

    // An hour of reports; their queued replots collapse into one, drawn below.
    const double residentBefore = residentBytes();
    QElapsedTimer fillTime;
    fillTime.start();
    for (int i = 0; i < HistoryReports; ++i) {
        motion.step();
        window.DisplayRTData();
    }
    const double fillSeconds = double(fillTime.nsecsElapsed()) / 1e9;
    const double residentAfter = residentBytes();
    QApplication::processEvents();

    const int positionPoints = plot->graph(0)->dataCount() + plot->graph(1)->dataCount() + plot->graph(2)->dataCount();
    auto *temp = window.findChild<QCustomPlot *>(QStringLiteral("TempPlot"));
    const int logPoints = temp->graph(0)->dataCount() + temp->graph(1)->dataCount() + temp->graph(2)->dataCount();

    // One report and the replot it causes, a few hundred times.
    std::vector<double> displayMs, totalMs, cpuMs;
    const int replotsBefore = replots;
    for (int i = 0; i < MeasuredReports; ++i) {
        motion.step();
        const double cpuStart = threadCpuMs();
        QElapsedTimer t;
        t.start();
        window.DisplayRTData();
        const qint64 displayed = t.nsecsElapsed();
        const int expected = replotsBefore + i + 1;
        while (replots < expected)
            QApplication::processEvents();
        // The widget then paints the freshly drawn buffer.
        QApplication::processEvents();
        totalMs.push_back(double(t.nsecsElapsed()) / 1e6);
        cpuMs.push_back(threadCpuMs() - cpuStart);
        displayMs.push_back(double(displayed) / 1e6);
    }

    // The same points, axes and pens on plain QCPGraphs.
    QCustomPlot plain;
    plain.resize(plot->size());
    plain.show();
    for (int g = 0; g < 3; ++g) {
        const QCPGraph *source = plot->graph(g);
        QCPAxis *valueAxis = source->valueAxis() == plot->yAxis ? plain.yAxis : plain.yAxis2;
        QCPGraph *copy = plain.addGraph(plain.xAxis, valueAxis);
        copy->data()->set(*source->data());
        copy->setPen(source->pen());
        copy->setAntialiased(source->antialiased());
    }
    plain.xAxis->setTicker(plot->xAxis->ticker());
    plain.yAxis2->setVisible(true);
    plain.legend->setVisible(true);
    std::vector<double> plainRescaleMs, plainReplotMs;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        for (int g = 0; g < 3; ++g)
            plain.graph(g)->rescaleAxes(true);
        plainRescaleMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.start();
        plain.replot(QCustomPlot::rpImmediateRefresh);
        plainReplotMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    std::printf("Position chart after %d reports (%d points; log chart %d points), filled in %.1f s\n",
                HistoryReports, positionPoints, logPoints, fillSeconds);
    std::printf("One DisplayRTData with its replot, over %d reports:\n", MeasuredReports);
    std::printf("  mean %.3f ms, median %.3f ms, 95th percentile %.3f ms, max %.3f ms\n", mean(totalMs),
                percentile(totalMs, 0.5), percentile(totalMs, 0.95), percentile(totalMs, 1.0));
    std::printf("  thread CPU time: mean %.3f ms, median %.3f ms\n", mean(cpuMs), percentile(cpuMs, 0.5));
    std::printf("  of which DisplayRTData alone: mean %.3f ms\n", mean(displayMs));
    std::printf("  replots: %d for %d reports\n", replots - replotsBefore, MeasuredReports);
    std::printf("The same points on plain QCPGraphs: replot %.3f ms, rescaleAxes(true) of the three graphs %.3f ms\n",
                mean(plainReplotMs), mean(plainRescaleMs));
    std::printf("Memory: %.1f MB for %d points, %.1f bytes per point\n", (residentAfter - residentBefore) / 1e6,
                positionPoints + logPoints, (residentAfter - residentBefore) / double(positionPoints + logPoints));
    std::printf("Target: under 2 ms per report -> %s\n", mean(totalMs) < 2.0 ? "met" : "NOT met");
    return 0;
}
