#include "zerodedrv.h"

#include "driver_encoding.h"
#include "logger.h"
#include "usb_ids.h"
#include "user_prompt.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iterator>

ZerodeDRV::ZerodeDRV(HidBackend *backend)
    : hid(backend), defaultPrompt(new ScriptedPrompt)
{
    ManufacturerName = QString::fromLatin1(ZerodeUsb::Manufacturer);
    std::copy(std::begin(DriverEncoding::DeadTimeNs), std::end(DriverEncoding::DeadTimeNs), DeadTimeNs);
    GateChargeNc = DriverEncoding::GateChargeNc;
    std::copy(std::begin(DriverEncoding::DriveTimeNs), std::end(DriverEncoding::DriveTimeNs), DriveTimeNs);
    std::copy(std::begin(DriverEncoding::DriveCurrentMa), std::end(DriverEncoding::DriveCurrentMa), DriveCurrentMa);
    Prompt = defaultPrompt;
    EnumTimer = new QTimer;
    RxTimer = new QTimer;
    realClock.start();
}

ZerodeDRV::~ZerodeDRV()
{
    // The program-wide link is destroyed at process exit, after the application
    // object (and the platform's HID layer): its timers and board are then left
    // alone. Links that die while the application lives (tests) take their
    // timers with them and close the board they hold open, sending nothing.
    if (QCoreApplication::instance()) {
        if (HidDevice)
            Hid().close(HidDevice);
        delete EnumTimer;
        delete RxTimer;
    }
    delete defaultPrompt;
}

void ZerodeDRV::SetHidBackend(HidBackend *backend)
{
    if (!Connected && backend)
        hid = backend;
}

void ZerodeDRV::LogLine(const QString &text)
{
    if (Log)
        Log->write(text);
}

void ZerodeDRV::ShowError(const QString &title, const QString &text)
{
    if (Prompt)
        Prompt->information(title, text);
}

qint64 ZerodeDRV::ElapsedUs()
{
    return Clock ? Clock->elapsedUs() : realClock.nsecsElapsed() / 1000;
}

void ZerodeDRV::DelayMs(int ms)
{
    const qint64 start = ElapsedUs();
    while (ElapsedUs() - start < qint64(ms) * 1000) {
    }
}

void ZerodeDRV::StartUSBTimers()
{
    connect(EnumTimer, &QTimer::timeout, this, &ZerodeDRV::USBEnumTimerHandler, Qt::UniqueConnection);
    EnumTimer->start(EnumIntervalMs);
    connect(RxTimer, &QTimer::timeout, this, &ZerodeDRV::USBRXTimerHandler, Qt::UniqueConnection);
}

bool ZerodeDRV::IsBoard(const HidDeviceInfo &device) const
{
    return device.manufacturer == ManufacturerName && device.vendorId == ZerodeUsb::VendorId
        && device.productId == ZerodeUsb::ProductId;
}

bool ZerodeDRV::IsZerodeDevice(const HidDeviceInfo &device) const
{
    return IsBoard(device) && (SerialFilter.isEmpty() || device.serialNumber == SerialFilter);
}

HidDeviceList ZerodeDRV::FindBoards()
{
    HidDeviceList boards = Hid().enumerate(0, 0);
    boards.erase(std::remove_if(boards.begin(), boards.end(),
                                [this](const HidDeviceInfo &d) {
                                    return !IsBoard(d) || (Connected && d.path == openPath);
                                }),
                 boards.end());
    return boards;
}

void ZerodeDRV::EnumerateDevices()
{
    DeviceList = Hid().enumerate(0, 0);
    // hidraw lists boards that are already open; the board in use is treated
    // as the exclusive-open platforms treat it: as not listed at all.
    if (Connected) {
        DeviceList.erase(std::remove_if(DeviceList.begin(), DeviceList.end(),
                                        [this](const HidDeviceInfo &d) { return d.path == openPath; }),
                         DeviceList.end());
    }
}

void ZerodeDRV::USBEnumTimerHandler()
{
    try {
        EnumerateDevices();
        DeviceFound = false;
        std::set<std::string> stillUnopened;
        for (const HidDeviceInfo &device : DeviceList) {
            if (!IsZerodeDevice(device))
                continue;
            DeviceFound = true;
            const bool retry = unopenedPaths.count(device.path) > 0;
            if (retry)
                stillUnopened.insert(device.path);
            // Further boards are ignored while one is connected; a board that
            // could not be opened is retried without being announced again.
            if (!Connected && !retry)
                LogLine(QStringLiteral("Zerode60 device found. Serial: ") + device.serialNumber);
        }
        // Unplugged boards are announced afresh when they come back.
        unopenedPaths.swap(stillUnopened);
        if (DeviceFound && !Connected)
            ConnectDevice();
        RefreshBoards();
    } catch (const std::exception &) {
        ShowError(QStringLiteral("Error enumerating devices"),
                  QStringLiteral("Unexpected error occured while enumerating HID devices. Please try reconnecting device."));
        LogLine(QStringLiteral("Unexpected error occured while enumerating HID devices."));
    }
}

