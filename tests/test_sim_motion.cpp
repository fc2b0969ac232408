// The simulated board's motion model, driven through its commands on a manual
// clock: trajectories, stop, home, BINx presses, end switch, step generator
// and speed mode.
#include "sim_host.h"

#include <QtTest>
#include <cmath>

namespace {

namespace Mode = Report::DriverModeCode;
namespace Traj = Report::TrajectoryCmd;

// Slack for floating-point rounding in the per-sample limit checks.
constexpr double Eps = 1e-6;
// Each record() call allows a speed change of at most the acceleration or deceleration times this.
constexpr double Dt = SimMotion::TickSeconds;

/// Follows the board tick by tick and checks every speed change against the limits.
struct Recorder {
    // initialSpeed lets recording start on a board already moving, so the first sample is not
    // taken as an acceleration from zero.
    Recorder(double vmax, double accel, double decel, double initialSpeed = 0)
        : maxSpeed(vmax), maxAccel(accel), maxDecel(decel), last(initialSpeed)
    {
    }
    double maxSpeed, maxAccel, maxDecel;
    // Speed from the previous record(); its sign gives the direction.
    double last;
    // Highest absolute speed seen so far.
    double peak = 0;
    // Empty while every check has passed; it keeps the latest failure, since nothing clears it.
    QString failure;

    void record(double speed)
    {
        const double before = std::fabs(last), after = std::fabs(speed);
        // A sign change between two nonzero samples means the board reversed without passing
        // through zero in one tick.
        if (last != 0 && speed != 0 && (last < 0) != (speed < 0))
            failure = QStringLiteral("direction reversed within one tick: %1 -> %2").arg(last).arg(speed);
        else if (after > before + maxAccel * Dt + Eps)
            failure = QStringLiteral("accelerated %1 -> %2").arg(last).arg(speed);
        else if (after < before - maxDecel * Dt - Eps)
            failure = QStringLiteral("decelerated %1 -> %2").arg(last).arg(speed);
        // Not chained to the checks above, so an overspeed replaces any message they set for the
        // same sample.
        if (after > maxSpeed + Eps)
            failure = QStringLiteral("speed %1 above maximum %2").arg(speed).arg(maxSpeed);
        peak = std::max(peak, after);
        last = speed;
    }
};

/// Ticks until the board rests (speed 0 and no trajectory left) or @p maxMs pass.
bool runUntilAtRest(SimHost &host, Recorder &rec, int maxMs)
{
    // One ms per iteration, recording each speed; a limit failure ends the run at once with false.
    for (int ms = 0; ms < maxMs; ++ms) {
        host.advanceMs(1);
        rec.record(host.board->speed());
        if (!rec.failure.isEmpty())
            return false;
        // Rest needs both exactly zero speed and no trajectory, so a move that only passes through
        // zero while reversing does not count.
        if (host.board->speed() == 0.0 && !host.board->motionModel().trajectoryRunning())
            return true;
    }
    return false;
}

/// A generous bound on the duration of a trapezoidal move, in ms.
int moveBudgetMs(double distance, double vmax, double accel, double decel)
{
    // Cruise time plus one full acceleration and one full deceleration, plus 100 ms: 10000 steps
    // at 5000 with 2000 and 3000 give 2 + 2.5 + 1.667 s, so 6266 ms.
    return int(1000.0 * (std::fabs(distance) / vmax + vmax / accel + vmax / decel)) + 100;
}

qint32 rtPosition(const QByteArray &rt)
{
    // A big-endian 32-bit field at the Position offset of the realtime report, cast to signed so
    // negative positions come back negative.
    return static_cast<qint32>(Bytes::be32(raw(rt) + Report::RtReport::Position));
}

} // namespace

