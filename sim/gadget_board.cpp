/*
 * Bridges a simulated board to a real USB gadget. Each step waits on the gadget's endpoint and
 * forwards what the host writes to the board over the simulated bus. It then queues the board's
 * replies and samples and writes them back to the host. follow binds the gadget when the board
 * becomes plugged and unbinds it when it is unplugged, opening or closing a bus handle with it.
 * Every command the board handles becomes a timestamped line in the record stream.
 */
#include "gadget_board.h"

#include "byte_order.h"
#include "firmware_header.h"
#include "report_layout.h"

#include <QStringList>
#include <QTextStream>
#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

using Firmware = SimBoard::Firmware;

QString firmwareName(Firmware firmware)
{
    switch (firmware) {
    case Firmware::Application:
        return QStringLiteral("application");
    case Firmware::BootLoader:
        return QStringLiteral("boot loader");
    case Firmware::Off:
        break;
    }
    return QStringLiteral("off");
}

AppHeader::Version applicationVersion(const SimBoard &board)
{
    // Reads the version from the board's flash image, so it gives the application's version even
    // while the boot loader runs.
    return AppHeader::read(reinterpret_cast<const unsigned char *>(board.flash().constData()));
}

/// The running firmware's version, which the board also gives as its release number.
quint16 release(const SimBoard &board)
{
    // The boot loader reports its fixed constants; otherwise the application version is packed
    // high byte first, so high 0x01 and low 0x09 give 0x0109.
    if (board.firmware() == Firmware::BootLoader)
        return quint16((SimBoard::BootLoaderVersionHigh << 8) | SimBoard::BootLoaderVersionLow);
    const AppHeader::Version v = applicationVersion(board);
    return quint16((v.high << 8) | v.low);
}

/// A version as the board's record shows it, "0x0109".
QString versionText(int high, int low)
{
    return QString::asprintf("0x%02X%02X", unsigned(high), unsigned(low));
}

/// "application 0x0109", "boot loader 0x0103, application 0x0108 not marked valid".
QString firmwareText(const SimBoard &board)
{
    const AppHeader::Version app = applicationVersion(board);
    const QString appVersion = versionText(app.high, app.low);
    if (board.firmware() == Firmware::Application)
        return QStringLiteral("application ") + appVersion;
    return QStringLiteral("boot loader %1, application %2 %3")
        .arg(versionText(SimBoard::BootLoaderVersionHigh, SimBoard::BootLoaderVersionLow), appVersion,
             board.applicationValid() ? QStringLiteral("marked valid") : QStringLiteral("not marked valid"));
}

QString hex(unsigned value, int digits)
{
    return QString::asprintf("0x%0*X", digits, value);
}

qint32 le32At(const SimBoard::Command &c, int position)
{
    // The value Bytes::le32 gives is cast to qint32, so a set top bit reads as negative.
    return static_cast<qint32>(Bytes::le32(reinterpret_cast<const unsigned char *>(c.data.constData()) + position));
}

/// What command @p code asks for.
QString commandName(unsigned char code)
{
    namespace Cmd = Report::Cmd;
    switch (code) {
    case Cmd::DeviceInfo: return QStringLiteral("device information");
    case Cmd::Restart: return QStringLiteral("restart");
    case Cmd::EraseSector: return QStringLiteral("erase");
    case Cmd::WriteFlashBlock: return QStringLiteral("program");
    case Cmd::WriteSignature: return QStringLiteral("mark the application valid");
    case Cmd::ReadSectorSignature: return QStringLiteral("read the signature");
    case Cmd::WriteDriverValues: return QStringLiteral("write driver values");
    case Cmd::ReadDriverValues: return QStringLiteral("read driver values");
    case Cmd::SaveDriverValues: return QStringLiteral("save driver values");
    case Cmd::ResetFaults: return QStringLiteral("reset faults");
    case Cmd::ReadOtherSettings: return QStringLiteral("read other settings");
    case Cmd::SetStepSpeed: return QStringLiteral("step generator");
    case Cmd::EnableRTStream: return QStringLiteral("start the real-time stream");
    case Cmd::EnableDriver: return QStringLiteral("enable driver");
    case Cmd::WritePWM: return QStringLiteral("PWM outputs");
    case Cmd::WriteTrajectory: return QStringLiteral("trajectory");
    case Cmd::StopTrajectory: return QStringLiteral("stop");
    case Cmd::SetHome: return QStringLiteral("set home");
    case Cmd::TestBINxButton: return QStringLiteral("BINx button");
    case Cmd::SetDriverName: return QStringLiteral("set name");
    case Cmd::ReadDriverName: return QStringLiteral("read name");
    default: return QStringLiteral("unknown command");
    }
}

