// The simulated board's boot loader: device information, restart, and the
// erase, program, mark and signature commands on the 32 KiB flash.
#include "sim_board.h"

#include "byte_order.h"
#include "firmware_header.h"
#include "flash_signature.h"
#include "report_layout.h"

#include <array>

void SimBoard::handleBootLoader(const Command &c, qint64 t)
{
    using namespace Report::Cmd;
    switch (c.code()) {
    case DeviceInfo:
        usb.sendReply(DeviceInfo, deviceInfoReply(), t);
        break;
    case Restart:
        restart(t);
        break;
    case EraseSector:
        eraseSector(c.at(Report::FlashCmd::Sector));
        break;
    case WriteFlashBlock:
        programBlock(c);
        break;
    case WriteSignature:
        appValid = true;
        break;
    case ReadSectorSignature: {
        const int sector = c.at(Report::FlashCmd::Sector);
        if (sector < FlashMap::SectorCount)
            usb.sendReply(ReadSectorSignature, signatureReply(sector), t);
        break;
    }
    default:
        break; // application commands are not understood here
    }
}

void SimBoard::eraseSector(int sector)
{
    if (!FlashMap::isApplicationSector(sector))
        return; // the boot loader never touches itself
    flashMemory.replace(sector * FlashMap::SectorSize, FlashMap::SectorSize,
                        QByteArray(FlashMap::SectorSize, static_cast<char>(FlashMap::ErasedByte)));
    appValid = false;
}

void SimBoard::programBlock(const Command &c)
{
    const int sector = c.at(Report::FlashCmd::Sector);
    const int subsector = c.at(Report::FlashCmd::Subsector);
    if (!FlashMap::isApplicationSector(sector) || subsector >= FlashMap::BlocksPerSector)
        return;
    // Any change to the application withdraws its valid mark until 0x05 sets it again.
    appValid = false;
    const int address = sector * FlashMap::SectorSize + subsector * FlashMap::BlockSize;
    auto *flash = reinterpret_cast<unsigned char *>(flashMemory.data()) + address;
    // Programming can only clear bits: an unerased block keeps its zeros.
    for (int i = 0; i < Report::FlashCmd::BlockLength; ++i)
        flash[i] &= c.at(Report::FlashCmd::BlockData + i);
    if (usb.damagesBlock(sector, subsector))
        flash[0] = static_cast<unsigned char>(flash[0] ^ 0x01);
}

QByteArray SimBoard::signatureReply(int sector) const
{
    std::array<unsigned char, Report::InSize> d{};
    d[Report::In::ResponseCode] = Report::Resp::SectorSignature;
    const auto *flash = reinterpret_cast<const unsigned char *>(flashMemory.constData());
    Bytes::putBe32(d.data() + Report::SignatureReply::Signature, flashSectorSignature(flash, sector));
    d[Report::SignatureReply::Sector] = static_cast<unsigned char>(usb.signatureSectorFor(sector));
    return QByteArray(reinterpret_cast<const char *>(d.data()), Report::InSize);
}