class TestSimMotion : public QObject
{
    Q_OBJECT
private slots:
    void trajectoryReachesTargetWithinLimits_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("maxSpeed");
        QTest::addColumn<int>("accel");
        QTest::addColumn<int>("decel");
        QTest::newRow("trapezoid") << 10000 << 5000 << 2000 << 3000;
        // 5000² / (2 * 2000) = 6250 steps are needed just to reach 5000, far more than 300, so the
        // speed must peak below the maximum.
        QTest::newRow("triangle, too short for full speed") << 300 << 5000 << 2000 << 2000;
        QTest::newRow("backwards, slow braking") << -7777 << 3000 << 10000 << 1000;
        QTest::newRow("one step") << 1 << 100 << 100 << 100;
        QTest::newRow("fast limits") << 123457 << 60000 << 50000 << 50000;
        QTest::newRow("odd limits") << 4321 << 777 << 333 << 5555;
    }
    void trajectoryReachesTargetWithinLimits()
    {
        QFETCH(int, target);
        QFETCH(int, maxSpeed);
        QFETCH(int, accel);
        QFETCH(int, decel);
        SimHost host;
        // sendTrajectory must switch the board to trajectory mode at once, checked before any time
        // passes.
        host.sendTrajectory(target, maxSpeed, accel, decel);
        QCOMPARE(host.board->driverMode(), int(Mode::Trajectory));
        Recorder rec{double(maxSpeed), double(accel), double(decel)};
        double farthest = 0;
        // The loop runs the whole budget, so the board must also stay on the target, not just pass
        // it.
        for (int ms = 0; ms < moveBudgetMs(target, maxSpeed, accel, decel); ++ms) {
            host.advanceMs(1);
            rec.record(host.board->speed());
            QVERIFY2(rec.failure.isEmpty(), qPrintable(rec.failure));
            // Multiplying by the sign of the target makes farthest measure progress in the move's
            // direction for forward and backward targets alike.
            farthest = std::max(farthest, host.board->position() * (target < 0 ? -1 : 1));
        }
        QCOMPARE(host.board->position(), double(target)); // exactly
        QCOMPARE(host.board->speed(), 0.0);
        QVERIFY(farthest <= std::abs(target)); // no overshoot
        // The realtime report must carry the same position the model holds.
        QCOMPARE(rtPosition(host.realTime()), qint32(target));
    }

    void longMoveCruisesAtMaxSpeed()
    {
        SimHost host;
        // Ramping to 4000 at 8000 takes 4000² / (2 * 8000) = 1000 steps each way, leaving 18000
        // steps at full speed, so the peak must be exactly 4000.
        host.sendTrajectory(20000, 4000, 8000, 8000);
        Recorder rec(4000, 8000, 8000);
        QVERIFY(runUntilAtRest(host, rec, 10000));
        QCOMPARE(rec.peak, 4000.0);
    }

    void newTargetBehindReversesWithinLimits()
    {
        SimHost host;
        host.sendTrajectory(10000, 3000, 2000, 1500);
        Recorder rec(3000, 2000, 1500);
        // At 2000 acceleration the board reaches 3000 after 1.5 s; after 2 s it is cruising
        // forward about 3750 steps out, with 3000 steps of braking still ahead.
        for (int ms = 0; ms < 2000; ++ms) {
            host.advanceMs(1);
            rec.record(host.board->speed());
        }
        QVERIFY(host.board->speed() > 0);
        // The new target lies behind a moving board, so it must brake, stop and reverse, and the
        // recorder checks it never flips direction within one tick.
        host.sendTrajectory(-2000, 3000, 2000, 1500);
        QVERIFY2(runUntilAtRest(host, rec, 20000), qPrintable(rec.failure));
        QCOMPARE(host.board->position(), -2000.0);
    }

    void targetInsideStoppingDistanceOvershootsWithinLimits()
    {
        SimHost host;
        host.sendTrajectory(10000, 3000, 2000, 1500);
        Recorder rec(3000, 2000, 1500);
        for (int ms = 0; ms < 2000; ++ms) {
            host.advanceMs(1);
            rec.record(host.board->speed());
        }
        // Ahead, but far closer than the board can stop: it brakes, passes, comes back.
        const qint32 target = qint32(std::round(host.board->position())) + 50;
        host.sendTrajectory(target, 3000, 2000, 1500);
        double farthest = 0;
        // Runs until the board is both stopped and exactly on target, or 20 s pass.
        for (int ms = 0; ms < 20000 && (host.board->speed() != 0.0 || host.board->position() != target); ++ms) {
            host.advanceMs(1);
            rec.record(host.board->speed());
            QVERIFY2(rec.failure.isEmpty(), qPrintable(rec.failure));
            farthest = std::max(farthest, host.board->position());
        }
        // Passing the target shows the board did not exceed its deceleration to stop within 50
        // steps.
        QVERIFY(farthest > target);
        QCOMPARE(host.board->position(), double(target));
    }

    void stopDecelerates()
    {
        SimHost host;
        const double decel = 2500;
        host.sendTrajectory(100000, 5000, 5000, int(decel));
        // At 5000 acceleration the board reaches 5000 after 1 s, so at 1500 ms v0 is the cruise
        // speed.
        for (int ms = 0; ms < 1500; ++ms)
            host.advanceMs(1);
        const double v0 = host.board->speed();
        const double p0 = host.board->position();
        QCOMPARE(v0, 5000.0);
        // After the stop the board must brake within the trajectory's deceleration instead of
        // halting.
        host.send(Report::Cmd::StopTrajectory);
        Recorder rec(5000, 5000, decel, v0);
        int ticks = 0;
        double previous = v0;
        // Counts ticks until the speed is zero; on each one the speed must fall or hold.
        while (host.board->speed() != 0.0 && ticks < 10000) {
            host.advanceMs(1);
            ++ticks;
            rec.record(host.board->speed());
            QVERIFY2(host.board->speed() <= previous, "speed never rises while stopping");
            previous = host.board->speed();
        }
        QVERIFY2(rec.failure.isEmpty(), qPrintable(rec.failure));
        // Braking from v0 at the deceleration takes v0 / decel seconds and
        // about v0² / (2 decel) steps; never an instant stop.
        QVERIFY(ticks >= int(v0 / decel * 1000) - 2);
        const double travelled = host.board->position() - p0;
        // 5000² / (2 * 2500) = 5000 steps, give or take three ticks of travel at v0 plus one step.
        QVERIFY(travelled <= v0 * v0 / (2 * decel) + v0 * Dt * 3 + 1);
        QVERIFY(travelled >= v0 * v0 / (2 * decel) - v0 * Dt * 3 - 1);
        // The board must come to rest on a whole step.
        QCOMPARE(host.board->position(), std::round(host.board->position()));
        for (int ms = 0; ms < 500; ++ms)
            host.advanceMs(1);
        QCOMPARE(host.board->speed(), 0.0); // and it stays stopped
    }

    void setHomeZeroes()
    {
        SimHost host;
        host.sendTrajectory(500, 2000, 4000, 4000);
        // One 3000 ms advance is far more than the 500-step move needs.
        host.advanceMs(3000);
        QCOMPARE(host.board->position(), 500.0);
        host.send(Report::Cmd::SetHome);
        // SetHome takes effect at once, with no tick between.
        QCOMPARE(host.board->position(), 0.0);
        QCOMPARE(rtPosition(host.realTime()), 0);
        host.sendTrajectory(120, 2000, 4000, 4000);
        host.advanceMs(3000);
        QCOMPARE(host.board->position(), 120.0); // measured from the new home
    }

    void binxPressMovesSetSteps_data()
    {
        QTest::addColumn<bool>("realButtons");
        QTest::newRow("test command 0xB4") << false;
        QTest::newRow("BIN1/BIN2 inputs") << true;
    }
    void binxPressMovesSetSteps()
    {
        QFETCH(bool, realButtons);
        SimHost host;
        const qint32 bin1 = -300, bin2 = 700;
        // 99999 is sent as the target but plays no part in this mode; bin1 and bin2 are the steps
        // moved per BIN1 and BIN2 press.
        host.sendTrajectory(99999, 5000, 10000, 10000, Traj::BinxButtons, 0, bin1, bin2);
        QCOMPARE(host.board->driverMode(), int(Mode::BinxUpDown));
        host.advanceMs(100);
        QCOMPARE(host.board->position(), 0.0); // the final position is not a target in this mode
        // Both paths must give the same result: a press and release on the pin, or the test
        // command carrying the button number.
        auto press = [&](int button) {
            if (realButtons) {
                const auto pin = button == 1 ? SimBoard::Bin1 : SimBoard::Bin2;
                host.board->setInput(pin, true); // the board acts on the press, not the release
                host.board->setInput(pin, false);
            } else {
                host.send(Report::Cmd::TestBINxButton, [button](unsigned char *d) { d[Report::BinxTestCmd::Button] = static_cast<unsigned char>(button); });
            }
        };
        Recorder rec(5000, 10000, 10000);
        press(2);
        // The speed right after the press is recorded before ticking begins, so the recorder
        // starts from the board's current state.
        rec.record(host.board->speed());
        QVERIFY2(runUntilAtRest(host, rec, 5000), qPrintable(rec.failure));
        QCOMPARE(host.board->position(), double(bin2));
        press(1);
        rec.record(host.board->speed());
        QVERIFY2(runUntilAtRest(host, rec, 5000), qPrintable(rec.failure));
        QCOMPARE(host.board->position(), double(bin2 + bin1));
        // Two presses in a row add up.
        press(2);
        press(2);
        rec.record(host.board->speed());
        QVERIFY2(runUntilAtRest(host, rec, 5000), qPrintable(rec.failure));
        // 700, then 700 - 300 = 400, then two more 700s: 1800 = 3 * 700 - 300.
        QCOMPARE(host.board->position(), double(3 * bin2 + bin1));
        QVERIFY2(rec.failure.isEmpty(), qPrintable(rec.failure));
    }

    // New limits without a deceleration while a BINx move runs: no stop can be
    // planned, so the move ends where it is instead of running on.
    void losingTheDecelerationEndsAMove()
    {
        SimHost host;
        // Button 2 asks for 70000 steps, more than 14 s at 5000, so the move is still under way
        // when the limits change after 500 ms.
        host.sendTrajectory(0, 5000, 10000, 10000, Traj::BinxButtons, 0, -300, 70000);
        host.send(Report::Cmd::TestBINxButton, [](unsigned char *d) { d[Report::BinxTestCmd::Button] = 2; });
        host.advanceMs(500);
        QVERIFY(host.board->speed() > 0.0);
        // Same settings except a deceleration of 0.
        host.sendTrajectory(0, 5000, 10000, 0, Traj::BinxButtons, 0, -300, 70000);
        host.advanceMs(10);
        const double stoppedAt = host.board->position();
        QCOMPARE(host.board->speed(), 0.0);
        host.advanceMs(2000);
        QCOMPARE(host.board->position(), stoppedAt);
        // It ended well short of the 70000-step target and stayed there for 2 s.
        QVERIFY(stoppedAt < 70000.0);
    }

    void binxPressIgnoredOutsideBinxMode()
    {
        SimHost host;
        // Flags 0 keep the board out of BINx mode, so the press below must not move it.
        host.sendTrajectory(0, 5000, 10000, 10000, 0, 0, -300, 700);
        host.send(Report::Cmd::TestBINxButton, [](unsigned char *d) { d[Report::BinxTestCmd::Button] = 2; });
        host.advanceMs(1000);
        QCOMPARE(host.board->position(), 0.0);
    }

    void endSwitchStops_data()
    {
        QTest::addColumn<bool>("normallyClosed");
        QTest::newRow("normally open") << false;
        QTest::newRow("normally closed") << true;
    }
    void endSwitchStops()
    {
        QFETCH(bool, normallyClosed);
        SimHost host;
        // Contact at rest: closed for an NC switch, open for an NO switch.
        host.board->setInput(SimBoard::EndSwitch, normallyClosed);
        // The board watches the switch only with the enable flag set; the NC flag is added for a
        // normally closed contact.
        const unsigned char flags = Traj::EnableEndSwitch | (normallyClosed ? Traj::NCTypeSwitch : 0);
        host.sendTrajectory(50000, 4000, 8000, 8000, 0, flags);
        host.advanceMs(1000);
        QVERIFY(host.board->speed() > 0);
        // The contact flips away from its rest state, which the board must read as a hit for
        // either type.
        host.board->setInput(SimBoard::EndSwitch, !normallyClosed); // the switch is hit
        Recorder rec(4000, 8000, 8000, host.board->speed());
        // The board is already moving, so the recorder starts from its speed; it must brake within
        // the limits and stop short of the target.
        QVERIFY(runUntilAtRest(host, rec, 2000));
        const double stoppedAt = host.board->position();
        QVERIFY(stoppedAt < 50000);
        host.advanceMs(1000);
        QCOMPARE(host.board->position(), stoppedAt);
        // A new move is refused while the switch is active.
        host.sendTrajectory(60000, 4000, 8000, 8000, 0, flags);
        host.advanceMs(500);
        QCOMPARE(host.board->position(), stoppedAt);
        // Released, the board moves again.
        host.board->setInput(SimBoard::EndSwitch, normallyClosed);
        host.sendTrajectory(60000, 4000, 8000, 8000, 0, flags);
        host.advanceMs(500);
        QVERIFY(host.board->position() > stoppedAt);
    }

    void disabledEndSwitchIsIgnored()
    {
        SimHost host;
        // For an NC switch an open contact would be a hit, but the enable flag is missing, so the
        // move must run to its end.
        host.board->setInput(SimBoard::EndSwitch, false); // an NC switch that is open
        host.sendTrajectory(2000, 4000, 8000, 8000, 0, Traj::NCTypeSwitch);
        host.advanceMs(3000);
        QCOMPARE(host.board->position(), 2000.0);
    }

    void stepGenerator_data()
    {
        QTest::addColumn<quint32>("period");
        QTest::addColumn<int>("direction");
        // 4800000 / (4799 + 1) = 1000 steps/s; 4800000 / 685 is about 7007 steps/s, and direction
        // 0 means backward.
        QTest::newRow("1000 steps/s forward") << 4799u << 1;
        QTest::newRow("7007 steps/s backward") << 684u << 0;
    }
    void stepGenerator()
    {
        QFETCH(quint32, period);
        QFETCH(int, direction);
        SimHost host;
        auto sendSpeed = [&](quint32 p, int dir) {
            host.send(Report::Cmd::SetStepSpeed, [=](unsigned char *d) {
                // The period is written little-endian; the direction has its own byte.
                Bytes::putLe32(d + Report::StepSpeedCmd::Period, p);
                d[Report::StepSpeedCmd::Direction] = static_cast<unsigned char>(dir);
            });
        };
        sendSpeed(period, direction);
        host.advanceMs(1);
        // The speed is 4800000 over period + 1, negated for direction 0.
        const double expected = (direction ? 1 : -1) * 4800000.0 / (period + 1);
        QCOMPARE(host.board->driverMode(), int(Mode::StepDir));
        // The step generator must set the speed exactly after one tick, with no ramp.
        QCOMPARE(host.board->speed(), expected);
        const double p0 = host.board->position();
        host.advanceMs(1000);
        // After 1000 ms the position must have moved one second's worth of steps, within a
        // relative 1e-6.
        QVERIFY(std::fabs(host.board->position() - p0 - expected) < 1e-6 * std::fabs(expected) + Eps);
        sendSpeed(0xFFFFFFFFu, 1); // speed 0: back to the default mode
        QCOMPARE(host.board->driverMode(), int(Mode::Default));
        host.advanceMs(5000);
        QCOMPARE(host.board->speed(), 0.0);
    }

    void speedModeRunsAtRequestedSpeed()
    {
        SimHost host;
        // Target 0 plays no part in AutoRun; the last value, -3000, is the requested speed.
        host.sendTrajectory(0, 5000, 2000, 4000, Traj::AutoRun, 0, 0, 0, -3000);
        QCOMPARE(host.board->driverMode(), int(Mode::AutoRun));
        Recorder rec(5000, 2000, 4000);
        // Reaching 3000 at 2000 acceleration takes 1.5 s, so after 2 s the speed must have settled
        // at -3000.
        for (int ms = 0; ms < 2000; ++ms) {
            host.advanceMs(1);
            rec.record(host.board->speed());
        }
        QCOMPARE(host.board->speed(), -3000.0);
        const double p0 = host.board->position();
        host.advanceMs(1000);
        // One second at -3000 moves exactly -3000 steps.
        QCOMPARE(host.board->position() - p0, -3000.0);
        host.send(Report::Cmd::StopTrajectory);
        QVERIFY(runUntilAtRest(host, rec, 3000));
        QVERIFY2(rec.failure.isEmpty(), qPrintable(rec.failure));
        // Stopping must leave the board in AutoRun mode.
        QCOMPARE(host.board->driverMode(), int(Mode::AutoRun));
    }

    void speedModeNeverExceedsMaxSpeed()
    {
        SimHost host;
        // 9000 is asked for but the maximum is 1500; at 20000 acceleration that limit is reached
        // within 75 ms.
        host.sendTrajectory(0, 1500, 20000, 20000, Traj::AutoRun, 0, 0, 0, 9000);
        host.advanceMs(1000);
        QCOMPARE(host.board->speed(), 1500.0);
    }

    void sleepHaltsAndWakingKeepsPosition()
    {
        SimHost host;
        host.sendTrajectory(100000, 2000, 4000, 4000);
        host.advanceMs(500);
        // Enable 0 disables the driver in the middle of the move.
        host.send(Report::Cmd::EnableDriver, [](unsigned char *d) { d[Report::EnableCmd::Enable] = 0; });
        host.advanceMs(1);
        const double at = host.board->position();
        // The stop must be immediate, with no ramp, so no recorder is used here.
        QCOMPARE(host.board->speed(), 0.0);
        host.send(Report::Cmd::EnableDriver, [](unsigned char *d) { d[Report::EnableCmd::Enable] = 1; });
        host.advanceMs(1000);
        QCOMPARE(host.board->position(), at); // the aborted move does not resume by itself
    }

    void externalStepPulsesMoveInDefaultMode()
    {
        SimHost host;
        // With Dir high, pulses step forward.
        host.board->setInput(SimBoard::Dir, true);
        for (int i = 0; i < 5; ++i) {
            // Each pulse is a rise and a fall; the 5 expected below means one step per pulse.
            host.board->setInput(SimBoard::Step, true);
            host.board->setInput(SimBoard::Step, false);
        }
        QCOMPARE(host.board->position(), 5.0);
        host.board->setInput(SimBoard::Dir, false);
        // A single rise with Dir low steps back to 4, so the step is taken on the rising edge.
        host.board->setInput(SimBoard::Step, true);
        QCOMPARE(host.board->position(), 4.0);
        // External pulses must not take the board out of the default mode.
        QCOMPARE(host.board->driverMode(), int(Mode::Default));
    }
};

QTEST_GUILESS_MAIN(TestSimMotion)
#include "test_sim_motion.moc"
