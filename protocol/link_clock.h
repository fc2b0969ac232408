#pragma once

#include <QtGlobal>

/// The time the link's busy waits are measured on (the settle delays, the
/// device-information reply window). The link uses real time unless one is
/// installed; tests and fuzzers install a simulated one so that a wait of
/// seconds costs no real time.
class LinkClock
{
public:
    virtual ~LinkClock() = default;
    /// Microseconds since an arbitrary start. A busy wait reads it over and
    /// over, so a simulated clock lets a little time pass on every reading.
    /// (Whole milliseconds would let a wait end up to 1 ms early.)
    virtual qint64 elapsedUs() = 0;
};