/// The values command @p c carried, as the board took them (it has just
/// handled @p c and nothing else); empty for commands that carry none.
QString commandValues(const SimBoard::Command &c, const SimBoard &board)
{
    namespace Cmd = Report::Cmd;
    // Most values are read back from the board's state after it handled the command, so they show
    // what it stored. The step period and direction, the final position, the flash positions and
    // the button index come straight from the report.
    switch (c.code()) {
    case Cmd::EraseSector:
    case Cmd::ReadSectorSignature:
        return QStringLiteral("sector %1").arg(c.at(Report::FlashCmd::Sector));
    case Cmd::WriteFlashBlock:
        return QStringLiteral("sector %1 block %2").arg(c.at(Report::FlashCmd::Sector)).arg(c.at(Report::FlashCmd::Subsector));
    case Cmd::WriteDriverValues: {
        const SimBoard::DriverValues &v = board.driverValues();
        QStringList registers;
        for (quint16 r : v.registers)
            registers << hex(r, 3);
        return QStringLiteral("registers %1, temperature limit %2, idle current %3, reduced current %4, "
                              "I2C address %5, mode %6")
            .arg(registers.join(QLatin1Char(' ')))
            .arg(v.temperatureLimit)
            .arg(hex(v.idleCurrentWord, 3), hex(v.reducedCurrentWord, 3))
            .arg(v.i2cAddress)
            .arg(v.mode);
    }
    case Cmd::SaveDriverValues:
        return QStringLiteral("name \"%1\"").arg(QString::fromUtf8(board.storedSettings().name));
    case Cmd::SetStepSpeed:
        return QStringLiteral("period %1, direction %2")
            .arg(static_cast<quint32>(le32At(c, Report::StepSpeedCmd::Period)))
            .arg(c.at(Report::StepSpeedCmd::Direction));
    case Cmd::EnableDriver:
        return board.driverEnabled() ? QStringLiteral("enabled") : QStringLiteral("asleep");
    case Cmd::WritePWM: {
        const SimBoard::PwmOutputs &p = board.pwmOutputs();
        return QStringLiteral("period %1, duties %2 %3 %4 %5")
            .arg(p.period).arg(p.forwardA).arg(p.reverseA).arg(p.forwardB).arg(p.reverseB);
    }
    case Cmd::WriteTrajectory: {
        const SimBoard::MotionSettings &m = board.motionSettings();
        return QStringLiteral("to %1, speed %2, acceleration %3, deceleration %4, BIN1 %5, BIN2 %6, requested speed %7")
            .arg(le32At(c, Report::TrajectoryCmd::FinalPosition))
            .arg(m.maxSpeed).arg(m.maxAccel).arg(m.maxDecel).arg(m.bin1Steps).arg(m.bin2Steps)
            .arg(m.requestedSpeed);
    }
    case Cmd::TestBINxButton:
        return QString::number(c.at(Report::BinxTestCmd::Button));
    case Cmd::SetDriverName:
        return QStringLiteral("\"%1\"").arg(QString::fromUtf8(board.name()));
    default:
        return QString();
    }
}

/// One record line for @p c: the firmware that took it, its code and name,
/// its values; "ignored" when the running firmware does not know it.
QString describe(const SimBoard::Command &c, const SimBoard &board)
{
    namespace Cmd = Report::Cmd;
    // Codes 0x01 and 0x02 count for either firmware, other codes up to 0x06 only for the boot
    // loader, and the rest for any firmware but the boot loader. For example, 0x80 taken by the
    // boot loader compares false with true and is recorded as ignored.
    const bool either = c.code() == Cmd::DeviceInfo || c.code() == Cmd::Restart;
    const bool bootLoaderOnly = !either && c.code() <= Cmd::ReadSectorSignature;
    const bool understood = either || bootLoaderOnly == (c.firmware == Firmware::BootLoader);
    const QString values = understood ? commandValues(c, board) : QStringLiteral("ignored");
    // A line reads like "application: 0x90 step generator: period 1000, direction 1", with "
    // (plain)" appended for an unscrambled report.
    return QStringLiteral("%1: %2 %3%4%5")
        .arg(firmwareName(c.firmware), hex(c.code(), 2), commandName(c.code()),
             values.isEmpty() ? QString() : QStringLiteral(": ") + values,
             c.scrambled ? QString() : QStringLiteral(" (plain)"));
}

} // namespace

GadgetBoard::GadgetBoard(std::shared_ptr<SimBoard> board, GadgetPort &gadgetPort, QTextStream &record)
    : sim(std::move(board)), port(gadgetPort), out(record)
{
    // The real link now carries the reports and takes their time.
    sim->setTransferTimeUs(0);
    sim->setReplyLatencyUs(0);
    // The board joins the simulated bus so that follow can open a handle on it by its identity
    // path.
    bus.addDevice(sim);
}

GadgetBoard::~GadgetBoard()
{
    // Only a handle that follow opened is closed, and the gadget is unbound only while it is on
    // the bus.
    if (handle)
        bus.close(handle);
    if (onBus)
        port.detach();
}

