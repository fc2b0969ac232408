#pragma once

#include <QtGlobal>

/// The motion generator of the simulated board, advanced in fixed ticks.
/// Positions are in steps, speeds in steps/s, limits in steps/s and steps/s².
///
/// Guarantees, tick by tick: a trajectory never runs faster than its maximum
/// speed (unless the maximum was lowered mid-move, when it decelerates to it),
/// the speed magnitude grows by at most MaxAccel·dt and shrinks by at most
/// MaxDecel·dt, and a trajectory ends exactly on its integer target with
/// speed 0. The only immediate speed changes are those of the step generator
/// (an external pulse source) and of halt().
class SimMotion
{
public:
    /// Duration of one motion tick.
    static constexpr double TickSeconds = 0.001;

    struct Limits {
        double maxSpeed = 0;
        double maxAccel = 0;
        double maxDecel = 0;
    };

    enum class Kind {
        Hold,       ///< no motion source: coasts down with the deceleration, then rests
        Trajectory, ///< trapezoidal profile to an integer target
        Speed,      ///< ramps to and holds a requested speed
        Generator,  ///< step generator: a fixed speed, no ramp
    };

    Kind kind() const { return mode; }
    double position() const { return pos; }
    double speed() const { return vel; }
    /// Target of a trajectory (meaningful in Kind::Trajectory).
    double target() const { return goal; }
    /// A trajectory that has not yet come to rest on its target.
    bool trajectoryRunning() const;

    void setLimits(const Limits &limits) { lim = limits; }
    const Limits &limits() const { return lim; }

    /// Trajectory to @p targetPosition. With a deceleration limit of 0 or less
    /// the board could never stop, so it does not start (and stops at once if moving).
    void moveTo(qint64 targetPosition);
    /// Trajectory by @p steps from the running target (or from rest).
    void moveBy(qint64 steps);
    /// Speed mode: ramp to @p requested (clipped to the maximum speed).
    void runAt(double requested);
    /// Step generator at @p speed, at once.
    void generate(double speed);
    /// Decelerates with the deceleration limit to the nearest whole step it can
    /// stop at; a trajectory then ends there, speed mode and the generator end at 0.
    void stop();
    /// Driver output off: speed 0 at once, every motion source cancelled.
    void halt();
    /// The current position becomes 0; a running move is stopped (see stop()).
    void setHome();
    /// One external step pulse, +1 or -1.
    void externalStep(int direction);

    /// Advances one tick.
    void tick();

private:
    void tickTrajectory();
    void rampTo(double wanted);
    /// Largest speed toward the target from which the tick-wise deceleration
    /// ends within @p distance steps (this tick's travel included).
    double maxSpeedWithin(double distance) const;
    /// Distance travelled when decelerating tick by tick from @p speed to 0.
    double stoppingDistance(double speed) const;

    Kind mode = Kind::Hold;
    Limits lim;
    double pos = 0;
    double vel = 0;
    double goal = 0;
    double wanted = 0; ///< speed mode / generator speed
};
