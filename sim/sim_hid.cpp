/*
 * Simulates a HID bus. Each SimHidDevice holds its plug state, a bounded input queue, the output
 * reports it has received and counters of injected failures. SimHidBackend hosts the devices and
 * serves enumerate, open, read, write and close on them, calling the device's service() hook first
 * each time. A handle keeps a weak pointer and the device generation seen at open, so unplug,
 * which bumps the generation, makes live() reject every older handle even after a replug.
 */
#include "sim_hid.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

/// A handle of the simulated backend; hidapi's own handle type is never defined here.
struct HidHandle {
    std::weak_ptr<SimHidDevice> device;
    int generation = 0;
    bool nonblocking = false;
};

// A capacity below 1 is raised to 1, so queueInputReport always has room once it has dropped one
// report.
SimHidDevice::SimHidDevice(SimUsbIdentity identity, int queueCapacity)
    : id(std::move(identity)), capacity(std::max(1, queueCapacity))
{
}

SimHidDevice::~SimHidDevice() = default;

void SimHidDevice::plug()
{
    plugged = true;
    onPlugged();
}

void SimHidDevice::unplug()
{
    plugged = false;
    ++generation;
    queue.clear();
    onUnplugged();
}

void SimHidDevice::queueInputReport(const QByteArray &report)
{
    // A full queue drops its oldest report and counts it: with capacity 2 and A, B queued,
    // queueing C leaves B, C and a drop count of 1.
    if (static_cast<int>(queue.size()) >= capacity) {
        queue.erase(queue.begin());
        ++dropped;
    }
    queue.push_back(report);
}

void SimHidDevice::onOutputReport(const QByteArray &) {}

void SimHidDevice::service() {}

void SimHidDevice::onPlugged() {}

void SimHidDevice::onUnplugged() {}

SimHidBackend::SimHidBackend() = default;

SimHidBackend::~SimHidBackend() = default;

void SimHidBackend::addDevice(std::shared_ptr<SimHidDevice> device)
{
    hosted.push_back(std::move(device));
}

void SimHidBackend::removeDevice(const SimHidDevice *device)
{
    hosted.erase(std::remove_if(hosted.begin(), hosted.end(),
                                [device](const std::shared_ptr<SimHidDevice> &d) { return d.get() == device; }),
                 hosted.end());
}

HidDeviceList SimHidBackend::enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    // The injected failure fires once, because the flag is cleared before the throw.
    if (throwOnEnumerate) {
        throwOnEnumerate = false;
        throw std::runtime_error("simulated enumeration failure");
    }
    HidDeviceList list;
    for (const auto &device : hosted) {
        device->service();
        const SimUsbIdentity &id = device->identity();
        // A zero vendor or product id matches any value.
        if (!device->isPlugged() || (vendorId && id.vendorId != vendorId) || (productId && id.productId != productId))
            continue;
        list.push_back(id);
    }
    return list;
}

HidHandle *SimHidBackend::openPath(const std::string &path)
{
    for (const auto &device : hosted) {
        device->service();
        if (!device->isPlugged() || device->identity().path != path)
            continue;
        if (device->openFailures > 0) {
            --device->openFailures;
            return nullptr;
        }
        ++device->openHandles;
        // The handle is owned by the caller until it is passed to close().
        return new HidHandle{device, device->generation, false};
    }
    return nullptr;
}

SimHidDevice *SimHidBackend::live(HidHandle *handle) const
{
    if (!handle)
        return nullptr;
    auto device = handle->device.lock();
    // A handle is live only while its device still exists, is plugged and has the generation the
    // handle was opened with.
    if (!device || !device->isPlugged() || device->generation != handle->generation)
        return nullptr;
    // The backend keeps the device alive while it is hosted.
    return device.get();
}

int SimHidBackend::setNonblocking(HidHandle *handle, int nonblock)
{
    if (!live(handle))
        return -1;
    handle->nonblocking = nonblock != 0;
    return 0;
}

int SimHidBackend::read(HidHandle *handle, unsigned char *data, std::size_t length)
{
    SimHidDevice *device = live(handle);
    if (!device)
        return -1;
    device->service();
    if (!live(handle)) // the model may have left the bus meanwhile
        return -1;
    // An injected read failure is used up before any queued report and leaves the queue untouched.
    if (device->readFailures > 0) {
        --device->readFailures;
        return -1;
    }
    if (device->queue.empty())
        return 0; // a blocking read cannot wait for a simulated device: it returns at once too
    const QByteArray report = device->queue.front();
    device->queue.erase(device->queue.begin());
    // A longer report is cut to fit, and its rest is lost: a 64-byte report read into 32 bytes
    // returns 32 and leaves the queue.
    const std::size_t n = std::min<std::size_t>(length, static_cast<std::size_t>(report.size()));
    std::memcpy(data, report.constData(), n);
    return static_cast<int>(n);
}

int SimHidBackend::write(HidHandle *handle, const unsigned char *data, std::size_t length)
{
    SimHidDevice *device = live(handle);
    if (!device)
        return -1;
    device->service();
    if (!live(handle))
        return -1;
    if (device->writeFailures > 0) {
        --device->writeFailures;
        return -1;
    }
    const QByteArray report(reinterpret_cast<const char *>(data), static_cast<int>(length));
    if (device->received.size() >= SimHidDevice::MaxRecordedReports)
        device->received.removeFirst();
    device->received.append(report);
    // The model sees the report after it is recorded, and the full length is returned even if the
    // callback unplugs the device.
    device->onOutputReport(report);
    return static_cast<int>(length);
}

void SimHidBackend::close(HidHandle *handle)
{
    if (!handle)
        return;
    // The count never goes below zero. Stale handles still decrement it, and a destroyed device is
    // skipped.
    if (auto device = handle->device.lock())
        device->openHandles = std::max(0, device->openHandles - 1);
    delete handle;
}
