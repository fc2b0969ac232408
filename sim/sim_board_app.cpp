// The simulated board's application firmware: driver values, name, the
// real-time stream, motion, PWM, driver states, thermal model and faults.
#include "sim_board.h"

#include "byte_order.h"
#include "firmware_header.h"
#include "report_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

namespace Mode = Report::DriverModeCode;

// Gain divisors indexed by bits 8-9 of a current word; currentFromWord and realTimeReport both
// take the index as (word >> 8) & 3, so four entries cover every possible value.
constexpr double CurrentGains[4] = {5, 10, 20, 40};
// Step generator clock: a period value p gives 4,800,000 / (p + 1) steps per second, so p = 47999
// yields 100 steps per second.
constexpr quint32 StepTimerHz = 4'800'000;
constexpr quint32 GeneratorOff = 0xFFFFFFFF; // step period meaning "speed 0"
constexpr quint16 PwmModeBit = 0x100;        // OffTimeReg bit 8: DC-motor mode
constexpr int OffTimeRegister = 2;
constexpr int CtrlRegister = 0;
constexpr int CurrentRegister = 1;
// The name capacity is the inclusive span of the name reply field; setName and rename both
// truncate to it, so nameReply's copy always stays inside that field.
constexpr int MaxNameBytes = Report::NameReply::Last - Report::NameReply::First + 1;
constexpr double FaultClearMargin = 10.0; // the thermal shutdown releases this far below its trip point

// Replies are built in a fixed buffer and handed over as a QByteArray.
using InBuffer = std::array<unsigned char, Report::InSize>;

// Every reply starts zero-filled, so any field a builder leaves unset reads as zero; only the
// response code byte is set.
InBuffer emptyReport(unsigned char code)
{
    InBuffer r{};
    r[Report::In::ResponseCode] = code;
    return r;
}

// Copies exactly InSize bytes, because QByteArray's length constructor does not stop at zero
// bytes.
QByteArray toReport(const InBuffer &r)
{
    return QByteArray(reinterpret_cast<const char *>(r.data()), Report::InSize);
}

// Raw pointer into the command payload; callers index it by fixed layout offsets, so the payload
// must reach the highest offset they read.
const unsigned char *bytes(const SimBoard::Command &c)
{
    return reinterpret_cast<const unsigned char *>(c.data.constData());
}

// Rounds to nearest, with halves going away from zero, and saturates to the qint32 range before
// narrowing: 3e9 becomes 2147483647 and -2.5 becomes -3.
qint32 toInt32(double v)
{
    return static_cast<qint32>(std::clamp(std::llround(v), -2147483648LL, 2147483647LL));
}

} // namespace

// ---- dispatch ---------------------------------------------------------------------

void SimBoard::handleApplication(const Command &c, qint64 t)
{
    using namespace Report::Cmd;
    // Commands that have a reply send it stamped with time t; all other commands only change
    // state.
    switch (c.code()) {
    case DeviceInfo:
        usb.sendReply(DeviceInfo, deviceInfoReply(), t);
        break;
    case Restart:
        restart(t);
        break;
    case WriteDriverValues:
        setDriverValues(c);
        break;
    case ReadDriverValues:
        usb.sendReply(ReadDriverValues, driverValuesReply(), t);
        break;
    case SaveDriverValues:
        // Saving copies the values, the name and the motion settings into stored; restoreSettings
        // copies them back.
        stored.values = values;
        stored.name = boardName;
        stored.motion = motion;
        break;
    case ResetFaults:
        clearFaults();
        break;
    case ReadOtherSettings:
        usb.sendReply(ReadOtherSettings, otherSettingsReply(), t);
        break;
    case SetStepSpeed:
        setStepSpeed(c);
        break;
    case EnableRTStream:
        streamOn = true;
        nextStreamAt = t;
        break;
    case EnableDriver:
        setEnabled(c.at(Report::EnableCmd::Enable) != 0);
        break;
    case WritePWM:
        setPwm(c);
        break;
    case WriteTrajectory:
        setTrajectory(c);
        break;
    case StopTrajectory:
        // Stop depends on the mode: AutoRun only drops the run request, so tick winds the speed
        // down to zero; StepDir leaves for Default through enterMode, which stops the mover; every
        // other mode stops the mover directly.
        if (mode == Mode::AutoRun)
            speedRunRequested = false;
        else if (mode == Mode::StepDir)
            enterMode(Mode::Default);
        else
            mover.stop();
        break;
    case SetHome:
        mover.setHome();
        break;
    case TestBINxButton:
        buttonPress(c.at(Report::BinxTestCmd::Button));
        break;
    case SetDriverName:
        setName(c);
        break;
    case ReadDriverName:
        usb.sendReply(ReadDriverName, nameReply(), t);
        break;
    default:
        break; // boot-loader commands and unknown codes are ignored
    }
}

