/*
 * Counts milliseconds from the last start, reading the injected time source when one is set, else
 * a QElapsedTimer.
 */
#include "chart_clock.h"

void ChartClock::start()
{
    realTime.start();
    startMs = now();
}

qint64 ChartClock::elapsed() const
{
    return now() - startMs;
}

void ChartClock::setTimeSource(std::function<qint64()> nowMs)
{
    source = std::move(nowMs);
}

qint64 ChartClock::now() const
{
    return source ? source() : realTime.elapsed();
}