void GadgetBoard::unplug()
{
    // follow runs at once so that the gadget leaves or joins the bus now rather than on the next
    // step.
    sim->unplug();
    follow();
}

void GadgetBoard::plug()
{
    sim->plug();
    follow();
}

bool GadgetBoard::step(int timeoutMs)
{
    // A false return means the gadget could not be bound; it stays that way.
    if (!follow())
        return false;
    // Off the bus, or before the kernel has made the node, there is nothing to wait on. poll with
    // no descriptors just sleeps for timeoutMs, and then follow picks up any plug change made
    // meanwhile.
    const int fd = onBus ? port.endpoint() : -1;
    if (fd < 0) {
        ::poll(nullptr, 0, timeoutMs);
        return follow();
    }
    // Write readiness is asked for only while reports wait, so a queued report wakes the wait as
    // soon as the host can take it.
    pollfd wait{fd, static_cast<short>(POLLIN | (outgoing.empty() ? 0 : POLLOUT)), 0};
    if (::poll(&wait, 1, timeoutMs) > 0 && (wait.revents & POLLIN))
        receive(fd);
    if (!follow())
        return false;
    // onBus is checked again because follow may just have taken the board off the bus; replies to
    // the commands just received are queued and written in the same step.
    if (onBus) {
        collect();
        send(fd);
    }
    return true;
}

bool GadgetBoard::follow()
{
    sim->sync();
    // Nothing is done when the gadget already matches the plug state. Once a bind has failed,
    // every later call returns false without retrying.
    if (failed || sim->isPlugged() == onBus)
        return !failed;
    const qint64 now = sim->clock().nowUs();
    if (!sim->isPlugged()) {
        // The queued reports are dropped with the handle, so nothing from before an unplug reaches
        // the host after the next plug.
        bus.close(handle);
        handle = nullptr;
        outgoing.clear();
        port.detach();
        onBus = false;
        note(now, QStringLiteral("off the bus"));
        return true;
    }
    // The handle is opened before binding, so host writes that arrive right after the bind reach
    // the board; the gadget's release number is the running firmware's version.
    handle = bus.openPath(sim->identity().path);
    bus.setNonblocking(handle, 1);
    onBus = port.attach(release(*sim));
    failed = !onBus;
    note(now, onBus ? QStringLiteral("on the bus: ") + firmwareText(*sim) : QStringLiteral("could not join the bus"));
    return !failed;
}

void GadgetBoard::receive(int fd)
{
    // The endpoint gives the 64 bytes after the report ID; the board takes the whole report.
    std::array<unsigned char, Report::OutSize> report{};
    for (;;) {
        // Byte 0 is never written and stays 0 as the report ID. The loop reads until the
        // nonblocking endpoint runs dry, so one wake drains every waiting report.
        const ssize_t n = ::read(fd, report.data() + 1, report.size() - 1);
        if (n <= 0)
            return; // nothing more waits (EAGAIN), or the host has gone
        // After a restart the handle is dead: what follows never reaches the board.
        bus.write(handle, report.data(), static_cast<std::size_t>(n) + 1);
        // Commands are recorded after each report, so the record keeps the order in which they
        // arrived.
        recordCommands();
    }
}

void GadgetBoard::collect()
{
    std::array<unsigned char, Report::InSize> report{};
    int n = 0;
    // Reading stops when there is no handle or the board has nothing more; each queued report
    // keeps the length that was read.
    while (handle && (n = bus.read(handle, report.data(), report.size())) > 0) {
        // A sample finding the endpoint busy is skipped, as the board's own
        // stream skips one when its link is full; replies always wait their turn.
        const bool sample = report[Report::In::ResponseCode] == Report::Resp::RTData;
        if (sample && !outgoing.empty())
            continue;
        outgoing.emplace_back(reinterpret_cast<const char *>(report.data()), n);
    }
}

void GadgetBoard::send(int fd)
{
    while (!outgoing.empty()) {
        const QByteArray &report = outgoing.front();
        // The queue is written in order and stops at the first EAGAIN, which leaves that report at
        // the front for the next step.
        if (::write(fd, report.constData(), static_cast<std::size_t>(report.size())) < 0 && errno == EAGAIN)
            return; // the host has not fetched the previous report yet
        // Written, or refused because no host is listening (not configured): gone either way.
        outgoing.pop_front();
    }
}

void GadgetBoard::recordCommands()
{
    // Each command appears once, because the list is cleared after its lines are written.
    for (const SimBoard::Command &c : sim->commands())
        note(c.atUs, describe(c, *sim));
    sim->clearCommands();
}

void GadgetBoard::note(qint64 atUs, const QString &text)
{
    // Microseconds become milliseconds with one decimal in a 9-wide field, so 1234567 us gives "
    // 1234.6 ". The flush makes each line visible at once.
    out << QString::asprintf("%9.1f ", double(atUs) / 1000.0) << text << '\n';
    out.flush();
}
