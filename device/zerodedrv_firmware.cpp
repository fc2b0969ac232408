// Firmware maintenance: the check after each device-information read, the
// restart into the boot loader and the full update from the carried image.
#include "zerodedrv.h"

#include "board_codecs.h"
#include "flash_signature.h"
#include "user_prompt.h"

#include <QtGlobal>

namespace {

constexpr int SignatureSettleMs = 20;
constexpr int SignatureReplyMs = 500;
constexpr int ApplicationSectors = FlashMap::SectorCount - FlashMap::FirstApplicationSector;

const char *const MismatchTitle = "Device firmware mismatch detected.";
const char *const CorruptionTitle = "Device firmware corruption detected.";
const char *const CrcFailedText = "Device disconnected during CRC check or CRC(s) failed. Please reconnect device.";
const char *const StandInOptIn = "ZERODE60_ALLOW_STAND_IN_FIRMWARE";

/// Asks through the link's prompt; the text is logged once the box has closed.
bool ask(ZerodeDRV &link, const char *title, const QString &text)
{
    const bool ok = link.Prompt && link.Prompt->askOkCancel(QString::fromLatin1(title), text);
    link.LogLine(text);
    return ok;
}

/// Instead of writing the stand-in into a board that may be real.
void refuseStandIn(ZerodeDRV &link)
{
    link.LogLine(QString::fromLatin1(ZerodeDRV::StandInRefusal));
    link.LastUpdateOutcome = ZerodeDRV::UpdateOutcome::Refused;
}

/// Requests the signature of @p sector and waits for the reply that names it.
ZerodeDRV::Reply readSignature(ZerodeDRV &link, int sector, quint32 &signature)
{
    link.ReadSectorSignature(sector);
    if (!link.Connected)
        return ZerodeDRV::Reply::LinkLost;
    link.DelayMs(SignatureSettleMs);
    const ZerodeDRV::Reply reply = link.waitForReply(
        [sector](const unsigned char *report) { return decodeSectorSignature(report).Sector == sector; },
        SignatureReplyMs);
    if (reply == ZerodeDRV::Reply::Answered)
        signature = decodeSectorSignature(link.InReport).Signature;
    return reply;
}

/// The phases of the update, and how it ended.
ZerodeDRV::UpdateOutcome runUpdate(ZerodeDRV &link)
{
    link.LogLine(QStringLiteral("Starting full update..."));
    link.LogLine(QStringLiteral("Erasing sectors..."));
    for (int sector = FlashMap::SectorCount - 1; sector >= FlashMap::FirstApplicationSector; --sector)
        link.EraseSector(sector);
    if (!link.Connected) {
        link.LogLine(QStringLiteral("Device disconnected during erase. Please reconnect device."));
        return ZerodeDRV::UpdateOutcome::LostDuringErase;
    }

    link.LogLine(QStringLiteral("Erasing done!"));
    link.LogLine(QStringLiteral("Uploading new FW..."));
    for (int address = FlashMap::ApplicationStart; address < FlashMap::Size && link.Connected;
         address += FlashMap::BlockSize)
        link.WriteFlashBlock(address);
    if (!link.Connected) {
        link.LogLine(QStringLiteral("Device disconnected during upload. Please reconnect device."));
        return ZerodeDRV::UpdateOutcome::LostDuringUpload;
    }

    link.LogLine(QStringLiteral("Uploading OK."));
    link.ClearHIDReadBuffer();
    link.LogLine(QStringLiteral("Reading CRCs..."));
    int matched = 0;
    for (int sector = FlashMap::FirstApplicationSector; sector < FlashMap::SectorCount && link.Connected; ++sector) {
        link.ClearHIDReadBuffer();
        if (!link.Connected)
            break;
        quint32 signature = 0;
        const ZerodeDRV::Reply read = readSignature(link, sector, signature);
        if (read == ZerodeDRV::Reply::LinkLost)
            break;
        if (read == ZerodeDRV::Reply::Silent)
            continue; // counts as not matched
        const bool ok = signature == ZerodeDRV::CalculateCRC(sector, link.CarriedImage);
        matched += ok ? 1 : 0;
        link.LogLine(QString::asprintf("CRC %d is %s.", sector, ok ? "OK" : "NOK"));
    }

    // Only a board that still answers and holds exactly the carried image is
    // marked valid; otherwise it stays in its boot loader and is offered the
    // update again when it next connects.
    if (!link.Connected || matched != ApplicationSectors || link.WriteSignature() <= 0) {
        link.LogLine(QString::fromLatin1(CrcFailedText));
        return ZerodeDRV::UpdateOutcome::VerifyFailed;
    }
    link.LogLine(QStringLiteral("Firmware verified and marked valid."));
    link.RestartDevice();
    return ZerodeDRV::UpdateOutcome::Marked;
}

} // namespace

