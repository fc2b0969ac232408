// The 0x01 device-information request.
#include "zerodedrv.h"

#include "byte_order.h"

#include <QTimer>
#include <algorithm>

namespace {

constexpr int MaxAttempts = 4;
constexpr int SettleMs = 50;
constexpr int ReplyWindowMs = 600;

bool isDeviceInfoReply(const unsigned char *report)
{
    const unsigned char code = report[Report::In::ResponseCode];
    return code == Report::Resp::DeviceInfo
        || (code == Report::Resp::DeviceInfoLegacy && report[1] != Report::InfoReply::LegacyRejectByte1);
}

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
    namespace IR = Report::InfoReply;
    const unsigned char *r = InReport;
    BLVersionHigh = r[IR::BLVersionHigh];
    BLVersionLow = r[IR::BLVersionLow];
    APVersionHigh = r[IR::APVersionHigh];
    APVersionLow = r[IR::APVersionLow];
    Mode = r[IR::Mode];
    BootloaderMode = Mode == IR::BootloaderMode;
    const AppHeader::Version carried = AppHeader::read(CarriedImage);
    FirmwareUpToDate = APVersionHigh == carried.high && APVersionLow == carried.low;
    SignatureValid = std::equal(IR::SignatureBytes, IR::SignatureBytes + 4, r + IR::Signature);

    // W3 first, each word's bytes in ascending position.
    QString text;
    for (int word = 3; word >= 0; --word) {
        const unsigned char *w = r + IR::Serial + 4 * word;
        text += QString::asprintf("0x%02X%02X%02X%02X", w[0], w[1], w[2], w[3]);
        if (word > 0)
            text += QLatin1Char('-');
    }
    SerialText = text;

    Temperature = Bytes::be16(r + IR::Temperature) * 0.125;
    quint32 key = 0;
    for (int word = 0; word < 4; ++word)
        key ^= Bytes::be32(r + IR::Serial + 4 * word);
    ReportKey = key;
}
