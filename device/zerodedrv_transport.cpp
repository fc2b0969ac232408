// Output path (scrambling, write) and the receive tick with its dispatch.
#include "zerodedrv.h"

#include "board_codecs.h"
#include "report_codec.h"

#include <QTimer>
#include <cstring>
#include <exception>

void ZerodeDRV::EncodeData(unsigned char *data, uint nKey)
{
    const auto random = static_cast<std::uint8_t>(scrambleRandom() & 0xFF);
    scrambleOutReport(data, nKey, random);
}

int ZerodeDRV::SendReport()
{
    if (!Connected)
        return 0;
    try {
        InReport[Report::In::ResponseCode] = Report::Resp::NoAnswer;
        // The copy goes out scrambled; OutReport keeps the plain bytes, so a
        // request sent again unchanged (the device-information retries) and
        // the bytes a command leaves alone reach the board as they were built.
        unsigned char wire[Report::OutSize];
        std::memcpy(wire, OutReport, sizeof wire);
        EncodeData(wire, ReportKey);
        // A report with data in byte 63 goes out plain; clearing it here lets
        // the next command, which does not write byte 63, be scrambled again.
        OutReport[Report::Out::ScrambleGuard] = 0;
        LastHidResult = Hid().write(HidDevice, wire, Report::OutSize);
        if (LastHidResult < 0) {
            DisconnectDevice();
            return 0;
        }
        return LastHidResult;
    } catch (const std::exception &) {
        ShowError(QStringLiteral("Error writing to HID device"),
                  QStringLiteral("Unexpected error occured while ewriting to HID device. Please try reconnecting device."));
        LogLine(QStringLiteral("Unexpected error occured while ewriting to HID device."));
        return 0;
    }
}

ZerodeDRV::BlockingRequest::BlockingRequest(ZerodeDRV &owner) : link(owner)
{
    ++link.requestDepth;
    link.TransferBusy = 111;
    link.RxTimer->stop();
}

ZerodeDRV::BlockingRequest::~BlockingRequest()
{
    if (--link.requestDepth > 0)
        return;
    if (link.Connected)
        link.RxTimer->start(RxIntervalMs);
    link.TransferBusy = 0;
}

ZerodeDRV::Reply ZerodeDRV::waitForReply(const std::function<bool(const unsigned char *)> &isReply, int ms)
{
    // On the link's clock, so a simulated one makes a silent board cost no real time.
    const qint64 start = ElapsedUs();
    while (Connected && ElapsedUs() - start < qint64(ms) * 1000) {
        LastHidResult = Hid().read(HidDevice, InReport, Report::InBufferSize);
        if (LastHidResult < 0) {
            DisconnectDevice();
            return Reply::LinkLost;
        }
        if (LastHidResult == Report::InSize && isReply(InReport))
            return Reply::Answered;
    }
    return Connected ? Reply::Silent : Reply::LinkLost;
}

void ZerodeDRV::USBRXTimerHandler()
{
    if (!Connected) {
        RxTimer->stop();
        LogLine(QStringLiteral("Device disconection detected within RX handler. RX timer stopped."));
        return;
    }
    pollOnce();
}

int ZerodeDRV::pollOnce()
{
    if (!Connected)
        return -1;
    try {
        LastHidResult = Hid().read(HidDevice, InReport, Report::InBufferSize);
        if (LastHidResult < 0) {
            LogLine(QStringLiteral("HID read count < 0. Disconnecting device."));
            DisconnectDevice();
            return LastHidResult;
        }
        if (LastHidResult == Report::InSize)
            DispatchInReport();
        TransferBusy = 0;
        return LastHidResult;
    } catch (const std::exception &) {
        RxTimer->stop();
        const QString text =
            QStringLiteral("Unexpected error occured while pull-reading from a device. Please try reconnecting device.");
        ShowError(QStringLiteral("Error reading Zerode device"), text);
        LogLine(text);
        TransferBusy = 0;
        return 0;
    }
}

void ZerodeDRV::DispatchInReport()
{
    namespace Resp = Report::Resp;
    const unsigned char code = InReport[Report::In::ResponseCode];
    ++replyCounts[code];
    if (code != Resp::PWM && code != Resp::Trajectory && code != Resp::RTData && code != Resp::StepSpeed)
        LogLine(QStringLiteral("Device HID read OK (64 bytes)."));
    switch (code) {
    case Resp::DriverValues:
        Buffer2DriverRegisters();
        RegistersToSettings();
        emit newDriverValuesAvailable();
        LogLine(QStringLiteral("Values read from driver."));
        break;
    case Resp::OtherSettings:
        Buffer2OtherSettings();
        emit newDriverValuesAvailable();
        break;
    case Resp::RTData:
        DecodeRTData();
        emit newRTDataAvailable();
        break;
    case Resp::DriverName:
        DecodeDriverName();
        emit newDriverValuesAvailable();
        break;
    default:
        break;
    }
}

void ZerodeDRV::DecodeDriverName()
{
    const QString name = decodeDriverName(InReport);
    LogLine(QStringLiteral("Device name: ") + name);
    DrvSettings.DriverName = name;
    // Shown in the board list while another board is in use.
    knownNames[SerialNumber] = name;
    RefreshBoards();
}