// ---- settings -----------------------------------------------------------------------

void SimBoard::restoreSettings()
{
    // Discards unsaved changes made by WriteDriverValues, SetDriverName and WriteTrajectory.
    values = stored.values;
    boardName = stored.name;
    motion = stored.motion;
}

void SimBoard::setDriverValues(const Command &c)
{
    namespace L = Report::DriverValuesCmd;
    const unsigned char *d = bytes(c);
    const int positions[8] = {L::CtrlReg, L::CurrentReg, L::OffTimeReg, L::BlankReg,
                              L::DecayReg, L::Reg5, L::DriveReg, L::Reg7};
    // Sampled before the registers are overwritten, so that a change into or out of DC mode can be
    // detected.
    const bool wasDc = dcMotorMode();
    for (int i = 0; i < 8; ++i)
        values.registers[i] = Bytes::le16(d + positions[i]);
    values.temperatureLimit = d[L::TempLimit];
    values.idleCurrentWord = Bytes::le16(d + L::IdleCurrent);
    values.reducedCurrentWord = Bytes::le16(d + L::ReducedCurrent);
    values.i2cAddress = d[L::I2CAddress];
    values.mode = d[L::Mode];
    if (dcMotorMode() && !wasDc) {
        // The bridges now drive a DC motor: stepping ends at once.
        mover.halt();
        // The mode is set directly rather than through enterMode, so neither generatorSpeed nor
        // speedRunRequested is reset here.
        mode = Mode::Default;
    }
    // Leaving DC mode zeroes the PWM period and every duty, so coilCurrent's DC branch starts from
    // zero if DC mode returns.
    if (!dcMotorMode() && wasDc)
        pwm = {};
    // Runs last, so the mode byte just written decides the mode; any value other than BinxUpDown
    // or AutoRun ends only those two modes and leaves Trajectory or StepDir as they are.
    applyStandaloneMode(values.mode);
}

void SimBoard::applyStandaloneMode(quint8 standalone)
{
    if (standalone == Mode::BinxUpDown) {
        enterMode(Mode::BinxUpDown);
    } else if (standalone == Mode::AutoRun) {
        enterMode(Mode::AutoRun);
    } else if (mode == Mode::BinxUpDown || mode == Mode::AutoRun) {
        enterMode(Mode::Default);
    }
}

void SimBoard::enterMode(int newMode)
{
    // Re-entering the current mode does nothing, so a repeated WriteTrajectory in AutoRun does not
    // set speedRunRequested again.
    if (newMode == mode)
        return;
    // Leaving a mode that keeps the motor turning by itself stops it first.
    if (mode == Mode::AutoRun || mode == Mode::StepDir)
        mover.stop();
    // AutoRun starts with the run requested, so tick drives the mover toward requestedSpeed once
    // the output is on.
    if (newMode == Mode::AutoRun)
        speedRunRequested = true;
    // Every mode except StepDir clears the generator speed; setStepSpeed sets it only after
    // entering StepDir.
    if (newMode != Mode::StepDir)
        generatorSpeed = 0;
    mode = newMode;
}

