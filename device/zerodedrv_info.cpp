// The 0x01 device-information request.
#include "zerodedrv.h"

#include "board_codecs.h"

#include <QTimer>

namespace {

constexpr int MaxAttempts = 4;
constexpr int SettleMs = 50;
constexpr int ReplyWindowMs = 600;

} // namespace

int ZerodeDRV::GetDeviceInfo()
{
    TransferBusy = 111;
    LogLine(QStringLiteral("Getting Zerode device info..."));
    if (!Connected) {
        // No receive tick runs while disconnected to clear the busy mark, and
        // it would refuse every driver-values write until the next connect.
        TransferBusy = 0;
        return 0;
    }

    RxTimer->stop();
    OutReport[Report::Out::Command] = Report::Cmd::DeviceInfo;
    InReport[Report::In::ResponseCode] = Report::Resp::NoAnswer;
    ReplyReceived = false;
    int attempts = 0;
    do {
        ClearHIDReadBuffer();
        if (!Connected) {
            // A failed read closed the board; the enumeration finds it again.
            TransferBusy = 0;
            return 0;
        }
        SendReport();
        DelayMs(SettleMs);
        ++attempts;
        const qint64 windowStart = ElapsedUs();
        while (Connected && !ReplyReceived && ElapsedUs() - windowStart < qint64(ReplyWindowMs) * 1000) {
            LastHidResult = Hid().read(HidDevice, InReport, Report::InBufferSize);
            if (LastHidResult < 0) {
                // Leaving the board open with no receive tick would make a dead
                // link that is never found again: close it like any failed read.
                DisconnectDevice();
                TransferBusy = 0;
                return 0;
            }
            if (LastHidResult == Report::InSize && isDeviceInfoReply(InReport))
                ReplyReceived = true;
        }
    } while (attempts < MaxAttempts && !ReplyReceived && Connected);

    if (ReplyReceived) {
        DecodeDeviceInfo();
        CheckFirmware();
        DelayMs(SettleMs);
        ReadDriverValues();
        DelayMs(SettleMs);
        ReadDriverName();
    } else {
        LogLine(QStringLiteral("Error while getting Device info"));
    }
    if (Connected)
        RxTimer->start(RxIntervalMs);
    TransferBusy = 0;
    emit newDriverInfoAvailable();
    return 0;
}

void ZerodeDRV::DecodeDeviceInfo()
{
    Info = decodeDeviceInfo(InReport, AppHeader::read(CarriedImage));
    RT.Temperature = decodeInfoTemperature(InReport);
    ReportKey = decodeReportKey(InReport);
}
