#pragma once

// A connected link for the fuzz targets: a scripted board behind the simulated
// HID seam, both on a coarse manual clock so the link's busy waits cost only a
// few polls.

#include "fuzz_support.h"

#include "board_descrambler.h"
#include "report_layout.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "usb_ids.h"
#include "zerodedrv.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace FuzzLink {

/// A board that answers the link's first device-information request with
/// either a well-formed reply or the fuzz reports, answers each sector
/// signature request with the next few fuzz reports, and keeps every command
/// it receives as plain bytes.
class ScriptedBoard : public SimHidDevice
{
public:
    explicit ScriptedBoard(const SimUsbIdentity &identity)
        : SimHidDevice(identity, 4096)
    {
        for (int i = 0; i < Report::InfoReply::SerialLength; ++i)
            serial[std::size_t(i)] = static_cast<unsigned char>(0x11 * (i + 1));
        key = BoardDescrambler::keyFromSerial(serial.data());
    }

    /// Mode byte of the well-formed reply (0xB0: boot loader).
    unsigned char modeByte = 0xA0;
    /// The fuzz reports; served as the answer to the first 0x01 when set.
    std::vector<QByteArray> answerToInfo;
    /// Served in turn, @ref answersPerRead at a time, to the 0x06 requests.
    std::vector<QByteArray> signatureAnswers;
    std::size_t answersPerRead = 1;
    /// Every command received, descrambled (65 bytes, report ID first).
    std::vector<QByteArray> commands;

    void queueAll(const std::vector<QByteArray> &reports)
    {
        for (const QByteArray &r : reports)
            queueInputReport(r);
    }

    int commandCount(unsigned char code) const
    {
        return int(std::count_if(commands.begin(), commands.end(), [code](const QByteArray &c) {
            return static_cast<unsigned char>(c.at(Report::Out::Command)) == code;
        }));
    }

protected:
    void onOutputReport(const QByteArray &report) override
    {
        QByteArray plain = report;
        if (plain.size() == Report::OutSize)
            BoardDescrambler::descramble(reinterpret_cast<unsigned char *>(plain.data()), key);
        commands.push_back(plain);
        const auto code = static_cast<unsigned char>(plain.at(Report::Out::Command));
        if (code == Report::Cmd::ReadSectorSignature) {
            const std::size_t end = std::min(signatureAnswers.size(), nextAnswer + answersPerRead);
            for (; nextAnswer < end; ++nextAnswer)
                queueInputReport(signatureAnswers[nextAnswer]);
            return;
        }
        // Only the first request is answered.
        if (answered || code != Report::Cmd::DeviceInfo)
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
        std::copy(serial.begin(), serial.end(), reply.begin() + Report::InfoReply::Serial);
        queueInputReport(reply);
    }

private:
    std::array<unsigned char, Report::InfoReply::SerialLength> serial{};
    quint32 key = 0;
    bool answered = false;
    std::size_t nextAnswer = 0;
};

/// The link on one scripted board, not yet connected.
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

} // namespace FuzzLink
