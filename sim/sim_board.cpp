// The simulated board: identity, time keeping, power and restart, the link
// pipeline and the dispatch of decoded commands to the running firmware.
#include "sim_board.h"

#include "board_descrambler.h"
#include "carried_firmware.h"
#include "firmware_header.h"
#include "report_layout.h"
#include "sim_firmware.h"
#include "usb_ids.h"

#include <algorithm>
#include <cmath>
#include <limits>

const SimBoard::Serial SimBoard::DefaultSerial = {0x5A, 0x36, 0x30, 0x01, 0x12, 0x34, 0x56, 0x78,
                                                  0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x1E, 0x2D, 0x3C};

namespace {
// With TicksPerSecond at 1000 this is 1000 µs; advanceTo moves nextTick on by this after each
// tick, so ticks stay on a fixed grid from the start time.
constexpr qint64 TickUs = 1'000'000 / SimBoard::TicksPerSecond;
constexpr int MaxRecordedCommands = 100'000; // oldest forgotten beyond this
} // namespace

SimUsbIdentity SimBoard::usbIdentity(const Serial &serial, const std::string &path)
{
    // Gives 32 uppercase hex digits in stored byte order, two per byte; a byte 0x0A adds "0A".
    QString text;
    for (unsigned char b : serial)
        text += QString::asprintf("%02X", b);
    return {path, ZerodeUsb::VendorId, ZerodeUsb::ProductId, text, QString::fromLatin1(ZerodeUsb::Manufacturer),
            QStringLiteral("Zerode60")};
}

// These are the settings a new board holds in stored until command 0x82 or rename() replaces them.
SimBoard::StoredSettings SimBoard::factorySettings()
{
    // The register values of the program's "Default configuration".
    StoredSettings s;
    s.values.registers = {0x619, 0x787, 0x01D, 0x031, 0x500, 0xF00, 0x5AF, 0x000};
    s.values.temperatureLimit = 85;
    s.values.idleCurrentWord = 0x37A;
    s.values.reducedCurrentWord = 0x33D;
    s.values.i2cAddress = 1;
    s.values.mode = 1;
    s.name = QByteArrayLiteral("Zerode60");
    s.motion.maxSpeed = 10000;
    s.motion.maxAccel = 2000;
    s.motion.maxDecel = 2000;
    s.motion.bin1Steps = -1000;
    s.motion.bin2Steps = 1000;
    s.motion.enableEndSwitch = true;
    s.motion.ncTypeSwitch = true;
    return s;
}

SimBoard::SimBoard(std::shared_ptr<SimClock> clock, const Serial &serial, const std::string &path)
    : SimHidDevice(usbIdentity(serial, path)),
      clk(clock ? std::move(clock) : std::make_shared<MonotonicSimClock>()),
      serialNumber(serial),
      reportKey(BoardDescrambler::keyFromSerial(serial.data())),
      flashMemory(SimFirmware::flashImage(CarriedFirmware::version().high, CarriedFirmware::version().low)),
      stored(factorySettings())
{
    // Setting offSince equal to now makes powerUp's applyOffTime see no off time, so the die keeps
    // its initial temperature.
    now = offSince = clk->nowUs();
    powerUp(now);
}

SimBoard::~SimBoard() = default;

QString SimBoard::serialText() const
{
    QString text;
    // Prints the four 4-byte words from the last to the first, each in stored byte order; bytes
    // 12..15 = 0A 0B 0C 0D make the first group "0x0A0B0C0D".
    for (int word = 3; word >= 0; --word) {
        const unsigned char *w = serialNumber.data() + 4 * word;
        text += QString::asprintf("0x%02X%02X%02X%02X", w[0], w[1], w[2], w[3]);
        if (word > 0)
            text += QLatin1Char('-');
    }
    return text;
}

void SimBoard::loadFlash(const QByteArray &image, bool valid)
{
    // The flash is always exactly FlashMap::Size bytes: a longer image is cut, and a 100-byte
    // image gets Size - 100 erased bytes appended.
    flashMemory = image.left(FlashMap::Size);
    if (flashMemory.size() < FlashMap::Size)
        flashMemory.append(QByteArray(FlashMap::Size - flashMemory.size(), static_cast<char>(FlashMap::ErasedByte)));
    appValid = valid;
}

QList<SimBoard::Command> SimBoard::commandsWithCode(unsigned char code) const
{
    QList<Command> list;
    // Only the commands still held are searched, at most MaxRecordedCommands of them, and they
    // stay in arrival order.
    for (const Command &c : decoded)
        if (c.code() == code)
            list.append(c);
    return list;
}

// ---- time -------------------------------------------------------------------

void SimBoard::sync()
{
    service();
}

void SimBoard::service()
{
    advanceTo(clk->nowUs());
}

void SimBoard::advanceTo(qint64 t)
{
    // Board time never runs backward; a t earlier than now only delivers what is already due.
    t = std::max(t, now);
    for (;;) {
        // The earliest of: the next tick, the end of a restart, a scheduled power cut or return.
        constexpr qint64 Never = std::numeric_limits<qint64>::max();
        const qint64 tickAt = running != Firmware::Off ? nextTick : Never;
        const qint64 back = returnAt >= 0 ? returnAt : Never;
        const qint64 cut = usb.cutAt() >= 0 ? usb.cutAt() : Never;
        const qint64 power = usb.replugAt() >= 0 ? usb.replugAt() : Never;
        const qint64 next = std::min({tickAt, back, cut, power});
        // Events due exactly at t are still handled; each pass handles one event and then
        // recomputes them all, so ties go return, cut, power back, tick.
        if (next > t)
            break;
        // End of a restart: the board cools over the absence, starts the firmware chosen by
        // leaveBus and rejoins; selfPlugging stops onPlugged from powering it up a second time.
        if (next == back) {
            returnAt = -1;
            applyOffTime(offSince, next);
            start(returnAs, next);
            selfPlugging = true;
            plug();
            selfPlugging = false;
        } else if (next == cut) {
            usb.powerCut(next);
            cutPower(next);
        } else if (next == power) {
            usb.powerBack();
            selfPlugging = true;
            plug();
            selfPlugging = false;
            powerUp(next);
        } else {
            tick(next);
            nextTick += TickUs;
        }
    }
    now = t;
    usb.deliver(t, *this);
}

