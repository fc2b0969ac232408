#pragma once

#include "hid_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// USB identity a simulated device is listed with: its entry in the device list.
using SimUsbIdentity = HidDeviceInfo;

/// A simulated HID device: it can be plugged and unplugged at any moment,
/// keeps a bounded queue of input reports as an HID driver does, records every
/// output report it receives, and can be told to fail reads, writes or opens.
/// A board model derives from it and answers output reports.
class SimHidDevice
{
public:
    /// Input reports the host has not read yet; older ones are dropped beyond this.
    static constexpr int DefaultQueueCapacity = 64;

    explicit SimHidDevice(SimUsbIdentity identity, int queueCapacity = DefaultQueueCapacity);
    virtual ~SimHidDevice();

    const SimUsbIdentity &identity() const { return id; }
    void setIdentity(const SimUsbIdentity &identity) { id = identity; }

    bool isPlugged() const { return plugged; }
    /// Lists the device again; handles opened before an unplug stay dead.
    void plug();
    /// Removes the device from the bus: open handles fail, pending input is lost.
    void unplug();
    bool isOpen() const { return openHandles > 0; }

    /// Queues one input report (64 bytes expected; other lengths are delivered as given).
    void queueInputReport(const QByteArray &report);
    int queuedInputReports() const { return static_cast<int>(queue.size()); }
    /// Input reports dropped because the queue was full.
    int droppedInputReports() const { return dropped; }
    void clearInputQueue() { queue.clear(); }

    /// The output reports written to the device, as written (report ID first);
    /// beyond MaxRecordedReports the oldest are forgotten, so a long demo stays small.
    const QList<QByteArray> &receivedReports() const { return received; }
    static constexpr int MaxRecordedReports = 100000;
    void clearReceivedReports() { received.clear(); }

    void failNextReads(int count) { readFailures = count; }
    void failNextWrites(int count) { writeFailures = count; }
    void failNextOpens(int count) { openFailures = count; }

protected:
    /// Called for every output report written to the device, after it is recorded.
    virtual void onOutputReport(const QByteArray &report);
    /// Called before every access of the host, so a model can bring itself up to date.
    virtual void service();
    /// Called at the end of every plug() (a board model powers up).
    virtual void onPlugged();
    /// Called at the end of every unplug() (a board model loses its power).
    virtual void onUnplugged();

private:
    friend class SimHidBackend;

    SimUsbIdentity id;
    int capacity;
    bool plugged = true;
    int generation = 0; ///< bumped by unplug, so stale handles can be told apart
    int openHandles = 0;
    std::vector<QByteArray> queue;
    int dropped = 0;
    QList<QByteArray> received;
    int readFailures = 0;
    int writeFailures = 0;
    int openFailures = 0;
};

/// The simulated HID seam: hosts simulated devices and lists them like Linux
/// hidraw does, open devices included.
class SimHidBackend : public HidBackend
{
public:
    SimHidBackend();
    ~SimHidBackend() override;

    void addDevice(std::shared_ptr<SimHidDevice> device);
    void removeDevice(const SimHidDevice *device);
    const std::vector<std::shared_ptr<SimHidDevice>> &devices() const { return hosted; }
    /// The next enumerate throws, as a broken platform layer might.
    void throwOnNextEnumerate() { throwOnEnumerate = true; }
    /// With true the bus stands in for the platform's: the link takes its
    /// boards for real ones (for tests of what real boards are spared).
    void presentAsRealBoards(bool real) { realBoards = real; }

    HidDeviceList enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    HidHandle *openPath(const std::string &path) override;
    int setNonblocking(HidHandle *device, int nonblock) override;
    int read(HidHandle *device, unsigned char *data, std::size_t length) override;
    int write(HidHandle *device, const unsigned char *data, std::size_t length) override;
    void close(HidHandle *device) override;
    bool reachesRealBoards() const override { return realBoards; }

private:
    SimHidDevice *live(HidHandle *handle) const;

    std::vector<std::shared_ptr<SimHidDevice>> hosted;
    bool throwOnEnumerate = false;
    bool realBoards = false;
};
