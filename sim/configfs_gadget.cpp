#include "configfs_gadget.h"

#include "report_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString Function = QStringLiteral("functions/hid.usb0");
const QString Configuration = QStringLiteral("configs/c.1");
const QString Strings = QStringLiteral("strings/0x409"); // US English

/// A vendor-defined device with one 64-byte input and one 64-byte output
/// report and no report IDs, as the program reads and writes them.
const unsigned char ReportDescriptor[] = {
    0x06, 0x00, 0xFF,       // Usage Page (Vendor Defined 0xFF00)
    0x09, 0x01,             // Usage (1)
    0xA1, 0x01,             // Collection (Application)
    0x15, 0x00,             //   Logical Minimum (0)
    0x26, 0xFF, 0x00,       //   Logical Maximum (255)
    0x75, 0x08,             //   Report Size (8)
    0x95, Report::InSize,   //   Report Count (64)
    0x09, 0x01,             //   Usage (1)
    0x81, 0x02,             //   Input (Data, Variable, Absolute)
    0x95, Report::InSize,   //   Report Count (64)
    0x09, 0x01,             //   Usage (1)
    0x91, 0x02,             //   Output (Data, Variable, Absolute)
    0xC0,                   // End Collection
};
static_assert(Report::OutSize - 1 == Report::InSize, "one report size both ways");

QByteArray hex16(unsigned value)
{
    return QByteArray("0x") + QByteArray::number(value, 16).rightJustified(4, '0');
}

} // namespace

ConfigfsGadget::ConfigfsGadget(const SimUsbIdentity &identity, const QString &configfsRoot, const QString &name,
                               const QString &controller)
    : id(identity), root(QDir(configfsRoot).filePath(name)), udc(controller)
{
}

ConfigfsGadget::~ConfigfsGadget()
{
    detach();
    remove();
}

QString ConfigfsGadget::path(const QString &relative) const
{
    return QDir(root).filePath(relative);
}

bool ConfigfsGadget::writeFile(const QString &relative, const QByteArray &content)
{
    QFile file(path(relative));
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush())
        return true;
    error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    return false;
}

bool ConfigfsGadget::create()
{
    if (udc.isEmpty()) {
        const QStringList controllers =
            QDir(QStringLiteral("/sys/class/udc")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        if (controllers.isEmpty()) {
            error = QStringLiteral("no USB device controller in /sys/class/udc (is dummy_hcd loaded?)");
            return false;
        }
        udc = controllers.first();
    }
    remove(); // a gadget left behind by an earlier run
    for (const QString &folder : {Strings, Configuration, Function}) {
        if (!QDir().mkpath(path(folder))) {
            error = QStringLiteral("cannot make %1 (is configfs mounted, libcomposite and usb_f_hid loaded?)").arg(path(folder));
            return false;
        }
    }
    const QByteArray descriptor(reinterpret_cast<const char *>(ReportDescriptor), sizeof ReportDescriptor);
    if (!writeFile(QStringLiteral("idVendor"), hex16(id.vendorId)) || !writeFile(QStringLiteral("idProduct"), hex16(id.productId))
        || !writeFile(QStringLiteral("bcdUSB"), hex16(0x0200))
        || !writeFile(Strings + QStringLiteral("/serialnumber"), id.serialNumber.toUtf8())
        || !writeFile(Strings + QStringLiteral("/manufacturer"), id.manufacturer.toUtf8())
        || !writeFile(Strings + QStringLiteral("/product"), id.product.toUtf8())
        || !writeFile(Function + QStringLiteral("/protocol"), "0") || !writeFile(Function + QStringLiteral("/subclass"), "0")
        || !writeFile(Function + QStringLiteral("/report_length"), QByteArray::number(Report::InSize))
        || !writeFile(Function + QStringLiteral("/report_desc"), descriptor))
        return false;
    // configfs resolves the link's target as a path, so it is given whole.
    if (!QFile::link(path(Function), path(Configuration + QStringLiteral("/hid.usb0")))) {
        error = QStringLiteral("cannot link %1 into %2").arg(Function, Configuration);
        return false;
    }
    // The node is named after the function's minor number ("dev" reads "MAJOR:MINOR").
    QFile dev(path(Function + QStringLiteral("/dev")));
    if (!dev.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(dev.fileName());
        return false;
    }
    node = QStringLiteral("/dev/hidg") + QString::fromLatin1(dev.readAll().trimmed().split(':').value(1));
    return true;
}

void ConfigfsGadget::remove()
{
    if (!QFileInfo::exists(root))
        return;
    QFile udcFile(path(QStringLiteral("UDC")));
    if (udcFile.open(QIODevice::WriteOnly))
        udcFile.write("\n"); // fails harmlessly when it is not bound
    udcFile.close();
    // configfs takes a gadget apart in the reverse order of its making.
    ::unlink(QFile::encodeName(path(Configuration + QStringLiteral("/hid.usb0"))).constData());
    for (const QString &folder : {Configuration, Function, Strings})
        ::rmdir(QFile::encodeName(path(folder)).constData());
    ::rmdir(QFile::encodeName(root).constData());
}

bool ConfigfsGadget::attach(quint16 deviceRelease)
{
    bound = writeFile(QStringLiteral("bcdDevice"), hex16(deviceRelease)) && writeFile(QStringLiteral("UDC"), udc.toUtf8());
    return bound;
}

void ConfigfsGadget::detach()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (bound)
        writeFile(QStringLiteral("UDC"), "\n");
    bound = false;
}

int ConfigfsGadget::endpoint()
{
    // The node appears shortly after the bind; until then there is no endpoint.
    if (fd < 0 && bound)
        fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd;
}