void SimBoard::setName(const Command &c)
{
    // mid returns fewer than MaxBytes bytes if the command is shorter.
    const QByteArray text = c.data.mid(Report::DriverNameCmd::First, Report::DriverNameCmd::MaxBytes);
    const int end = text.indexOf('\0');
    // Cut at the first zero byte, then to the reply field's size: "AB\0CD" becomes "AB".
    boardName = (end < 0 ? text : text.left(end)).left(MaxNameBytes);
}

void SimBoard::rename(const QByteArray &name)
{
    // Sets both the live and the stored name, so the new name survives restoreSettings, unlike one
    // set by SetDriverName.
    boardName = name.left(MaxNameBytes);
    stored.name = boardName;
}

QByteArray SimBoard::nameReply() const
{
    InBuffer r = emptyReport(Report::Resp::DriverName);
    // The bytes after the name stay zero from emptyReport, which terminates shorter names.
    std::copy(boardName.begin(), boardName.end(), r.begin() + Report::NameReply::First);
    return toReport(r);
}

QByteArray SimBoard::driverValuesReply() const
{
    namespace L = Report::DriverValuesReply;
    InBuffer r = emptyReport(Report::Resp::DriverValues);
    unsigned char *d = r.data();
    // Same register order as setDriverValues, with reply offsets, so a read returns exactly what
    // was written.
    const int positions[8] = {L::CtrlReg, L::CurrentReg, L::OffTimeReg, L::BlankReg,
                              L::DecayReg, L::Reg5, L::DriveReg, L::Reg7};
    for (int i = 0; i < 8; ++i)
        Bytes::putLe16(d + positions[i], values.registers[i]);
    d[L::TempLimit] = values.temperatureLimit;
    Bytes::putLe16(d + L::IdleCurrent, values.idleCurrentWord);
    Bytes::putLe16(d + L::ReducedCurrent, values.reducedCurrentWord);
    d[L::I2CAddress] = values.i2cAddress;
    d[L::Mode] = values.mode;
    return toReport(r);
}

QByteArray SimBoard::otherSettingsReply() const
{
    namespace L = Report::OtherSettingsReply;
    InBuffer r = emptyReport(Report::Resp::OtherSettings);
    unsigned char *d = r.data();
    // Signed limits are sent as their 32-bit two's-complement bit pattern.
    Bytes::putLe32(d + L::MaxSpeed, static_cast<quint32>(motion.maxSpeed));
    Bytes::putLe32(d + L::MaxAccel, static_cast<quint32>(motion.maxAccel));
    Bytes::putLe32(d + L::MaxDecel, static_cast<quint32>(motion.maxDecel));
    d[L::Flags] = static_cast<unsigned char>((motion.enableEndSwitch ? L::EnableEndSwitch : 0)
                                             | (motion.ncTypeSwitch ? L::NCTypeSwitch : 0)
                                             | (motion.autoRunInvertDirection ? L::AutoRunInvertDirection : 0));
    Bytes::putLe32(d + L::BIN1Steps, static_cast<quint32>(motion.bin1Steps));
    Bytes::putLe32(d + L::BIN2Steps, static_cast<quint32>(motion.bin2Steps));
    return toReport(r);
}

QByteArray SimBoard::deviceInfoReply() const
{
    namespace IR = Report::InfoReply;
    const bool boot = running == Firmware::BootLoader;
    // Older boot loaders answer with response code 0x00.
    InBuffer r = emptyReport(boot ? Report::Resp::DeviceInfoLegacy : Report::Resp::DeviceInfo);
    unsigned char *d = r.data();
    // The version is read from flashMemory on every request, so it follows whatever image is
    // currently programmed.
    const AppHeader::Version version = AppHeader::read(reinterpret_cast<const unsigned char *>(flashMemory.constData()));
    d[IR::BLVersionHigh] = BootLoaderVersionHigh;
    d[IR::BLVersionLow] = BootLoaderVersionLow;
    d[IR::APVersionHigh] = static_cast<unsigned char>(version.high);
    d[IR::APVersionLow] = static_cast<unsigned char>(version.low);
    d[IR::Mode] = boot ? IR::BootloaderMode : ApplicationModeByte;
    for (int i = 0; i < 4; ++i)
        d[IR::Signature + i] = appValid ? IR::SignatureBytes[i] : FlashMap::ErasedByte;
    std::copy(serialNumber.begin(), serialNumber.end(), d + IR::Serial);
    // Temperature is sent in eighths of a degree, big-endian, clamped to 0..65535: 25.5 becomes
    // 204, and any negative value reads as 0.
    Bytes::putBe16(d + IR::Temperature, static_cast<quint32>(std::clamp(std::lround(dieTemperature * 8), 0L, 65535L)));
    return toReport(r);
}