void ZerodeDRV::RefreshBoards()
{
    // One entry per serial number: hidraw also lists the board in use, and
    // a choice by serial number cannot tell two boards of one serial apart.
    std::map<QString, ListedBoard> bySerial;
    if (Connected)
        bySerial[SerialNumber].InUse = true;
    for (const HidDeviceInfo &device : DeviceList) {
        if (IsBoard(device) && bySerial.count(device.serialNumber) == 0)
            bySerial[device.serialNumber].State = unopenedPaths.count(device.path) > 0
                ? ListedBoard::Presence::Unopenable
                : ListedBoard::Presence::Attached;
    }
    if (!SerialFilter.isEmpty() && bySerial.count(SerialFilter) == 0)
        bySerial[SerialFilter].State = ListedBoard::Presence::Missing;

    std::vector<ListedBoard> fresh;
    for (auto &[serial, board] : bySerial) {
        board.Serial = serial;
        const auto name = knownNames.find(serial);
        if (name != knownNames.end())
            board.Name = name->second;
        board.Chosen = serial == SerialFilter;
        fresh.push_back(board);
    }
    if (fresh != boardList) {
        boardList.swap(fresh);
        emit boardsChanged();
    }
}

void ZerodeDRV::ChooseBoard(const QString &serial)
{
    if (serial == SerialFilter)
        return;
    LogLine(QStringLiteral("Board chosen. Serial: ") + serial);
    SerialFilter = serial;
    if (Connected && SerialNumber != serial)
        DisconnectDevice();
    USBEnumTimerHandler();
}

void ZerodeDRV::ConnectDevice()
{
    try {
        // A board that could not be opened (on Linux: no access rights to its
        // hidraw node) is retried on every tick, but its lines are written
        // once; the next matching board is tried after it.
        const bool anyNew = std::any_of(DeviceList.begin(), DeviceList.end(), [this](const HidDeviceInfo &d) {
            return IsZerodeDevice(d) && unopenedPaths.count(d.path) == 0;
        });
        if (anyNew)
            LogLine(QStringLiteral("Trying to connect..."));
        EnumerateDevices();
        for (const HidDeviceInfo &device : DeviceList) {
            if (!IsZerodeDevice(device))
                continue;
            ProductName = device.product;
            SerialNumber = device.serialNumber;
            const bool retry = unopenedPaths.count(device.path) > 0;
            if (!retry)
                LogLine(QStringLiteral("Connecting to: ") + ProductName + QStringLiteral(" Serial: ") + SerialNumber
                        + QStringLiteral("..."));
            HidDevice = Hid().openPath(device.path);
            if (!HidDevice) {
                // Stay searching for this one; the next tick tries it again.
                if (!retry)
                    LogLine(QStringLiteral("Could not open ") + ProductName + QStringLiteral(" Serial: ")
                            + SerialNumber + QStringLiteral(". Will retry."));
                unopenedPaths.insert(device.path);
                continue;
            }
            unopenedPaths.erase(device.path);
            Hid().setNonblocking(HidDevice, 1);
            openPath = device.path;
            Connected = true;
            LogLine(QStringLiteral("Connected to: ") + ProductName + QStringLiteral(" Serial: ") + SerialNumber);
            emit newDriverInfoAvailable();
            RxTimer->start(RxIntervalMs);
            LogLine(QStringLiteral("RX timer started."));
            break;
        }
        if (Connected) {
            GetDeviceInfo();
            // A failed read or write during the identification has closed the board.
            if (Connected && !Info.BootloaderMode)
                EnableRTStream();
        }
    } catch (const std::exception &) {
        const QString text =
            QStringLiteral("Unexpected error occured while connecting to a device. Please try reconnecting device.");
        ShowError(QStringLiteral("Error connecting Zerode device"), text);
        LogLine(text);
    }
}

void ZerodeDRV::DisconnectDevice()
{
    LogLine(QStringLiteral("Disconnecting device..."));
    RxTimer->stop();
    if (HidDevice)
        Hid().close(HidDevice);
    RT.SupplyVoltage = 0.0;
    RT.Temperature = 0.0;
    RT.MotorCurrent = 0.0;
    HidDevice = nullptr;
    openPath.clear();
    Connected = false;
    ReportKey = 0;
    emit newDriverInfoAvailable();
    emit newRTDataAvailable();
    LogLine(QStringLiteral("Zerode device disconnected!"));
}

void ZerodeDRV::ClearHIDReadBuffer()
{
    if (!HidDevice)
        return;
    for (;;) {
        LastHidResult = Hid().read(HidDevice, InReport, Report::InBufferSize);
        if (LastHidResult < 0) {
            DisconnectDevice();
            return;
        }
        if (LastHidResult != Report::InSize)
            return;
    }
}
