// The output-report scrambling, checked against a descrambler written here
// from the board's side of the protocol.
#include "zerodedrv.h"

#include <QtTest>
#include <array>

namespace {

using Buffer = std::array<unsigned char, 65>;

// What the board does with a scrambled report.
Buffer boardDescramble(Buffer d, quint32 key)
{
    const auto k0 = static_cast<unsigned char>(key), k1 = static_cast<unsigned char>(key >> 8),
               k2 = static_cast<unsigned char>(key >> 16), k3 = static_cast<unsigned char>(key >> 24);
    const unsigned char s = d[64];
    d[62] = static_cast<unsigned char>(d[62] + s);
    d[61] = static_cast<unsigned char>(d[61] - s);
    for (int i = 53; i <= 60; ++i) d[i] ^= k0;
    for (int i = 45; i <= 52; ++i) d[i] ^= 0x87;
    for (int i = 37; i <= 44; ++i) d[i] ^= k1;
    for (int i = 29; i <= 36; ++i) d[i] ^= k2;
    for (int i = 21; i <= 28; ++i) d[i] ^= 0x78;
    for (int i = 13; i <= 20; ++i) d[i] ^= k3;
    for (int i = 5; i <= 12; ++i) d[i] ^= k0;
    d[4] ^= d[14];
    d[3] ^= (k2 | 0x77);
    d[2] ^= s;
    return d;
}

Buffer payload(int pattern)
{
    Buffer b{};
    for (int i = 2; i < 63; ++i) {
        switch (pattern) {
        case 0: b[i] = 0; break;
        case 1: b[i] = static_cast<unsigned char>(i); break;
        default: b[i] = static_cast<unsigned char>((i * 97 + 13) ^ 0x5A); break;
        }
    }
    b[63] = 0;
    b[64] = 0x5B; // stale scramble byte of an earlier report (0x13 bits set)
    return b;
}

} // namespace

Q_DECLARE_METATYPE(Buffer)

class TestScrambling : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<quint32>("key");
        QTest::addColumn<Buffer>("original");
        const quint32 keys[] = {0x00000001u, 0x12345678u, 0xA5A5A5A5u, 0xFFFFFFFFu, 0x00FF0000u};
        for (quint32 key : keys) {
            for (int pattern = 0; pattern < 3; ++pattern) {
                QTest::addRow("key %08x pattern %d", key, pattern) << key << payload(pattern);
            }
        }
    }
    void roundTrip()
    {
        QFETCH(quint32, key);
        QFETCH(Buffer, original);
        ZerodeDRV link;
        for (int report = 0; report < 8; ++report) { // several random bytes per key
            Buffer sent = original;
            link.EncodeData(sent.data(), key);
            QCOMPARE(sent[0], original[0]);
            QCOMPARE(sent[1], original[1]);
            QCOMPARE(sent[63], 0);
            QCOMPARE(sent[64] & 0x13, 0x13);
            QVERIFY(sent[2] != original[2]); // the command byte is always hidden
            const Buffer decoded = boardDescramble(sent, key);
            QVERIFY(std::equal(decoded.begin(), decoded.begin() + 64, original.begin()));
        }
    }

    void keyZeroSendsTheBufferAsFilled()
    {
        ZerodeDRV link;
        const Buffer original = payload(2);
        Buffer sent = original;
        link.EncodeData(sent.data(), 0);
        QVERIFY(std::equal(sent.begin(), sent.begin() + 64, original.begin()));
        QCOMPARE(sent[64], 0);
    }

    // Byte 63 in use (a 61-byte name) cannot be scrambled: the report goes
    // out plain, and byte 64 says so rather than keeping a stale scramble byte.
    void nonzeroByte63SendsUnscrambled()
    {
        ZerodeDRV link;
        Buffer original = payload(1);
        original[63] = 0x01;
        QCOMPARE(original[64] & 0x13, 0x13); // stale: it would read as scrambled
        Buffer sent = original;
        link.EncodeData(sent.data(), 0x12345678u);
        QVERIFY(std::equal(sent.begin(), sent.begin() + 64, original.begin()));
        QCOMPARE(sent[64], 0);
    }
};

QTEST_GUILESS_MAIN(TestScrambling)
#include "test_scrambling.moc"
