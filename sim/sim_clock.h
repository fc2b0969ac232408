#pragma once

#include "link_clock.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <memory>

/// The time base a simulated board advances on, in microseconds since an
/// arbitrary start. The board only ever reads it and waits on it; it never
/// runs a thread or a timer of its own.
class SimClock
{
public:
    virtual ~SimClock() = default;
    /// Monotonic time now, in microseconds.
    virtual qint64 nowUs() const = 0;
    /// Returns once nowUs() has reached @p us (a USB transfer in progress).
    virtual void waitUntilUs(qint64 us) = 0;
};

/// Real time, from a QElapsedTimer started on construction. Waiting spins,
/// as a blocking USB write holds its caller.
class MonotonicSimClock : public SimClock
{
public:
    MonotonicSimClock();
    qint64 nowUs() const override;
    void waitUntilUs(qint64 us) override;

private:
    QElapsedTimer timer;
};

/// Time that moves only when told to: unit tests of the board drive it so that
/// they are exact and fast. Waiting moves the clock forward to the awaited time.
class ManualSimClock : public SimClock
{
public:
    qint64 nowUs() const override { return now; }
    void waitUntilUs(qint64 us) override;
    void advanceUs(qint64 us) { now += us; }
    void advanceMs(qint64 ms) { now += ms * 1000; }

private:
    qint64 now = 0;
};

/// The link's clock on a ManualSimClock: every reading moves the manual clock
/// on by one poll step, so the link's busy waits (settle delays, reply
/// windows) run in simulated time and the board advances with them.
class ManualLinkClock : public LinkClock
{
public:
    explicit ManualLinkClock(std::shared_ptr<ManualSimClock> clock, qint64 pollStepUs = 100)
        : manual(std::move(clock)), stepUs(pollStepUs)
    {
    }
    qint64 elapsedUs() override
    {
        manual->advanceUs(stepUs);
        return manual->nowUs();
    }

private:
    std::shared_ptr<ManualSimClock> manual;
    qint64 stepUs;
};
