// The simulated board's boot loader and restart on a manual clock: the update
// cycle, interrupted programming, flash protection, signatures and the
// boot-loader fault knobs.
#include "firmware_header.h"
#include "flash_signature.h"
#include "sim_firmware.h"
#include "sim_host.h"

#include <QtTest>

namespace {

namespace IR = Report::InfoReply;

// OldLow and NewLow are the low version bytes of the application before and after an update; both
// images use the high byte 0x01.
constexpr int OldLow = 0x07;
constexpr int NewLow = 0x09;

/// A board running an application of version 0x01/OldLow.
std::unique_ptr<SimHost> outdatedBoard()
{
    auto host = std::make_unique<SimHost>();
    // The first test reads this board back in application mode with the low version OldLow, so the
    // board starts in its application.
    host->board->loadFlash(SimFirmware::flashImage(0x01, OldLow), true);
    return host;
}

QByteArray deviceInfo(SimHost &host)
{
    // Anything already queued is drained first, so only a reply to this request can match below.
    host.readAll();
    host.send(Report::Cmd::DeviceInfo);
    // Polls for up to 101 ms of manual clock, one millisecond per pass, and returns an empty array
    // when neither form of the reply arrives in that time.
    for (int ms = 0; ms <= 100; ++ms) {
        for (const QByteArray &r : host.readAll()) {
            const unsigned char code = byteAt(r, Report::In::ResponseCode);
            // The boot loader answers with the legacy code, as the restart test checks, so either
            // code ends the wait.
            if (code == Report::Resp::DeviceInfo || code == Report::Resp::DeviceInfoLegacy)
                return r;
        }
        host.advanceMs(1);
    }
    return {};
}

bool signatureValid(const QByteArray &info)
{
    // This four-byte constant is reported only while the application is marked valid: erasing a
    // sector makes the check fail, and WriteSignature makes it pass again.
    return info.mid(IR::Signature, 4) == QByteArray("\xBA\xBE\x3D\xC2", 4);
}

void restartAndReconnect(SimHost &host)
{
    // After Restart the board leaves the bus for its restart time (300 ms unless changed) before
    // it enumerates again, and 2000 ms covers that with room to spare.
    host.send(Report::Cmd::Restart);
    QVERIFY(host.awaitReconnect(2000));
}

void erase(SimHost &host, int sector)
{
    // No reply is awaited, so callers check the effect on the board's state instead.
    host.send(Report::Cmd::EraseSector, [sector](unsigned char *d) { d[Report::FlashCmd::Sector] = static_cast<unsigned char>(sector); });
}

/// Programs one block of @p image; the write's result.
int program(SimHost &host, const QByteArray &image, int address)
{
    // Returns what send returns: Report::OutSize when the report went out, or a negative value
    // once the board is off the bus, which the interrupted-programming test uses to count writes.
    return host.send(Report::Cmd::WriteFlashBlock, [&](unsigned char *d) {
        // The shifts split the address into a 4096-byte sector and a 32-byte block within it:
        // 0x2040 gives sector 2 and subsector 0x102 & 0x7F = 2.
        d[Report::FlashCmd::Sector] = static_cast<unsigned char>(address >> 12);
        d[Report::FlashCmd::Subsector] = static_cast<unsigned char>((address >> 5) & 0x7F);
        // The block's bytes are taken from the same address in the image, so the image must span
        // the whole flash.
        std::copy(image.begin() + address, image.begin() + address + Report::FlashCmd::BlockLength,
                  d + Report::FlashCmd::BlockData);
    });
}

/// The board's reply to a signature request, or an empty array.
QByteArray readSignature(SimHost &host, int sector)
{
    // Queued reports are dropped so that an old SectorSignature reply cannot be taken for this
    // one; after 500 ms with no reply, an empty array comes back.
    host.readAll();
    host.send(Report::Cmd::ReadSectorSignature, [sector](unsigned char *d) { d[Report::FlashCmd::Sector] = static_cast<unsigned char>(sector); });
    return host.awaitReply(Report::Resp::SectorSignature, 500);
}

quint32 imageSignature(const QByteArray &image, int sector)
{
    // The expected value is computed from the host's copy of the image, so a board reply matches
    // only if its flash sector equals the image's.
    return flashSectorSignature(reinterpret_cast<const unsigned char *>(image.constData()), sector);
}

} // namespace

