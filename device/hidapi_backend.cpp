/*
 * Implements HidBackend on top of hidapi. It copies hidapi's device list into HidDeviceList
 * entries and passes device handles through as opaque HidHandle pointers by casting. A single
 * instance is created on the first call to platformHidBackend, and its constructor runs hid_init.
 */
#include "hidapi_backend.h"

#include <hidapi.h>

namespace {

QString fromWide(const wchar_t *text)
{
    // hidapi may give null for an absent string, such as a missing serial number, which becomes an
    // empty QString.
    return text ? QString::fromWCharArray(text) : QString();
}

class HidApiBackend final : public HidBackend
{
public:
    HidApiBackend() { hid_init(); }

    HidDeviceList enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        HidDeviceList list;
        hid_device_info *head = hid_enumerate(vendorId, productId);
        for (hid_device_info *d = head; d; d = d->next) {
            // Every field is copied, so the list stays valid after the enumeration is freed below;
            // a null path becomes an empty string.
            list.push_back({d->path ? d->path : "", d->vendor_id, d->product_id,
                            fromWide(d->serial_number), fromWide(d->manufacturer_string),
                            fromWide(d->product_string)});
        }
        hid_free_enumeration(head);
        return list;
    }

    HidHandle *openPath(const std::string &path) override
    {
        // A failed open returns null, which the caller must check before using the handle.
        return reinterpret_cast<HidHandle *>(hid_open_path(path.c_str()));
    }

    int setNonblocking(HidHandle *device, int nonblock) override
    {
        return hid_set_nonblocking(raw(device), nonblock);
    }

    int read(HidHandle *device, unsigned char *data, std::size_t length) override
    {
        return hid_read(raw(device), data, length);
    }

    int write(HidHandle *device, const unsigned char *data, std::size_t length) override
    {
        return hid_write(raw(device), data, length);
    }

    void close(HidHandle *device) override
    {
        // A null handle is ignored, so closing twice after clearing the handle does nothing.
        if (device)
            hid_close(raw(device));
    }

private:
    static hid_device *raw(HidHandle *device) { return reinterpret_cast<hid_device *>(device); }
};

} // namespace

HidBackend &platformHidBackend()
{
    static HidApiBackend backend; // hid_init runs once, on first use
    return backend;
}
