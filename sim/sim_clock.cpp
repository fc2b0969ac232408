/*
 * Two clocks: the monotonic one busy-spins until the requested time, while the manual one jumps
 * straight to it.
 */
#include "sim_clock.h"

MonotonicSimClock::MonotonicSimClock()
{
    timer.start();
}

qint64 MonotonicSimClock::nowUs() const
{
    return timer.nsecsElapsed() / 1000;
}

void MonotonicSimClock::waitUntilUs(qint64 us)
{
    while (nowUs() < us) {
    }
}

void ManualSimClock::waitUntilUs(qint64 us)
{
    if (us > now)
        now = us;
}
