// The receive dispatch: any sequence of 64-byte input reports reaching a
// connected link through the HID seam, in each state the link can be in.
//
// Input: byte 0 selects the link state (modulo the table below); the rest is
// cut into 64-byte input reports, a shorter tail being delivered as a short
// report.

#include "fuzz_support.h"

#include "report_layout.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "usb_ids.h"
#include "zerodedrv.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

/// A board that answers the link's first device-information request with
/// either a well-formed reply or the fuzz reports, and otherwise only queues
/// what it is told to.
class ScriptedBoard : public SimHidDevice
{
public:
    explicit ScriptedBoard(const SimUsbIdentity &identity)
        : SimHidDevice(identity, 4096)
    {
    }

    /// Mode byte of the well-formed reply (0xB0: boot loader).
    unsigned char modeByte = 0xA0;
    /// The fuzz reports; served as the answer to the first 0x01 when set.
    std::vector<QByteArray> answerToInfo;

    void queueAll(const std::vector<QByteArray> &reports)
    {
        for (const QByteArray &r : reports)
            queueInputReport(r);
    }

protected:
    void onOutputReport(const QByteArray &report) override
    {
        // Only the first request goes out plain (no key yet); later ones are
        // not answered.
        if (answered || static_cast<unsigned char>(report.at(Report::Out::Command)) != Report::Cmd::DeviceInfo)
            return;
        answered = true;
        if (!answerToInfo.empty()) {
            queueAll(answerToInfo);
            return;
        }
        QByteArray reply(Report::InSize, '\0');
        reply[Report::In::ResponseCode] = static_cast<char>(Report::Resp::DeviceInfo);
        reply[Report::InfoReply::Mode] = static_cast<char>(modeByte);
        reply[Report::InfoReply::APVersionHigh] = 0x01;
        reply[Report::InfoReply::APVersionLow] = 0x09;
        for (int i = 0; i < Report::InfoReply::SerialLength; ++i)
            reply[Report::InfoReply::Serial + i] = static_cast<char>(0x11 * (i + 1));
        queueInputReport(reply);
    }

private:
    bool answered = false;
};

struct Session {
    std::shared_ptr<ManualSimClock> clock = std::make_shared<ManualSimClock>();
    ManualLinkClock linkClock{clock, 5000}; // coarse: waits cost few polls
    SimHidBackend backend;
    std::shared_ptr<ScriptedBoard> board = std::make_shared<ScriptedBoard>(
        SimUsbIdentity{"fuzz:board", ZerodeUsb::VendorId, ZerodeUsb::ProductId, QStringLiteral("FUZZ"),
                       QString::fromLatin1(ZerodeUsb::Manufacturer), QStringLiteral("Zerode60")});
    ZerodeDRV link{&backend};

    Session()
    {
        link.Clock = &linkClock;
        backend.addDevice(board);
    }
    ~Session()
    {
        if (link.Connected)
            link.DisconnectDevice(); // the link leaves its board open when it goes
    }

    /// Receive ticks until the board has nothing more waiting (or the link closed it).
    void drain()
    {
        for (int guard = board->queuedInputReports() + 1; guard > 0 && link.Connected; --guard)
            link.USBRXTimerHandler();
    }
};

/// One state of the link and how the fuzz reports reach it there.
struct LinkState {
    const char *name;
    void (*run)(Session &, const std::vector<QByteArray> &);
};

void connectedAs(Session &s, unsigned char modeByte, const std::vector<QByteArray> &reports)
{
    s.board->modeByte = modeByte;
    s.link.USBEnumTimerHandler();
    FUZZ_REQUIRE(s.link.Connected);
    FUZZ_REQUIRE(s.link.BootloaderMode == (modeByte == Report::InfoReply::BootloaderMode));
    s.board->queueAll(reports);
    s.drain();
}

const LinkState States[] = {
    {"application, streaming",
     [](Session &s, const std::vector<QByteArray> &r) { connectedAs(s, 0xA0, r); }},
    {"boot loader",
     [](Session &s, const std::vector<QByteArray> &r) {
         connectedAs(s, Report::InfoReply::BootloaderMode, r);
     }},
    {"waiting for device information",
     [](Session &s, const std::vector<QByteArray> &r) {
         s.board->answerToInfo = r;
         s.link.USBEnumTimerHandler(); // identifies the board from the fuzz reports
         s.drain();
     }},
};
constexpr std::size_t StateCount = sizeof States / sizeof States[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const LinkState &state = States[data[0] % StateCount];
    std::vector<QByteArray> reports;
    for (std::size_t at = 1; at < size; at += Report::InSize) {
        const std::size_t length = std::min<std::size_t>(Report::InSize, size - at);
        reports.emplace_back(reinterpret_cast<const char *>(data + at), static_cast<int>(length));
    }

    Session session;
    state.run(session, reports);

    // Whatever arrived: the record stays within what its fields can mean.
    const ZerodeDRV &l = session.link;
    FUZZ_REQUIRE(l.TransferBusy == 0);
    FUZZ_REQUIRE(l.FaultFlags >= 0 && l.FaultFlags <= Report::RtReport::FaultMask);
    FUZZ_REQUIRE(l.DrvSettings.DriverName.size() <= Report::NameReply::Last - Report::NameReply::First + 1);
    FUZZ_REQUIRE(l.SupplyVoltage >= 0.0 && l.MotorCurrent >= 0.0);
    FUZZ_REQUIRE(session.board->queuedInputReports() == 0 || !l.Connected);
    return 0;
}