// ---- motion commands -------------------------------------------------------------------

void SimBoard::applyLimits()
{
    mover.setLimits({double(motion.maxSpeed), double(motion.maxAccel), double(motion.maxDecel)});
}

void SimBoard::setTrajectory(const Command &c)
{
    namespace L = Report::TrajectoryCmd;
    const unsigned char *d = bytes(c);
    // The target is used only for a plain trajectory and is never stored in motion.
    const auto finalPosition = static_cast<qint32>(Bytes::le32(d + L::FinalPosition));
    motion.maxSpeed = static_cast<qint32>(Bytes::le32(d + L::MaxSpeed));
    motion.maxAccel = static_cast<qint32>(Bytes::le32(d + L::MaxAccel));
    motion.maxDecel = static_cast<qint32>(Bytes::le32(d + L::MaxDecel));
    motion.bin1Steps = static_cast<qint32>(Bytes::le32(d + L::BIN1Steps));
    motion.bin2Steps = static_cast<qint32>(Bytes::le32(d + L::BIN2Steps));
    motion.requestedSpeed = static_cast<qint32>(Bytes::le32(d + L::RequestedSpeed));
    const unsigned char flags = d[L::Flags];
    motion.enableEndSwitch = flags & L::EnableEndSwitch;
    motion.ncTypeSwitch = flags & L::NCTypeSwitch;
    motion.autoRunInvertDirection = flags & L::AutoRunInvertDirection;
    applyLimits();
    wasEndSwitchActive = endSwitchActive(); // a newly enabled switch that is already active stops nothing until released

    const unsigned char bits = d[L::ModeBits];
    // AutoRun wins if both mode bits are set; either choice also rewrites the standalone mode
    // byte, so SaveDriverValues keeps it.
    if (bits & L::AutoRun) {
        enterMode(Mode::AutoRun);
        values.mode = Mode::AutoRun;
    } else if (bits & L::BinxButtons) {
        enterMode(Mode::BinxUpDown);
        values.mode = Mode::BinxUpDown;
    } else {
        enterMode(Mode::Trajectory);
        if (values.mode == Mode::BinxUpDown || values.mode == Mode::AutoRun)
            values.mode = Mode::Default;
        // The move starts only when the output is on and the end switch is clear; otherwise the
        // command only updates the limits and the mode.
        if (outputOn() && !endSwitchActive())
            mover.moveTo(finalPosition);
    }
}

void SimBoard::setStepSpeed(const Command &c)
{
    const unsigned char *d = bytes(c);
    const quint32 period = Bytes::le32(d + Report::StepSpeedCmd::Period);
    // The all-ones period enters Default, which zeroes generatorSpeed and, if StepDir was active,
    // stops the mover.
    if (period == GeneratorOff) {
        enterMode(Mode::Default);
        return;
    }
    // Period 47999 gives 100 steps/s, and period 0 gives the maximum of 4,800,000 steps/s.
    const double speed = double(StepTimerHz) / (double(period) + 1.0);
    enterMode(Mode::StepDir);
    // A nonzero direction byte gives a positive speed.
    generatorSpeed = d[Report::StepSpeedCmd::Direction] ? speed : -speed;
    if (values.mode == Mode::BinxUpDown || values.mode == Mode::AutoRun)
        values.mode = Mode::Default;
}

