#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// One entry of an HID device list.
struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    QString serialNumber;
    QString manufacturer;
    QString product;
};

/// A device list as hid_enumerate returns it; freeing it is destroying it.
using HidDeviceList = std::vector<HidDeviceInfo>;

/// Opaque handle of an open device (hidapi's hid_device, or a simulated one).
struct HidHandle;

/// The only way the device link reaches USB HID. Each call mirrors the hidapi
/// call of the same name; results follow hidapi (negative = failure).
/// Implementations: HidApiBackend (the platform, device/) and SimHidBackend (sim/).
class HidBackend
{
public:
    virtual ~HidBackend() = default;
    /// hid_enumerate(vendorId, productId): 0 for either matches any device.
    virtual HidDeviceList enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;
    /// hid_open_path: null when the device cannot be opened.
    virtual HidHandle *openPath(const std::string &path) = 0;
    /// hid_set_nonblocking: with 1, read returns 0 at once when no report is waiting.
    virtual int setNonblocking(HidHandle *device, int nonblock) = 0;
    /// hid_read: bytes read (report ID removed), 0 when none waits, negative on error.
    virtual int read(HidHandle *device, unsigned char *data, std::size_t length) = 0;
    /// hid_write: bytes written (report ID included), negative on error.
    virtual int write(HidHandle *device, const unsigned char *data, std::size_t length) = 0;
    /// hid_close.
    virtual void close(HidHandle *device) = 0;
    /// Whether the boards reached through this backend may be real hardware:
    /// true for the platform's; a simulated bus says false. The link writes
    /// this project's stand-in firmware image only into boards of a backend
    /// that says false (ZerodeDRV::CarriedImageWrite).
    virtual bool reachesRealBoards() const { return true; }
};