void SimBoard::applyOffTime(qint64 from, qint64 to)
{
    // Exponential relaxation toward ambient: die 85, ambient 25, tau 20 s and 20 s off give 25 +
    // 60·e⁻¹ ≈ 47.1.
    if (to > from)
        dieTemperature = ambient + (dieTemperature - ambient) * std::exp(-double(to - from) / 1e6 / thermalTau);
}

// ---- power, start and restart ---------------------------------------------------

void SimBoard::powerUp(qint64 t)
{
    returnAt = -1;
    applyOffTime(offSince, t);
    now = std::max(now, t);
    // The boot loader runs when the application is not marked valid or the override pin is held.
    const bool toApplication = appValid && !(pins & BootloaderOverride);
    start(toApplication ? Firmware::Application : Firmware::BootLoader, now);
}

void SimBoard::powerOff(qint64 t)
{
    running = Firmware::Off;
    streamOn = false;
    usb.reset(t);
    // Clearing returnAt means a power loss during a restart's absence keeps the board off.
    returnAt = -1;
    offSince = std::max(now, t);
    now = offSince;
}

void SimBoard::cutPower(qint64 t)
{
    // The flag makes onUnplugged skip its own powerOff, so the board goes off at t and not at the
    // clock's now.
    selfPlugging = true;
    unplug();
    selfPlugging = false;
    powerOff(t);
}

void SimBoard::onPlugged()
{
    // Only a plug from outside powers the board up, and only while it is off; powerUp also cancels
    // a pending return.
    if (!selfPlugging && running == Firmware::Off)
        powerUp(std::max(now, clk->nowUs()));
}

void SimBoard::onUnplugged()
{
    if (!selfPlugging)
        powerOff(clk->nowUs());
}

void SimBoard::start(Firmware which, qint64 t)
{
    running = which;
    nextTick = t;
    usb.reset(t);
    // The settings are restored before the state below is reset, and the standalone mode is
    // applied last, only in the application.
    restoreSettings();
    streamOn = false;
    enabled = true;
    faultBits = 0;
    overheated = false;
    pwm = {};
    mover = SimMotion();
    applyLimits();
    generatorSpeed = 0;
    speedRunRequested = true;
    mode = Report::DriverModeCode::Default;
    lastMotionAt = t;
    wasEndSwitchActive = endSwitchActive();
    if (which == Firmware::Application)
        applyStandaloneMode(values.mode);
}

void SimBoard::leaveBus(qint64 t, Firmware comeBackAs)
{
    selfPlugging = true;
    unplug();
    selfPlugging = false;
    powerOff(t);
    returnAs = comeBackAs;
    // The board stays off the bus for the pipe's restart time; advanceTo then starts returnAs.
    returnAt = t + usb.restartTimeUs();
}

void SimBoard::restart(qint64 t)
{
    // From the application the board always comes back in its boot loader;
    // from the boot loader only a valid application is started.
    const bool toApplication = running == Firmware::BootLoader && appValid && !(pins & BootloaderOverride);
    leaveBus(t, toApplication ? Firmware::Application : Firmware::BootLoader);
}

void SimBoard::scheduleUnplug(int inMs, int replugAfterMs)
{
    // Syncing first makes @p inMs count from the board's current time.
    sync();
    usb.scheduleUnplug(now, inMs, replugAfterMs);
}

// ---- link -------------------------------------------------------------------------

void SimBoard::onOutputReport(const QByteArray &report)
{
    // The write holds the host until the report has crossed the link.
    const qint64 arrival = std::max(now, clk->nowUs()) + usb.transferTimeUs();
    // The host's write returns only after the clock reaches arrival, and the board is brought up
    // to that time first.
    clk->waitUntilUs(arrival);
    advanceTo(arrival);
    // A report that arrives while the board is off is dropped and not recorded.
    if (running == Firmware::Off)
        return;

    Command c;
    c.atUs = arrival;
    c.firmware = running;
    c.data = report.left(Report::OutSize);
    if (c.data.size() < Report::OutSize)
        c.data.append(QByteArray(Report::OutSize - c.data.size(), '\0'));
    // The report is descrambled in place with the serial-derived key; scrambled tells whether it
    // arrived scrambled.
    c.scrambled = BoardDescrambler::descramble(reinterpret_cast<unsigned char *>(c.data.data()), reportKey);
    // Dropping the oldest entry keeps the record bounded.
    if (decoded.size() >= MaxRecordedCommands)
        decoded.removeFirst();
    decoded.append(c);

    if (running == Firmware::Application)
        handleApplication(c, arrival);
    else
        handleBootLoader(c, arrival);
    // The cut comes after handling, so the command that triggers it is still recorded and acted
    // on.
    if (usb.cutsPowerAfter(c.code(), arrival))
        cutPower(arrival);
}
