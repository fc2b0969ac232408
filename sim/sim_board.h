#pragma once

#include "report_layout.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "sim_motion.h"
#include "sim_usb_pipe.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <memory>
#include <string>

/// A simulated Zerode60 board behind the simulated HID backend: its USB
/// identity, its application firmware (driver registers, real-time stream,
/// motion, PWM, thermal model, faults) and its boot loader (32 KiB flash,
/// erase, program, mark valid, sector signatures, restart).
///
/// The board has no thread or timer. It advances on its SimClock in 1 ms ticks,
/// lazily: each host access (SimHidBackend calls service() before every
/// enumerate, open, read and write) first brings it up to "now", so a program
/// that busy-waits and polls sees the board progress. Unit tests give it a
/// ManualSimClock and call sync() after moving the clock.
///
/// Output reports are descrambled with the key derived from the serial number
/// and recorded (commands()). Input reports pass a pipeline with a reply
/// latency and a per-report transfer time (its SimUsbPipe) before they reach
/// the bounded input queue of SimHidDevice. Every timing and fault knob is a setter below.
/// The observers report the board as of its last host access or sync().
class SimBoard : public SimHidDevice
{
public:
    using Serial = std::array<unsigned char, 16>;
    /// The serial number of a board made without one.
    static const Serial DefaultSerial;
    /// The boot loader's version, reported in bytes 1 and 2 of the device information.
    static constexpr int BootLoaderVersionHigh = 0x01;
    static constexpr int BootLoaderVersionLow = 0x03;
    /// Mode byte of the device information while the application runs (0xB0: boot loader).
    static constexpr unsigned char ApplicationModeByte = 0xA0;
    /// Below this supply voltage the motor has no power.
    static constexpr double MinMotorVoltage = 8.0;
    /// Without motion for this long an active driver turns idle.
    static constexpr qint64 IdleAfterUs = 10'000'000;
    /// The chip's own thermal shutdown (latches the over-temperature fault).
    static constexpr double ShutdownTemperature = 150.0;
    /// An overheated driver returns to full current this far below its limit.
    static constexpr double OverheatHysteresis = 5.0;
    /// Motion ticks per second, reported in the real-time stream as a count per 50 ms.
    static constexpr int TicksPerSecond = 1000;

    /// What is running: nothing (unplugged or restarting), the application or the boot loader.
    enum class Firmware { Off, Application, BootLoader };

    /// Driver states of the real-time report.
    enum DriverState : unsigned char {
        NoMotorPower = Report::RtReport::NoMotorPower,
        Sleep = Report::RtReport::Sleep,
        Active = Report::RtReport::Active,
        Idle = Report::RtReport::Idle,
        Overheated = Report::RtReport::Overheated,
        PwmMode = Report::RtReport::PwmMode,
    };

    /// Fault bits of the real-time report; every one of them shuts the driver output off.
    enum Fault : unsigned char {
        OverTemperature = Report::RtReport::OverTemperature,
        OverCurrentA = Report::RtReport::OverCurrentA,
        OverCurrentB = Report::RtReport::OverCurrentB,
        PredriverA = Report::RtReport::PredriverA,
        PredriverB = Report::RtReport::PredriverB,
        LowSupplyVoltage = Report::RtReport::LowSupplyVoltage,
    };

    /// Input pins, bits of byte 6 of the real-time report (Enable is the driver's enable state).
    enum Input : unsigned char {
        BootloaderOverride = Report::RtReport::BootloaderOverride,
        Enable = Report::RtReport::Enable,
        Step = Report::RtReport::Step,
        Dir = Report::RtReport::Dir,
        Bin1 = Report::RtReport::Bin1,
        Bin2 = Report::RtReport::Bin2,
        EndSwitch = Report::RtReport::EndSwitch, ///< the switch contact is closed
    };

    /// One output report as the board decoded it.
    struct Command {
        qint64 atUs = 0;          ///< board time of its arrival
        bool scrambled = false;   ///< it arrived scrambled and was descrambled
        Firmware firmware = Firmware::Off; ///< what handled it
        QByteArray data;          ///< the 65 decoded bytes, report ID first
        unsigned char code() const { return static_cast<unsigned char>(data.at(2)); }
        unsigned char at(int position) const { return static_cast<unsigned char>(data.at(position)); }
    };

    /// The driver registers and the words the board keeps beside them.
    struct DriverValues {
        std::array<quint16, 8> registers{};
        quint8 temperatureLimit = 0;
        quint16 idleCurrentWord = 0;
        quint16 reducedCurrentWord = 0;
        quint8 i2cAddress = 0;
        quint8 mode = 1; ///< the standalone mode the board starts in: 1, 3, 5 or 6
    };

