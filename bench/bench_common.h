#pragma once

// What the benchmarks measure alike: resident memory, CPU time, and the time
// one real-time report takes to be shown and its chart drawn.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <ctime>
#include <functional>
#include <qcustomplot.h>
#include <unistd.h>
#include <vector>

namespace Bench {

/// Resident memory of the process, in bytes.
inline double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0.0;
}

/// CPU time of this thread, in milliseconds.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

inline double mean(const std::vector<double> &values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

/// Wall and thread CPU time of each of a series of reports, with what the
/// report itself took before its replot.
struct ReportTimes {
    std::vector<double> totalMs, cpuMs, shownMs;
    int replots = 0;

    /// One line: mean, median, 95th percentile and maximum of the wall time.
    void print(const char *indent) const
    {
        std::printf("%smean %.3f ms, median %.3f ms, 95th percentile %.3f ms, max %.3f ms\n", indent, mean(totalMs),
                    percentile(totalMs, 0.5), percentile(totalMs, 0.95), percentile(totalMs, 1.0));
        std::printf("%sthread CPU time: mean %.3f ms, median %.3f ms; the report alone: mean %.3f ms; "
                    "%d replots for %zu reports\n",
                    indent, mean(cpuMs), percentile(cpuMs, 0.5), mean(shownMs), replots, totalMs.size());
    }
};

/// Times @p count reports on a chart in view: @p next readies the next
/// report (untimed), @p show hands it to the window; each is timed until the
/// queued replot of @p plot has drawn and the widget has painted.
inline ReportTimes timeReports(QCustomPlot *plot, int count, const std::function<void()> &next,
                               const std::function<void()> &show)
{
    ReportTimes times;
    int replots = 0;
    const QMetaObject::Connection counting =
        QObject::connect(plot, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    QApplication::processEvents(); // nothing left over from before
    replots = 0;
    for (int i = 0; i < count; ++i) {
        next();
        const double cpuStart = threadCpuMs();
        QElapsedTimer t;
        t.start();
        show();
        const qint64 shown = t.nsecsElapsed();
        while (replots < i + 1)
            QApplication::processEvents();
        // The widget then paints the freshly drawn buffer.
        QApplication::processEvents();
        times.totalMs.push_back(double(t.nsecsElapsed()) / 1e6);
        times.cpuMs.push_back(threadCpuMs() - cpuStart);
        times.shownMs.push_back(double(shown) / 1e6);
    }
    QObject::disconnect(counting);
    times.replots = replots;
    return times;
}

} // namespace Bench
