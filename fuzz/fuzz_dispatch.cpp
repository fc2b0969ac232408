// The receive dispatch: any sequence of 64-byte input reports reaching a
// connected link through the HID seam, in each state the link can be in.
//
// Input: byte 0 selects the link state (modulo the table below) and, divided
// by the table's size, a variant of it; the rest is cut into 64-byte input
// reports, a shorter tail being delivered as a short report.

#include "fuzz_link.h"

#include "byte_order.h"
#include "carried_firmware.h"
#include "firmware_header.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using FuzzLink::Session;

/// One state of the link and how the fuzz reports reach it there.
struct LinkState {
    const char *name;
    void (*run)(Session &, const std::vector<QByteArray> &, int variant);
};

void connectedAs(Session &s, unsigned char modeByte, const std::vector<QByteArray> &reports)
{
    s.board->modeByte = modeByte;
    s.link.USBEnumTimerHandler();
    FUZZ_REQUIRE(s.link.Connected);
    FUZZ_REQUIRE(s.link.Info.BootloaderMode == (modeByte == Report::InfoReply::BootloaderMode));
    s.board->queueAll(reports);
    s.drain();
}

/// Whether each sector's first reply naming it, among the reports served to
/// that sector's request, carries the sector's signature in the carried image.
bool everySectorAnswersRight(const std::vector<QByteArray> &reports, std::size_t perRead)
{
    namespace SR = Report::SignatureReply;
    for (int sector = FlashMap::FirstApplicationSector; sector < FlashMap::SectorCount; ++sector) {
        const std::size_t from = std::size_t(sector - FlashMap::FirstApplicationSector) * perRead;
        const auto begin = reports.begin() + std::ptrdiff_t(std::min(from, reports.size()));
        const auto end = reports.begin() + std::ptrdiff_t(std::min(from + perRead, reports.size()));
        const auto reply = std::find_if(begin, end, [sector](const QByteArray &r) {
            return r.size() == Report::InSize && static_cast<unsigned char>(r.at(SR::Sector)) == sector;
        });
        if (reply == end
            || Bytes::be32(reinterpret_cast<const unsigned char *>(reply->constData()) + SR::Signature)
                != ZerodeDRV::CalculateCRC(sector, CarriedFirmware::Image))
            return false;
    }
    return true;
}

/// Whether, for every sector, some complete report names it with its signature.
bool someReplyFitsEverySector(const std::vector<QByteArray> &reports)
{
    namespace SR = Report::SignatureReply;
    for (int sector = FlashMap::FirstApplicationSector; sector < FlashMap::SectorCount; ++sector) {
        const quint32 signature = ZerodeDRV::CalculateCRC(sector, CarriedFirmware::Image);
        if (std::none_of(reports.begin(), reports.end(), [&](const QByteArray &r) {
                const auto *bytes = reinterpret_cast<const unsigned char *>(r.constData());
                return r.size() == Report::InSize && bytes[SR::Sector] == sector
                    && Bytes::be32(bytes + SR::Signature) == signature;
            }))
            return false;
    }
    return true;
}

/// A full update on a board in its boot loader: erase and upload go through,
/// and each sector's signature request is answered by the next 1 to 4 fuzz
/// reports (the variant). The board is marked valid only when every sector's
/// signature matched.
void pollingForSignatures(Session &s, const std::vector<QByteArray> &reports, int variant)
{
    const std::size_t perRead = 1 + std::size_t(variant % 4);
    s.board->signatureAnswers = reports;
    s.board->answersPerRead = perRead;
    connectedAs(s, Report::InfoReply::BootloaderMode, {});

    const bool marked = s.link.FullFirmwareUpdate();

    // Nothing here can break the link: it stays open and says how it ended.
    FUZZ_REQUIRE(s.link.Connected);
    FUZZ_REQUIRE(s.link.LastUpdateOutcome
                 == (marked ? ZerodeDRV::UpdateOutcome::Marked : ZerodeDRV::UpdateOutcome::VerifyFailed));
    FUZZ_REQUIRE(s.board->commandCount(Report::Cmd::WriteSignature) == (marked ? 1 : 0));
    FUZZ_REQUIRE(!marked || someReplyFitsEverySector(reports));
    // A short report ends the clearing of the read buffer before a request, so
    // what is left over may be read for the next sector; with complete reports
    // only, each request is judged by exactly the reports served to it.
    const bool complete = std::all_of(reports.begin(), reports.end(),
                                      [](const QByteArray &r) { return r.size() == Report::InSize; });
    FUZZ_REQUIRE(!complete || marked == everySectorAnswersRight(reports, perRead));
    s.drain();
}

const LinkState States[] = {
    {"application, streaming",
     [](Session &s, const std::vector<QByteArray> &r, int) { connectedAs(s, 0xA0, r); }},
    {"boot loader",
     [](Session &s, const std::vector<QByteArray> &r, int) {
         connectedAs(s, Report::InfoReply::BootloaderMode, r);
     }},
    {"waiting for device information",
     [](Session &s, const std::vector<QByteArray> &r, int) {
         s.board->answerToInfo = r;
         s.link.USBEnumTimerHandler(); // identifies the board from the fuzz reports
         s.drain();
     }},
    {"full update, polling for sector signatures", pollingForSignatures},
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
    state.run(session, reports, data[0] / int(StateCount));

    // Whatever arrived: the record stays within what its fields can mean.
    const ZerodeDRV &l = session.link;
    FUZZ_REQUIRE(l.TransferBusy == 0);
    FUZZ_REQUIRE(l.RT.FaultFlags >= 0 && l.RT.FaultFlags <= Report::RtReport::FaultMask);
    FUZZ_REQUIRE(l.DrvSettings.DriverName.size() <= Report::NameReply::Last - Report::NameReply::First + 1);
    FUZZ_REQUIRE(l.RT.SupplyVoltage >= 0.0 && l.RT.MotorCurrent >= 0.0);
    FUZZ_REQUIRE(session.board->queuedInputReports() == 0 || !l.Connected);
    return 0;
}
