#pragma once

#include "gadget_board.h"

#include <QByteArray>
#include <QString>

/// A Linux USB HID gadget made in configfs with a simulated board's USB
/// identity: one HID function with 64-byte input and output reports, bound
/// to a USB device controller while the board is on the bus. The endpoint is
/// the function's /dev/hidgN node, which the kernel adds on each bind.
class ConfigfsGadget : public GadgetPort
{
public:
    /// The gadget @p name under @p configfsRoot (the usb_gadget folder of
    /// configfs), bound to @p controller (a name in /sys/class/udc; empty:
    /// the first one there).
    ConfigfsGadget(const SimUsbIdentity &identity, const QString &configfsRoot, const QString &name,
                   const QString &controller);
    /// Leaves the bus and removes the gadget.
    ~ConfigfsGadget() override;
    ConfigfsGadget(const ConfigfsGadget &) = delete;
    ConfigfsGadget &operator=(const ConfigfsGadget &) = delete;

    /// Makes the gadget, replacing one of the same name; false, with
    /// errorText() saying why, when that failed.
    bool create();
    QString errorText() const { return error; }

    bool attach(quint16 deviceRelease) override;
    void detach() override;
    int endpoint() override;

private:
    QString path(const QString &relative) const;
    bool writeFile(const QString &relative, const QByteArray &content);
    void remove();

    SimUsbIdentity id;
    QString root;
    QString udc;
    QString node; ///< the endpoint node, known once the function exists
    int fd = -1;
    bool bound = false;
    QString error;
};
