// The 0x01 device-information request.
#include "zerodedrv.h"

#include "board_codecs.h"

namespace {

// Up to four attempts, each a 50 ms settle then up to 600 ms of listening, so a silent board holds
// the link roughly 2.6 s before the error is logged.
constexpr int MaxAttempts = 4;
constexpr int SettleMs = 50;
constexpr int ReplyWindowMs = 600;

} // namespace

int ZerodeDRV::GetDeviceInfo()
{
    LogLine(QStringLiteral("Getting Zerode device info..."));
    if (!Connected)
        return 0;
    {
        const BlockingRequest request(*this);
        OutReport[Report::Out::Command] = Report::Cmd::DeviceInfo;
        InReport[Report::In::ResponseCode] = Report::Resp::NoAnswer;
        ReplyReceived = false;
        for (int attempt = 0; attempt < MaxAttempts && !ReplyReceived; ++attempt) {
            ClearHIDReadBuffer();
            if (!Connected)
                return 0; // a failed read closed the board; the enumeration finds it again
            SendReport();
            DelayMs(SettleMs);
            if (!Connected)
                break; // a failed write: no answer
            const Reply reply = waitForReply(isDeviceInfoReply, ReplyWindowMs);
            if (reply == Reply::LinkLost)
                return 0;
            ReplyReceived = reply == Reply::Answered;
        }

        // DecodeDeviceInfo sets ReportKey first, so the check, restart, update and later reads are
        // all scrambled with this board's key.
        if (ReplyReceived) {
            // waitForReply took this reply rather than the receive step, so it is counted here.
            ++replyCounts[Report::Resp::DeviceInfo];
            DecodeDeviceInfo();
            CheckFirmware();
            DelayMs(SettleMs);
            ReadDriverValues();
            DelayMs(SettleMs);
            ReadDriverName();
        } else {
            LogLine(QStringLiteral("Error while getting Device info"));
        }
    }
    // Sent after the request ends, answered or not, but skipped on the early returns where the
    // link was lost.
    emit newDriverInfoAvailable();
    return 0;
}

void ZerodeDRV::DecodeDeviceInfo()
{
    // The carried image's header is passed in so the board's version is compared with it.
    Info = decodeDeviceInfo(InReport, AppHeader::read(CarriedImage));
    RT.Temperature = decodeInfoTemperature(InReport);
    ReportKey = decodeReportKey(InReport);
}