void SimBoard::setPwm(const Command &c)
{
    if (!dcMotorMode())
        return; // the bridges drive a stepper: PWM values are not taken
    namespace L = Report::PwmCmd;
    const unsigned char *d = bytes(c);
    // Duty is a percentage clamped to 100, so a byte of 250 becomes 100.
    auto duty = [](unsigned char v) { return static_cast<quint8>(std::min<int>(v, 100)); };
    pwm.period = static_cast<qint32>(Bytes::le32(d + L::Period));
    pwm.forwardA = duty(d[L::ForwardA]);
    pwm.reverseA = duty(d[L::ReverseA]);
    pwm.forwardB = duty(d[L::ForwardB]);
    pwm.reverseB = duty(d[L::ReverseB]);
}

void SimBoard::buttonPress(int button)
{
    // Only buttons 1 and 2 are accepted, and only while the application runs; every other code
    // from TestBINxButton is ignored.
    if (running != Firmware::Application || (button != 1 && button != 2))
        return;
    if (mode == Mode::BinxUpDown) {
        if (outputOn() && !endSwitchActive())
            mover.moveBy(button == 1 ? motion.bin1Steps : motion.bin2Steps);
    } else if (mode == Mode::AutoRun) {
        speedRunRequested = button == 2; // BIN1 stops the run, BIN2 starts it again
    }
}

// ---- driver state ------------------------------------------------------------------------

bool SimBoard::dcMotorMode() const
{
    // Computed from the registers alone, which lets setDriverValues compare the values before and
    // after a write.
    return values.registers[OffTimeRegister] & PwmModeBit;
}

bool SimBoard::outputOn() const
{
    // Every condition must hold for the bridges to drive a stepper; tick halts the mover whenever
    // this is false.
    return running == Firmware::Application && supply >= MinMotorVoltage && enabled && faultBits == 0
        && !dcMotorMode();
}

bool SimBoard::endSwitchActive() const
{
    if (!motion.enableEndSwitch)
        return false;
    const bool closed = pins & EndSwitch;
    // A normally-closed switch counts as active when its pin reads open.
    return motion.ncTypeSwitch ? !closed : closed;
}

bool SimBoard::idle() const
{
    // lastMotionAt is refreshed by tick while moving, by setEnabled on waking, and by setInput on
    // an external step.
    return now - lastMotionAt >= IdleAfterUs;
}

int SimBoard::driverMode() const
{
    // DC mode overrides the reported mode only; mode itself keeps its value.
    return dcMotorMode() ? Mode::DcMotor : mode;
}

SimBoard::DriverState SimBoard::driverState() const
{
    // Checked in priority order: low supply hides everything else, and DC mode hides overheating.
    if (supply < MinMotorVoltage)
        return NoMotorPower;
    if (!enabled)
        return Sleep;
    if (dcMotorMode())
        return PwmMode;
    if (overheated)
        return Overheated;
    if (idle())
        return Idle;
    return Active;
}

unsigned char SimBoard::inputs() const
{
    // The Enable bit shows the enabled flag rather than the pin, because setInput sends Enable to
    // setEnabled without updating pins.
    return static_cast<unsigned char>((pins & ~Enable) | (enabled ? Enable : 0));
}

double SimBoard::currentFromWord(quint16 word) const
{
    // The low byte is the torque step and bits 8-9 select the gain: word 0x0140 gives 64 × 2.75 /
    // (10 × 8.448) ≈ 2.08 A.
    return (word & 0xFF) * 2.75 / (CurrentGains[(word >> 8) & 3] * 8.448);
}

