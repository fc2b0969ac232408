// The sector flash signature, and the application header in a flash image.
#include "firmware_header.h"
#include "flash_signature.h"
#include "sim_firmware.h"

#include <QtTest>
#include <vector>

class TestSimFlashSignature : public QObject
{
    Q_OBJECT
private slots:
    void checkValues_data()
    {
        // pattern selects the byte content: 0 for all zeros, 1 for all 0xFF, and 2 for the offset
        // within the sector modulo 256.
        QTest::addColumn<int>("pattern");
        QTest::addColumn<quint32>("signature");
        QTest::newRow("all zero") << 0 << 0x00000000u;
        QTest::newRow("all 0xFF") << 1 << 0xA0000280u;
        QTest::newRow("i mod 256") << 2 << 0xD2D2D78Fu;
    }
    void checkValues()
    {
        QFETCH(int, pattern);
        QFETCH(quint32, signature);
        // The same sector content in every sector: the sector number must not matter.
        std::vector<unsigned char> flash(FlashMap::Size);
        for (int i = 0; i < FlashMap::Size; ++i) {
            // The offset is taken within the sector, so every sector holds the same bytes and must
            // give the same signature.
            const int offset = i % FlashMap::SectorSize;
            flash[i] = pattern == 0 ? 0 : pattern == 1 ? 0xFF : static_cast<unsigned char>(offset % 256);
        }
        for (int sector = 0; sector < FlashMap::SectorCount; ++sector)
            QCOMPARE(flashSectorSignature(flash.data(), sector), signature);
        // flashSignatureOf reads one sector from the pointer it is given, as its call on a lone
        // sector below shows, so on the whole image it sees sector 0.
        QCOMPARE(flashSignatureOf(flash.data()), signature);
    }

    void everyRowAndBitCounts()
    {
        std::vector<unsigned char> sector(FlashMap::SectorSize, 0);
        const quint32 zero = flashSignatureOf(sector.data());
        // 0x80 sets only a byte's top bit. Positions 15 and 16 lie on either side of a 16-byte
        // boundary, 4080 starts the last 16 bytes and 4095 is the last byte.
        for (int position : {0, 15, 16, 2047, 4080, 4095}) {
            sector[position] = 0x80;
            QVERIFY2(flashSignatureOf(sector.data()) != zero, qPrintable(QString::number(position)));
            sector[position] = 0;
        }
    }

    void imagesCarryTheirVersion()
    {
        const QByteArray image = SimFirmware::flashImage(0x01, 0x07);
        QCOMPARE(image.size(), FlashMap::Size);
        const AppHeader::Version v = AppHeader::read(reinterpret_cast<const unsigned char *>(image.constData()));
        QVERIFY(v.present);
        QCOMPARE(v.high, 0x01);
        QCOMPARE(v.low, 0x07);
        // Same boot loader, different application.
        const QByteArray other = SimFirmware::flashImage(0x01, 0x09);
        // Both images share the bytes before the application start, which is the boot loader,
        // while every application sector's signature differs between versions 0x07 and 0x09.
        QCOMPARE(image.left(FlashMap::ApplicationStart), other.left(FlashMap::ApplicationStart));
        const auto *a = reinterpret_cast<const unsigned char *>(image.constData());
        const auto *b = reinterpret_cast<const unsigned char *>(other.constData());
        for (int sector = FlashMap::FirstApplicationSector; sector < FlashMap::SectorCount; ++sector)
            QVERIFY(flashSectorSignature(a, sector) != flashSectorSignature(b, sector));
    }

    void erasedFlashHasNoHeader()
    {
        std::vector<unsigned char> flash(FlashMap::Size, FlashMap::ErasedByte);
        const AppHeader::Version v = AppHeader::read(flash.data());
        QVERIFY(!v.present);
        // An erased header still reads as version 0xFF/0xFF, with present set to false to mark it
        // absent.
        QCOMPARE(v.high, 0xFF);
        QCOMPARE(v.low, 0xFF);
    }
};

QTEST_GUILESS_MAIN(TestSimFlashSignature)
#include "test_sim_flash_signature.moc"