    /// The motion values of command 0xB1 that the board keeps.
    struct MotionSettings {
        qint32 maxSpeed = 0;
        qint32 maxAccel = 0;
        qint32 maxDecel = 0;
        qint32 bin1Steps = 0;
        qint32 bin2Steps = 0;
        qint32 requestedSpeed = 0;
        bool enableEndSwitch = false;
        bool ncTypeSwitch = false;
        bool autoRunInvertDirection = false; ///< kept and reported; the requested speed already carries the sign
    };

    /// The PWM outputs of the DC-motor mode, as command 0xB0 set them.
    struct PwmOutputs {
        qint32 period = 0;
        quint8 forwardA = 0, reverseA = 0, forwardB = 0, reverseB = 0;
    };

    /// What command 0x82 stores and a power-up or restart restores.
    struct StoredSettings {
        DriverValues values;
        QByteArray name;
        MotionSettings motion;
    };

    /// A board with @p serial, on @p clock (a MonotonicSimClock when null),
    /// listed under @p path. It starts plugged in, with an up-to-date
    /// application (the carried version), factory settings, 24 V supply.
    explicit SimBoard(std::shared_ptr<SimClock> clock = nullptr, const Serial &serial = DefaultSerial,
                      const std::string &path = "sim:zerode60-1");
    ~SimBoard() override;

    SimClock &clock() const { return *clk; }
    /// Brings the board up to the clock's now (the backend does this before each access).
    void sync();

    // ---- identity ---------------------------------------------------------
    const Serial &serial() const { return serialNumber; }
    /// The scrambling key derived from the serial number.
    quint32 key() const { return reportKey; }
    /// The text the program makes of the serial number ("0x0C0D0E0F-...").
    QString serialText() const;

    // ---- firmware and flash -------------------------------------------------
    Firmware firmware() const { return running; }
    const QByteArray &flash() const { return flashMemory; }
    bool applicationValid() const { return appValid; }
    /// Replaces the whole flash (e.g. SimFirmware::flashImage) and its valid mark.
    void loadFlash(const QByteArray &image, bool valid);

    // ---- decoded commands -------------------------------------------------
    const QList<Command> &commands() const { return decoded; }
    void clearCommands() { decoded.clear(); }
    /// The decoded commands with code @p code.
    QList<Command> commandsWithCode(unsigned char code) const;

    // ---- application state ------------------------------------------------
    const DriverValues &driverValues() const { return values; }
    const StoredSettings &storedSettings() const { return stored; }
    const QByteArray &name() const { return boardName; }
    const MotionSettings &motionSettings() const { return motion; }
    const PwmOutputs &pwmOutputs() const { return pwm; }
    bool streaming() const { return streamOn; }
    double position() const { return mover.position(); }
    double speed() const { return mover.speed(); }
    const SimMotion &motionModel() const { return mover; }
    /// Driver mode of the real-time report (1..6).
    int driverMode() const;
    DriverState driverState() const;
    bool driverEnabled() const { return enabled; }
    unsigned char faults() const { return faultBits; }
    double temperature() const { return dieTemperature; }
    double supplyVoltage() const { return supply; }
    unsigned char inputs() const;
    /// The coil current in force now, A (0 while the output is off).
    double coilCurrent() const;
    /// The real-time report the board would send now.
    QByteArray realTimeReport() const;
    /// The device-information reply the board would send now.
    QByteArray deviceInfoReply() const;

    // ---- environment and fault injection ------------------------------------
    /// Motor supply voltage, V (default 24). Falling below 8 V while powered latches LowSupplyVoltage.
    void setSupplyVoltage(double volts);
    void setAmbientTemperature(double celsius) { ambient = celsius; }
    /// Sets the die temperature now (it then relaxes as usual).
    void setTemperature(double celsius) { dieTemperature = celsius; }
    /// Thermal model: steady rise above ambient per A² of coil current, and its time constant.
    void setThermalModel(double risePerAmpSquared, double timeConstantSeconds);
    /// Sets or clears an input pin. A rising BIN1/BIN2 edge is a button press;
    /// a rising STEP edge is one external step in the default mode; Enable
    /// enables or disables the driver as command 0xA1 does.
    void setInput(Input pin, bool on);
    /// Latches fault bits (Fault); command 0x86 clears them.
    void injectFault(unsigned char faultBits);
    /// Gives the board the custom name @p name, stored as command 0x82 stores it.
    void rename(const QByteArray &name);