double SimBoard::coilCurrent() const
{
    if (running != Firmware::Application || supply < MinMotorVoltage || !enabled || faultBits != 0)
        return 0.0;
    // The full-scale word combines the current register's low byte with the gain bits 8-9 of the
    // control register.
    const quint16 fullScale = static_cast<quint16>((values.registers[CurrentRegister] & 0xFF)
                                                   | (values.registers[CtrlRegister] & 0x300));
    if (dcMotorMode()) {
        // DC mode scales by the largest of the four duties, so 50% duty gives half the full-scale
        // current.
        const int duty = std::max({pwm.forwardA, pwm.reverseA, pwm.forwardB, pwm.reverseB});
        return currentFromWord(fullScale) * duty / 100.0;
    }
    // Overheat reduction takes precedence over idle reduction, in the same order as driverState.
    if (overheated)
        return currentFromWord(values.reducedCurrentWord);
    if (idle())
        return currentFromWord(values.idleCurrentWord);
    return currentFromWord(fullScale);
}

QByteArray SimBoard::realTimeReport() const
{
    namespace RT = Report::RtReport;
    InBuffer r = emptyReport(Report::Resp::RTData);
    unsigned char *d = r.data();
    d[RT::InputBits] = inputs();
    // The supply is converted to a raw 16-bit count, clamped, and sent big-endian.
    const long raw = std::lround(supply * 1024.0 * 2.2 / (3.3 * 49.2));
    Bytes::putBe16(d + RT::SupplyVoltage, static_cast<quint32>(std::clamp(raw, 0L, 65535L)));
    Bytes::putBe32(d + RT::Position, static_cast<quint32>(toInt32(mover.position())));
    Bytes::putBe32(d + RT::Speed, static_cast<quint32>(toInt32(mover.speed())));
    Bytes::putBe16(d + RT::Temperature, static_cast<quint32>(std::clamp(std::lround(dieTemperature * 8), 0L, 65535L)));
    const DriverState state = driverState();
    d[RT::DriverState] = state;
    d[RT::DriverMode] = static_cast<unsigned char>(driverMode());
    // The current setting in force: reduced when overheated, idle when idle.
    quint16 word = static_cast<quint16>((values.registers[CurrentRegister] & 0xFF) | (values.registers[CtrlRegister] & 0x300));
    if (state == Overheated)
        word = values.reducedCurrentWord;
    else if (state == Idle)
        word = values.idleCurrentWord;
    // The gain and torque bytes are split back out of the selected current word.
    d[RT::CurrentGain] = static_cast<unsigned char>((word >> 8) & 3);
    d[RT::CurrentTorque] = static_cast<unsigned char>(word & 0xFF);
    d[RT::Faults] = faultBits & RT::FaultMask;
    // The tick count field always carries the fixed value TicksPerSecond / 20, not a live counter.
    Bytes::putLe16(d + RT::TickCount, TicksPerSecond / 20);
    return toReport(r);
}

// ---- environment and faults ------------------------------------------------------------------

void SimBoard::setEnabled(bool on)
{
    if (on && !enabled)
        lastMotionAt = now; // waking up is activity
    enabled = on;
    // Disabling halts the mover right away, without waiting for tick to notice that outputOn is
    // false.
    if (!on)
        mover.halt();
}

void SimBoard::clearFaults()
{
    // Only faults whose cause has gone are cleared: low supply stays set while below
    // MinMotorVoltage, and over-temperature stays set until the die is FaultClearMargin below
    // shutdown; with a trip point of 150, a die at 141 keeps the bit and one at 139 clears it.
    unsigned char keep = 0;
    if (supply < MinMotorVoltage)
        keep |= LowSupplyVoltage;
    if (dieTemperature >= ShutdownTemperature - FaultClearMargin)
        keep |= OverTemperature;
    faultBits &= keep;
}

void SimBoard::injectFault(unsigned char bits)
{
    sync();
    // Only bits inside the report's fault mask can be injected.
    faultBits |= bits & Report::RtReport::FaultMask;
}

void SimBoard::setSupplyVoltage(double volts)
{
    sync();
    // Only a fall from above to below the threshold while the application runs latches the fault;
    // a supply that starts low does not.
    if (running == Firmware::Application && supply >= MinMotorVoltage && volts < MinMotorVoltage)
        faultBits |= LowSupplyVoltage; // a supply dip while powered is latched
    supply = volts;
}