class TestSimBootloader : public QObject
{
    Q_OBJECT
private slots:
    void restartCycleUpdatesTheApplication()
    {
        auto host = outdatedBoard();
        QByteArray info = deviceInfo(*host);
        QCOMPARE(byteAt(info, IR::APVersionLow), quint8(OldLow));
        QCOMPARE(byteAt(info, IR::Mode), SimBoard::ApplicationModeByte);

        // Application -> boot loader: gone from the USB for the restart time.
        host->send(Report::Cmd::Restart);
        unsigned char in[Report::InBufferSize];
        // Right after Restart the handle is dead: a read fails with -1, and the device cannot be
        // reopened until the whole restart time has passed on the manual clock.
        QCOMPARE(host->backend.read(host->handle, in, sizeof in), -1);
        QVERIFY(!host->open());
        // 300 ms is the default restart time: the device is still closed at 299 ms and opens at
        // exactly 300.
        host->clock->advanceMs(299);
        QVERIFY(!host->open());
        host->clock->advanceMs(1);
        QVERIFY(host->open());
        QCOMPARE(host->board->firmware(), SimBoard::Firmware::BootLoader);
        info = deviceInfo(*host);
        QCOMPARE(byteAt(info, IR::Mode), IR::BootloaderMode);
        // The boot loader answers in the legacy format and still carries the old application's
        // signature and version, because nothing has been erased yet.
        QCOMPARE(byteAt(info, Report::In::ResponseCode), Report::Resp::DeviceInfoLegacy);
        QVERIFY(byteAt(info, 1) != IR::LegacyRejectByte1);
        QVERIFY(signatureValid(info));
        QCOMPARE(byteAt(info, IR::APVersionLow), quint8(OldLow));

        // Erase, program, verify, mark, as the program's update does.
        const QByteArray image = SimFirmware::flashImage(0x01, NewLow);
        for (int sector = 7; sector >= 2; --sector)
            erase(*host, sector);
        // Erasing the application sectors alone clears the valid mark, and the reported signature
        // goes with it.
        QVERIFY(!host->board->applicationValid());
        QVERIFY(!signatureValid(deviceInfo(*host)));
        for (int address = FlashMap::ApplicationStart; address < FlashMap::Size; address += FlashMap::BlockSize)
            QCOMPARE(program(*host, image, address), Report::OutSize);
        for (int sector = 2; sector <= 7; ++sector) {
            const QByteArray reply = readSignature(*host, sector);
            QVERIFY(!reply.isEmpty());
            // Each reply names the sector it answers for, followed by a big-endian signature.
            QCOMPARE(int(byteAt(reply, Report::SignatureReply::Sector)), sector);
            QCOMPARE(Bytes::be32(raw(reply) + Report::SignatureReply::Signature), imageSignature(image, sector));
        }
        // Programming and matching signatures do not set the valid mark; only this command does.
        host->send(Report::Cmd::WriteSignature);
        QVERIFY(host->board->applicationValid());

        // Boot loader -> application, now reporting the version from its header.
        restartAndReconnect(*host);
        QCOMPARE(host->board->firmware(), SimBoard::Firmware::Application);
        info = deviceInfo(*host);
        QCOMPARE(byteAt(info, IR::Mode), SimBoard::ApplicationModeByte);
        QCOMPARE(byteAt(info, IR::APVersionHigh), quint8(0x01));
        QCOMPARE(byteAt(info, IR::APVersionLow), quint8(NewLow));
        QVERIFY(signatureValid(info));
        QCOMPARE(host->board->flash(), image);
    }