ZerodeDRV::ImageWrite ZerodeDRV::CarriedImageWrite() const
{
    if (!StandInImage::is(CarriedImage) || !Hid().reachesRealBoards())
        return ImageWrite::Allowed;
    return qEnvironmentVariable(StandInOptIn) == QLatin1String("1") ? ImageWrite::StandInAllowed
                                                                    : ImageWrite::StandInRefused;
}

void ZerodeDRV::CheckFirmware()
{
    const bool updateNeeded = !Info.FirmwareUpToDate || (Info.BootloaderMode && !Info.SignatureValid);
    if (!updateNeeded)
        return;
    // Instead of a question whose OK would be refused, or a restart for an
    // update that cannot follow.
    if (CarriedImageWrite() == ImageWrite::StandInRefused) {
        refuseStandIn(*this);
        return;
    }
    const AppHeader::Version carried = AppHeader::read(CarriedImage);
    const QString mismatch =
        QString::asprintf("Device firmware mismatch detected. Device FW version: 0x%02X%02X, update version: "
                          "0x%02X%02X. ",
                          unsigned(Info.APVersionHigh), unsigned(Info.APVersionLow), unsigned(carried.high),
                          unsigned(carried.low));
    if (!Info.BootloaderMode) {
        if (ask(*this, MismatchTitle, mismatch + QStringLiteral("Click OK to restart device and update FW."))) {
            PendingUpdateSerial = Info.SerialText;
            RestartDevice();
        }
        return;
    }
    if (!Info.SignatureValid) {
        if (ask(*this, CorruptionTitle,
                QStringLiteral("Device firmware corruption detected. Click OK to update the FW.")))
            FullFirmwareUpdate();
        return;
    }
    // The board this program has just restarted for its update is not asked twice.
    if (PendingUpdateSerial != Info.SerialText
        && !ask(*this, MismatchTitle, mismatch + QStringLiteral("Click OK to update FW.")))
        return;
    FullFirmwareUpdate();
    PendingUpdateSerial.clear();
}

int ZerodeDRV::RestartDevice()
{
    LogLine(QStringLiteral("Restarting device..."));
    OutReport[Report::Out::Command] = Report::Cmd::Restart;
    return SendReport();
}

bool ZerodeDRV::FullFirmwareUpdate()
{
    const ImageWrite write = CarriedImageWrite();
    if (write == ImageWrite::StandInRefused) {
        refuseStandIn(*this);
        return false;
    }
    if (write == ImageWrite::StandInAllowed)
        LogLine(QStringLiteral("Flashing this build's stand-in firmware image, as %1=1 allows.")
                    .arg(QLatin1String(StandInOptIn)));
    // Started from the window the receive tick runs again afterwards, so that
    // a board that restarted or failed is noticed and found again; within a
    // device-information request that request starts it again.
    const BlockingRequest request(*this);
    LastUpdateOutcome = runUpdate(*this);
    return LastUpdateOutcome == UpdateOutcome::Marked;
}

// Every erase, program and mark goes through these three, so no caller gets
// past the stand-in rule.
int ZerodeDRV::EraseSector(int sector)
{
    if (CarriedImageWrite() == ImageWrite::StandInRefused)
        return 0;
    encodeEraseSector(OutReport, sector);
    return SendReport();
}

int ZerodeDRV::WriteFlashBlock(int address)
{
    if (CarriedImageWrite() == ImageWrite::StandInRefused)
        return 0;
    encodeFlashBlock(OutReport, CarriedImage, address);
    FWProgressValue = address / FlashMap::BlockSize;
    emit newFWProgressValueAvailable();
    return SendReport();
}

int ZerodeDRV::WriteSignature()
{
    if (CarriedImageWrite() == ImageWrite::StandInRefused)
        return 0;
    OutReport[Report::Out::Command] = Report::Cmd::WriteSignature;
    return SendReport();
}

int ZerodeDRV::ReadSectorSignature(int sector)
{
    encodeReadSectorSignature(OutReport, sector);
    return SendReport();
}

uint ZerodeDRV::CalculateCRC(int nSector, const unsigned char *Flash)
{
    return flashSectorSignature(Flash, nSector);
}
