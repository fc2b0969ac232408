#pragma once

// A device link on the simulated HID backend, with its log captured.

#include "logger.h"
#include "report_layout.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "usb_ids.h"
#include "user_prompt.h"
#include "zerodedrv.h"

#include <QObject>
#include <QStringList>
#include <QtTest>
#include <functional>
#include <memory>

/// Stands in for the log pane: records the entries without their time stamps.
class LogCapture : public QObject
{
    Q_OBJECT
public:
    QStringList lines;
public slots:
    void appendPlainText(const QString &text) { lines.append(text.mid(QStringLiteral("yyyy.MM.dd. hh:mm:ss ").size())); }
};

inline SimUsbIdentity zerodeIdentity(const QString &serial, const std::string &path)
{
    return {path, ZerodeUsb::VendorId, ZerodeUsb::ProductId, serial, QStringLiteral("Dovido"),
            QStringLiteral("Zerode60")};
}

inline QByteArray inputReport(unsigned char code)
{
    QByteArray r(Report::InSize, '\0');
    r[Report::In::ResponseCode] = static_cast<char>(code);
    return r;
}

/// A device that only answers the 0x01 identification, with an all-zero serial
/// (so reports stay unscrambled); everything else it receives is just recorded.
class InfoOnlyDevice : public SimHidDevice
{
public:
    using SimHidDevice::SimHidDevice;
    unsigned char mode = Report::InfoReply::BootloaderMode;

protected:
    void onOutputReport(const QByteArray &report) override
    {
        if (static_cast<unsigned char>(report[Report::Out::Command]) != Report::Cmd::DeviceInfo)
            return;
        QByteArray reply = inputReport(Report::Resp::DeviceInfo);
        reply[Report::InfoReply::Mode] = static_cast<char>(mode);
        queueInputReport(reply);
    }
};

struct LinkFixture {
    SimHidBackend backend;
    ZerodeDRV link{&backend};
    LogCapture log;
    Logger logger{nullptr, QString(), &log};
    ScriptedPrompt prompt;
    /// The link's busy waits (reply windows of devices that stay silent,
    /// settle delays) pass in simulated time instead of burning real time.
    std::shared_ptr<ManualSimClock> time = std::make_shared<ManualSimClock>();
    ManualLinkClock waits{time};

    LinkFixture()
    {
        link.Log = &logger;
        link.Prompt = &prompt;
        link.Clock = &waits;
    }

    template <typename Device = InfoOnlyDevice>
    std::shared_ptr<Device> plugBoard(const QString &serial = QStringLiteral("ZD0001"),
                                      const std::string &path = "/dev/hidraw0")
    {
        auto device = std::make_shared<Device>(zerodeIdentity(serial, path));
        backend.addDevice(device);
        return device;
    }

    /// Plugs a board and runs one enumeration tick, which connects it.
    std::shared_ptr<InfoOnlyDevice> connectBoard()
    {
        auto device = plugBoard();
        link.USBEnumTimerHandler();
        log.lines.clear();
        prompt.shown.clear(); // a board without a valid application is offered an update
        device->clearReceivedReports();
        return device;
    }
};

/// A link operation that sends one command and returns what it sent.
using LinkCommand = std::function<int(ZerodeDRV &)>;
Q_DECLARE_METATYPE(LinkCommand)

/// Checks one command end to end: while disconnected it logs @p line and sends
/// nothing; while connected it sends one report with @p code; and a failing
/// write shows whether the line is written before or after the send.
void verifyCommand(const LinkCommand &command, int code, const QString &line, bool loggedAfterSend);
