#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <functional>

/// The time base of a chart: whole milliseconds since it was last started.
/// It runs on real time unless a time source is set; the benchmarks run the
/// charts on a simulated board's accelerated clock, so that an hour of
/// points is keyed over an hour.
class ChartClock
{
public:
    /// Starts (or restarts) counting from now.
    void start();
    /// Milliseconds since the last start.
    qint64 elapsed() const;
    /// Reads the time from @p nowMs (milliseconds since any fixed point)
    /// instead of real time, from the next start on; an empty function goes
    /// back to real time.
    void setTimeSource(std::function<qint64()> nowMs);

    /// The key of a point taken @p elapsedMs after the start: seconds.
    static double seconds(qint64 elapsedMs) { return double(elapsedMs) / 1000.0; }

private:
    qint64 now() const;

    std::function<qint64()> source;
    QElapsedTimer realTime;
    qint64 startMs = 0;
};