void SimBoard::setThermalModel(double risePerAmpSquared, double timeConstantSeconds)
{
    // A negative rise is clamped to zero and the time constant to at least 1 ms, so the division
    // inside tick's exp stays finite.
    risePerA2 = std::max(0.0, risePerAmpSquared);
    thermalTau = std::max(0.001, timeConstantSeconds);
}

void SimBoard::setInput(Input pin, bool on)
{
    sync();
    if (pin == Enable) {
        setEnabled(on);
        return;
    }
    // Edges are found by comparing with the old pin state, so holding an input on triggers nothing
    // further.
    const bool rising = on && !(pins & pin);
    pins = static_cast<unsigned char>(on ? (pins | pin) : (pins & ~pin));
    if (!rising || running != Firmware::Application)
        return;
    if (pin == Bin1 || pin == Bin2) {
        buttonPress(pin == Bin1 ? 1 : 2);
    } else if (pin == Step && mode == Mode::Default && outputOn() && !endSwitchActive()) {
        // The Dir pin set means a positive step.
        mover.externalStep((pins & Dir) ? 1 : -1);
        lastMotionAt = now;
    }
}

// ---- one tick ----------------------------------------------------------------------------------

void SimBoard::tick(qint64 t)
{
    now = t;
    // Under the boot loader only the time advances: no thermal, motion or stream updates run.
    if (running != Firmware::Application)
        return;

    // Thermal: first-order approach to ambient + rise · I².
    const double current = coilCurrent();
    const double steady = ambient + risePerA2 * current * current;
    // Exact first-order step: each tick closes the fraction 1 - exp(-dt/tau) of the gap, whatever
    // the tick length; with dt equal to tau that is about 63% of the gap.
    dieTemperature += (steady - dieTemperature) * (1.0 - std::exp(-SimMotion::TickSeconds / thermalTau));
    // The shutdown fault latches; only clearFaults, after enough cooling, removes it.
    if (dieTemperature >= ShutdownTemperature)
        faultBits |= OverTemperature;
    const double limit = values.temperatureLimit;
    // Trips above the limit and releases only below the limit minus OverheatHysteresis, so the
    // state does not flicker at the limit.
    if (!overheated && dieTemperature > limit)
        overheated = true;
    else if (overheated && dieTemperature < limit - OverheatHysteresis)
        overheated = false;

    // Motion.
    const bool endActive = endSwitchActive();
    if (!outputOn()) {
        // Halts only if the mover is not already holding still, so an idle board is not halted
        // again on every tick.
        if (mover.kind() != SimMotion::Kind::Hold || mover.speed() != 0.0)
            mover.halt();
    } else {
        // Only the switch's activating edge stops Trajectory and BinxUpDown moves, while StepDir
        // and AutoRun instead get a zero target speed for as long as the switch stays active.
        if (endActive && !wasEndSwitchActive && (mode == Mode::Trajectory || mode == Mode::BinxUpDown))
            mover.stop();
        if (mode == Mode::StepDir)
            mover.generate(endActive ? 0.0 : generatorSpeed);
        else if (mode == Mode::AutoRun)
            mover.runAt(speedRunRequested && !endActive ? motion.requestedSpeed : 0.0);
        mover.tick();
        if (mover.speed() != 0.0)
            lastMotionAt = t;
    }
    // Updated even while the output is off, so an edge during that time does not cause a stop
    // later.
    wasEndSwitchActive = endActive;

    if (streamOn && t >= nextStreamAt) {
        // With the link booked a whole period ahead the endpoint is full: the
        // sample is skipped, so the stream never queues up behind itself.
        if (!usb.fullAt(t))
            usb.sendReport(realTimeReport(), t);
        // Advances by whole periods to keep the cadence fixed; after a long gap it restarts one
        // period from now instead of sending a burst of catch-up reports.
        nextStreamAt += usb.streamPeriodUs();
        if (nextStreamAt <= t)
            nextStreamAt = t + usb.streamPeriodUs();
    }
}