    void interruptedProgrammingStaysInBootLoader_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::newRow("after the first block") << 1;
        QTest::newRow("after 100 blocks") << 100;
        // Sectors 2 to 7 hold 128 blocks each, 768 in all, so 767 cuts the power one write before
        // the end.
        QTest::newRow("before the last block") << 767;
    }
    void interruptedProgrammingStaysInBootLoader()
    {
        QFETCH(int, blocks);
        auto host = outdatedBoard();
        restartAndReconnect(*host);
        const QByteArray image = SimFirmware::flashImage(0x01, NewLow);
        for (int sector = 7; sector >= 2; --sector)
            erase(*host, sector);
        // The board unplugs once this many WriteFlashBlock commands have been handled; with no
        // replug time given, it stays off until plug() is called.
        host->board->unplugAfterCommands(Report::Cmd::WriteFlashBlock, blocks);
        int written = 0;
        for (int address = FlashMap::ApplicationStart; address < FlashMap::Size; address += FlashMap::BlockSize) {
            // A negative result means the board is gone, so only the writes that went out are
            // counted.
            if (program(*host, image, address) < 0)
                break;
            ++written;
        }
        QCOMPARE(written, blocks); // the write after the cut fails
        QVERIFY(!host->board->isPlugged());

        // Plugging back in starts the boot loader, because the erase cleared the mark and no
        // WriteSignature followed.
        host->board->plug();
        QVERIFY(host->open());
        QCOMPARE(host->board->firmware(), SimBoard::Firmware::BootLoader);
        const QByteArray info = deviceInfo(*host);
        QCOMPARE(byteAt(info, IR::Mode), IR::BootloaderMode);
        QVERIFY(!signatureValid(info));
        // A restart cannot start an application that is not valid.
        restartAndReconnect(*host);
        QCOMPARE(host->board->firmware(), SimBoard::Firmware::BootLoader);
    }

    void phaseCutWithReplug()
    {
        auto host = outdatedBoard();
        restartAndReconnect(*host);
        // The third argument replugs the board 500 ms after the cut, which the two waits pin down:
        // it is not back within 499 ms and is back in the next millisecond.
        host->board->unplugAfterCommands(Report::Cmd::EraseSector, 2, 500);
        erase(*host, 7);
        erase(*host, 6);
        QVERIFY(!host->board->isPlugged());
        QVERIFY(!host->awaitReconnect(499));
        QVERIFY(host->awaitReconnect(1));
        QCOMPARE(host->board->firmware(), SimBoard::Firmware::BootLoader); // erased: not valid
    }

    void erasingAnySectorClearsTheValidMark_data()
    {
        QTest::addColumn<int>("sector");
        // Sectors 2 to 7 are the application sectors; 0 and 1 are tested separately as protected.
        for (int s = 2; s <= 7; ++s)
            QTest::addRow("sector %d", s) << s;
    }
    void erasingAnySectorClearsTheValidMark()
    {
        QFETCH(int, sector);
        // A default SimHost runs an application marked valid, as later tests confirm, so the mark
        // starts set here.
        SimHost host;
        restartAndReconnect(host);
        erase(host, sector);
        QVERIFY(!host.board->applicationValid());
        const QByteArray erased = host.board->flash().mid(sector * FlashMap::SectorSize, FlashMap::SectorSize);
        QCOMPARE(erased, QByteArray(FlashMap::SectorSize, '\xFF'));
        restartAndReconnect(host);
        QCOMPARE(host.board->firmware(), SimBoard::Firmware::BootLoader);
    }

    void bootLoaderSectorsNeverChange()
    {
        SimHost host;
        restartAndReconnect(host);
        const QByteArray before = host.board->flash();
        // Erasing sectors 0 and 1 and writing at 0x1000, inside sector 1, all leave the flash
        // unchanged and the mark set.
        erase(host, 0);
        erase(host, 1);
        program(host, QByteArray(FlashMap::Size, '\0'), 0x1000);
        QCOMPARE(host.board->flash(), before);
        QVERIFY(host.board->applicationValid());
    }

    void programmingWithoutEraseClearsTheValidMark()
    {
        SimHost host;
        restartAndReconnect(host);
        // 0x5000 lies in application sector 5; writing there without an erase first still clears
        // the mark.
        program(host, QByteArray(FlashMap::Size, '\0'), 0x5000);
        QVERIFY(!host.board->applicationValid());
        restartAndReconnect(host);
        QCOMPARE(host.board->firmware(), SimBoard::Firmware::BootLoader);
    }

    void onlyTheSignatureCommandMarksTheApplication()
    {
        SimHost host;
        restartAndReconnect(host);
        erase(host, 2);
        // Every one-byte command code is tried with the sector byte set to 9, and none of them may
        // set the valid mark.
        for (int code = 0; code <= 0xFF; ++code) {
            // Restart is skipped because it would take the board off the bus, and WriteSignature
            // because it is the command that sets the mark.
            if (code == Report::Cmd::Restart || code == Report::Cmd::WriteSignature)
                continue;
            host.send(static_cast<unsigned char>(code), [](unsigned char *d) { d[Report::FlashCmd::Sector] = 9; });
            QVERIFY2(!host.board->applicationValid(), qPrintable(QString::number(code, 16)));
        }
        QCOMPARE(host.board->firmware(), SimBoard::Firmware::BootLoader);
        host.send(Report::Cmd::WriteSignature);
        QVERIFY(host.board->applicationValid());
    }

    void programmingOnlyClearsBits()
    {
        SimHost host;
        restartAndReconnect(host);
        const QByteArray zeros(FlashMap::Size, '\0');
        const QByteArray ones(FlashMap::Size, '\xFF');
        erase(host, 3);
        // Writing zeros and then ones into the same block leaves zeros: a write only clears bits,
        // and setting them again takes an erase.
        program(host, zeros, 0x3000);
        program(host, ones, 0x3000); // needs an erase to take
        QCOMPARE(host.board->flash().mid(0x3000, 32), QByteArray(32, '\0'));
    }

    void applicationIgnoresBootLoaderCommands()
    {
        SimHost host;
        // Without a restart the board is in its application, which must leave the flash and the
        // mark alone and ignore the signature request until the 500 ms wait runs out.
        const QByteArray before = host.board->flash();
        erase(host, 4);
        program(host, QByteArray(FlashMap::Size, '\0'), 0x4000);
        QVERIFY(readSignature(host, 4).isEmpty());
        QCOMPARE(host.board->flash(), before);
        QVERIFY(host.board->applicationValid());
    }

    void signatureAnsweredForAnotherSector()
    {
        SimHost host;
        restartAndReconnect(host);
        // A request for sector 5 now comes back naming sector 6; other sectors still answer for
        // themselves, and clearSignatureAnswers ends the substitution.
        host.board->answerSignatureAs(5, 6);
        QCOMPARE(int(byteAt(readSignature(host, 5), Report::SignatureReply::Sector)), 6);
        QCOMPARE(int(byteAt(readSignature(host, 4), Report::SignatureReply::Sector)), 4);
        host.board->clearSignatureAnswers();
        QCOMPARE(int(byteAt(readSignature(host, 5), Report::SignatureReply::Sector)), 5);
    }

    void corruptedBlockSpoilsItsSector()
    {
        SimHost host;
        restartAndReconnect(host);
        const QByteArray image = SimFirmware::flashImage(0x01, NewLow);
        // Set before the upload, this spoils block 17 of sector 5 as it is programmed, so only
        // sector 5's signature differs from the image's.
        host.board->corruptProgrammedBlock(5, 17);
        for (int sector = 2; sector <= 7; ++sector)
            erase(host, sector);
        for (int address = FlashMap::ApplicationStart; address < FlashMap::Size; address += FlashMap::BlockSize)
            program(host, image, address);
        for (int sector = 2; sector <= 7; ++sector) {
            const quint32 got = Bytes::be32(raw(readSignature(host, sector)) + Report::SignatureReply::Signature);
            if (sector == 5)
                QVERIFY(got != imageSignature(image, sector));
            else
                QCOMPARE(got, imageSignature(image, sector));
        }
        // Only once: programmed again after an erase, the block is right.
        erase(host, 5);
        // Sector 5 spans 0x5000 to 0x5FFF; after an erase, reprogramming it gives the right
        // signature, so the corruption happens only once.
        for (int address = 0x5000; address < 0x6000; address += FlashMap::BlockSize)
            program(host, image, address);
        QCOMPARE(Bytes::be32(raw(readSignature(host, 5)) + Report::SignatureReply::Signature), imageSignature(image, 5));
    }

    void restartTimeIsConfigurable()
    {
        SimHost host;
        // With a 1000 ms restart time, the board is still away at 999 ms and back at 1000.
        host.board->setRestartTimeMs(1000);
        host.send(Report::Cmd::Restart);
        host.clock->advanceMs(999);
        QVERIFY(!host.open());
        host.clock->advanceMs(1);
        QVERIFY(host.open());
    }

    void bootLoaderOverrideInputHoldsTheBoardInItsBootLoader()
    {
        SimHost host;
        // With the override input held while the board is plugged in, the board starts in its boot
        // loader even though its application is valid.
        host.board->setInput(SimBoard::BootloaderOverride, true);
        host.board->unplug();
        host.board->plug();
        QCOMPARE(host.board->firmware(), SimBoard::Firmware::BootLoader);
        // Releasing the input does not leave the boot loader by itself; a restart is needed to
        // start the application.
        host.board->setInput(SimBoard::BootloaderOverride, false);
        QVERIFY(host.open());
        restartAndReconnect(host);
        QCOMPARE(host.board->firmware(), SimBoard::Firmware::Application);
    }

    void signatureOfEverySectorMatchesTheFlash()
    {
        SimHost host;
        restartAndReconnect(host);
        // Sectors 0 and 1 are included, so the boot loader also answers for its own sectors.
        for (int sector = 0; sector < FlashMap::SectorCount; ++sector)
            QCOMPARE(Bytes::be32(raw(readSignature(host, sector)) + Report::SignatureReply::Signature),
                     imageSignature(host.board->flash(), sector));
    }
};

QTEST_GUILESS_MAIN(TestSimBootloader)
#include "test_sim_bootloader.moc"
