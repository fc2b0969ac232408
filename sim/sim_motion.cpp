#include "sim_motion.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double dt = SimMotion::TickSeconds;
constexpr double Snap = 1e-6; // closer than this counts as on the target

double sign(double v)
{
    return v < 0 ? -1.0 : 1.0;
}
} // namespace

bool SimMotion::trajectoryRunning() const
{
    return mode == Kind::Trajectory && (vel != 0.0 || pos != goal);
}

void SimMotion::moveTo(qint64 targetPosition)
{
    if (lim.maxDecel <= 0) {
        halt();
        return;
    }
    mode = Kind::Trajectory;
    goal = static_cast<double>(targetPosition);
}

void SimMotion::moveBy(qint64 steps)
{
    const double from = trajectoryRunning() ? goal : std::round(pos);
    moveTo(static_cast<qint64>(from) + steps);
}

void SimMotion::runAt(double requested)
{
    mode = Kind::Speed;
    wanted = requested;
}

void SimMotion::generate(double speed)
{
    mode = Kind::Generator;
    wanted = speed;
    vel = speed;
}

void SimMotion::stop()
{
    if (lim.maxDecel <= 0 || vel == 0.0) {
        // Nothing to decelerate, or no deceleration to do it with.
        vel = 0;
        if (mode == Kind::Trajectory)
            goal = pos = std::round(pos);
        if (mode == Kind::Speed || mode == Kind::Generator)
            wanted = 0;
        if (mode == Kind::Generator)
            mode = Kind::Hold;
        return;
    }
    // Stop where the deceleration ends, rounded outward to a whole step.
    const double s = sign(vel);
    const double end = pos + s * stoppingDistance(std::fabs(vel));
    goal = s > 0 ? std::ceil(end - Snap) : std::floor(end + Snap);
    mode = Kind::Trajectory;
}

void SimMotion::halt()
{
    vel = 0;
    wanted = 0;
    goal = pos;
    mode = Kind::Hold;
}

void SimMotion::setHome()
{
    if (mode == Kind::Trajectory) {
        const double shift = pos;
        pos = 0;
        goal -= shift;
        if (trajectoryRunning())
            stop();
        return;
    }
    pos = 0;
}

void SimMotion::externalStep(int direction)
{
    pos += direction >= 0 ? 1.0 : -1.0;
}

void SimMotion::tick()
{
    switch (mode) {
    case Kind::Trajectory:
        tickTrajectory();
        break;
    case Kind::Speed: {
        const double cap = std::max(0.0, lim.maxSpeed);
        rampTo(std::clamp(wanted, -cap, cap));
        break;
    }
    case Kind::Generator:
        vel = wanted;
        break;
    case Kind::Hold:
        rampTo(0.0);
        break;
    }
    if (mode != Kind::Trajectory)
        pos += vel * dt;
}

void SimMotion::rampTo(double target)
{
    const double up = std::max(0.0, lim.maxAccel) * dt;
    const double down = lim.maxDecel > 0 ? lim.maxDecel * dt : HUGE_VAL; // no limit: at once
    if (vel != 0.0 && sign(vel) != sign(target) && target != 0.0) {
        // Reverse: come down to 0 first.
        vel = sign(vel) * std::max(0.0, std::fabs(vel) - down);
        return;
    }
    const double now = std::fabs(vel), want = std::fabs(target);
    const double next = want > now ? std::min(want, now + up) : std::max(want, now - down);
    const double dir = vel != 0.0 ? sign(vel) : sign(target);
    vel = dir * next;
}

double SimMotion::stoppingDistance(double speed) const
{
    const double q = lim.maxDecel * dt;
    if (q <= 0)
        return 0;
    const double n = std::floor(speed / q + Snap);
    return dt * (n * speed - q * n * (n + 1) / 2);
}

double SimMotion::maxSpeedWithin(double distance) const
{
    // Travel from speed u: u·dt this tick, then u-q, u-2q, ... each for one
    // tick. For u in [m·q, (m+1)·q) that is dt·((m+1)·u - q·m(m+1)/2).
    const double q = lim.maxDecel * dt;
    const double ticks = distance / dt;
    double m = std::floor((std::sqrt(1.0 + 8.0 * ticks / q) - 1.0) / 2.0);
    while (m > 0 && q * m * (m + 1) / 2 > ticks)
        --m;
    while (q * (m + 1) * (m + 2) / 2 <= ticks)
        ++m;
    return (ticks + q * m * (m + 1) / 2) / (m + 1);
}

void SimMotion::tickTrajectory()
{
    // Without a deceleration no stop can be planned: a move whose limits lose
    // it (a new 0xB1 while a BINx move runs) ends at once, as moveTo refuses it.
    if (lim.maxDecel <= 0) {
        halt();
        return;
    }
    const double d = goal - pos;
    if (std::fabs(d) < Snap && vel == 0.0) {
        pos = goal;
        return;
    }
    // Work in the frame where the target lies ahead; u is the speed toward it.
    const double s = (d > 0 || (d == 0 && vel < 0)) ? 1.0 : -1.0;
    const double u = vel * s;
    const double up = std::max(0.0, lim.maxAccel) * dt;
    const double down = lim.maxDecel * dt;
    const double vmax = std::max(0.0, lim.maxSpeed);
    double next;
    if (u < 0) {
        next = std::min(0.0, u + down); // moving away: brake first
    } else {
        const double upper = u > vmax ? std::max(vmax, u - down) : std::min(vmax, u + up);
        const double lower = std::max(0.0, u - down);
        next = std::min(upper, std::max(lower, maxSpeedWithin(std::fabs(d))));
    }
    vel = s * next;
    pos += vel * dt;
    if (std::fabs(goal - pos) < Snap)
        pos = goal; // land exactly on the target
}