    // ---- link timing and link fault injection ----------------------------------
    // The knobs of the board's USB pipe, described in SimUsbPipe.
    void setStreamPeriodMs(int ms) { usb.setStreamPeriodMs(ms); }
    void setReplyLatencyUs(qint64 us) { usb.setReplyLatencyUs(us); }
    void setTransferTimeUs(qint64 us) { usb.setTransferTimeUs(us); }
    void setRestartTimeMs(int ms) { usb.setRestartTimeMs(ms); }
    void dropReplies(unsigned char command, int count = -1) { usb.dropReplies(command, count); }
    void stopDroppingReplies() { usb.stopDroppingReplies(); }
    void answerSignatureAs(int requested, int reported) { usb.answerSignatureAs(requested, reported); }
    void clearSignatureAnswers() { usb.clearSignatureAnswers(); }
    void corruptProgrammedBlock(int sector, int subsector, int times = 1)
    {
        usb.corruptProgrammedBlock(sector, subsector, times);
    }
    void unplugAfterCommands(unsigned char command, int count, int replugAfterMs = -1)
    {
        usb.unplugAfterCommands(command, count, replugAfterMs);
    }
    /// Power is cut @p inMs from now; with @p replugAfterMs >= 0 it comes back that much later.
    void scheduleUnplug(int inMs, int replugAfterMs = -1);

protected:
    void onOutputReport(const QByteArray &report) override;
    void service() override;
    void onPlugged() override;
    void onUnplugged() override;

private:
    static SimUsbIdentity usbIdentity(const Serial &serial, const std::string &path);
    static StoredSettings factorySettings();

    void advanceTo(qint64 t);
    void tick(qint64 t);
    void start(Firmware which, qint64 t);
    void powerUp(qint64 t);
    void powerOff(qint64 t);
    void cutPower(qint64 t);
    void leaveBus(qint64 t, Firmware comeBackAs);
    void applyOffTime(qint64 from, qint64 to);

    void handleApplication(const Command &c, qint64 t);
    void handleBootLoader(const Command &c, qint64 t);
    void restart(qint64 t);

    // Application firmware.
    void setDriverValues(const Command &c);
    void setTrajectory(const Command &c);
    void setStepSpeed(const Command &c);
    void setPwm(const Command &c);
    void setName(const Command &c);
    void enterMode(int newMode);
    void buttonPress(int button);
    void setEnabled(bool on);
    void clearFaults();
    void restoreSettings();
    void applyStandaloneMode(quint8 mode);
    QByteArray driverValuesReply() const;
    QByteArray otherSettingsReply() const;
    QByteArray nameReply() const;
    bool dcMotorMode() const;
    bool outputOn() const;
    bool endSwitchActive() const;
    bool idle() const;
    void applyLimits();
    double currentFromWord(quint16 word) const;

    // Boot loader.
    void eraseSector(int sector);
    void programBlock(const Command &c);
    QByteArray signatureReply(int sector) const;

    std::shared_ptr<SimClock> clk;
    Serial serialNumber;
    quint32 reportKey;

    // Time.
    qint64 now = 0;         ///< time the board has been brought up to
    qint64 nextTick = 0;
    qint64 returnAt = -1;   ///< end of a restart's absence from the USB
    Firmware returnAs = Firmware::Off;
    qint64 offSince = 0;
    bool selfPlugging = false; ///< the board itself leaves or rejoins the USB

    // Link.
    SimUsbPipe usb;
    QList<Command> decoded;

    // Flash and persistent settings.
    QByteArray flashMemory;
    bool appValid = true;
    StoredSettings stored;

    // Application state (reset at every start).
    Firmware running = Firmware::Off;
    DriverValues values;
    QByteArray boardName;
    MotionSettings motion;
    PwmOutputs pwm;
    int mode = 1;           ///< driver mode 1, 2, 4, 5 or 6 (3 follows from the registers)
    bool speedRunRequested = true;
    double generatorSpeed = 0;
    bool streamOn = false;
    qint64 nextStreamAt = 0;
    bool enabled = true;
    unsigned char faultBits = 0;
    bool overheated = false;
    bool wasEndSwitchActive = false;
    qint64 lastMotionAt = 0;
    SimMotion mover;

    // Environment.
    double supply = 24.0;
    double ambient = 25.0;
    double dieTemperature = 25.0;
    double risePerA2 = 5.0;
    double thermalTau = 20.0;
    unsigned char pins = EndSwitch; ///< a normally-closed end switch, not pressed
};
