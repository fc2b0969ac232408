// The simulated board's command decoder: arbitrary output reports, scrambled
// with the board's key or sent as they are, to a board running its
// application or its boot loader. Every test trusts the simulator, so it must
// not crash, hang or grow without bound whatever it is sent.
//
// Input: byte 0, bit 0 set = the board starts in its boot loader. Then records
// of one control byte and a 65-byte output report (report ID first):
// control bit 7 = scramble with the board's key (the random byte being the
// control byte), bit 6 = the host does not read the replies, bits 0-5 =
// milliseconds the board runs after the write.

#include "fuzz_support.h"

#include "report_codec.h"
#include "report_layout.h"
#include "sim_firmware.h"
#include "sim_host.h"

#include <QByteArray>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t RecordSize = 1 + Report::OutSize;
constexpr int SettleMs = 200; // after the last record, so moves and restarts play out

/// The simulated board's test host, with the invariants every input must keep.
struct Host : SimHost {
    void check() const
    {
        FUZZ_REQUIRE(board->queuedInputReports() <= SimHidDevice::DefaultQueueCapacity);
        FUZZ_REQUIRE(board->flash().size() == 32768);
        FUZZ_REQUIRE(std::isfinite(board->position()) && std::isfinite(board->speed()));
        FUZZ_REQUIRE(std::isfinite(board->temperature()));
        FUZZ_REQUIRE(board->faults() <= Report::RtReport::FaultMask);
        FUZZ_REQUIRE(board->driverMode() >= 1 && board->driverMode() <= 6);
        FUZZ_REQUIRE(board->realTimeReport().size() == Report::InSize);
        FUZZ_REQUIRE(board->deviceInfoReply().size() == Report::InSize);
    }
};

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
    Host host;
    if (data[0] & 0x01) {
        // No valid application: the board comes up in its boot loader.
        host.board->loadFlash(host.board->flash(), false);
        host.board->unplug();
        host.board->plug();
    }
    host.open();
    FUZZ_REQUIRE(host.board->firmware()
                 == ((data[0] & 0x01) ? SimBoard::Firmware::BootLoader : SimBoard::Firmware::Application));

    for (std::size_t at = 1; at + RecordSize <= size; at += RecordSize) {
        const std::uint8_t control = data[at];
        std::array<unsigned char, Report::OutSize> out;
        std::memcpy(out.data(), data + at + 1, out.size());
        if (control & 0x80)
            scrambleOutReport(out.data(), host.board->key(), control);
        if (!host.handle)
            host.open();
        if (host.handle && host.backend.write(host.handle, out.data(), out.size()) < 0)
            host.open();
        host.run(control & 0x3F, !(control & 0x40));
        host.check();
    }
    host.run(SettleMs, true);
    host.check();
    return 0;
}
