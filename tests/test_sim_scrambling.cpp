// The simulated board undoes what the program's EncodeData produces.
#include "board_descrambler.h"
#include "sim_host.h"
#include "zerodedrv.h"

#include <QtTest>
#include <cstring>

namespace {

SimBoard::Serial serialWithKey(quint32 key)
{
    // W0 carries the key, W1..W3 cancel out pairwise.
    SimBoard::Serial s{};
    // The last word stays zero from s{} and W1 and W2 are equal, so the XOR of all four words is
    // key.
    Bytes::putBe32(s.data(), key);
    Bytes::putBe32(s.data() + 4, 0x13579BDF);
    Bytes::putBe32(s.data() + 8, 0x13579BDF);
    return s;
}

std::array<unsigned char, Report::OutSize> patterned(int seed)
{
    std::array<unsigned char, Report::OutSize> b{};
    // Bytes 2 up to the guard byte get i * 37 + seed * 11 + 5, truncated: byte 2 is 79 for seed 0
    // and 90 for seed 1.
    for (int i = 2; i < Report::Out::ScrambleGuard; ++i)
        b[i] = static_cast<unsigned char>(i * 37 + seed * 11 + 5);
    b[Report::Out::ScrambleByte] = 0x57; // stale scramble byte of an earlier report
    return b;
}

} // namespace

class TestSimScrambling : public QObject
{
    Q_OBJECT
private slots:
    void keyFromSerialIsXorOfBigEndianWords()
    {
        const SimBoard::Serial s = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
        // The four big-endian words are XORed together in order.
        QCOMPARE(BoardDescrambler::keyFromSerial(s.data()), 0x00010203u ^ 0x04050607u ^ 0x08090A0Bu ^ 0x0C0D0E0Fu);
    }

    void boardDecodesEncodeData_data()
    {
        QTest::addColumn<quint32>("key");
        QTest::addColumn<int>("seed");
        const quint32 keys[] = {0x00000001u, 0x12345678u, 0xA5A5A5A5u, 0xFFFFFFFFu, 0x00FF0000u, 0x80000000u};
        for (quint32 key : keys)
            for (int seed = 0; seed < 3; ++seed)
                QTest::addRow("key %08X, pattern %d", key, seed) << key << seed;
    }
    void boardDecodesEncodeData()
    {
        QFETCH(quint32, key);
        QFETCH(int, seed);
        SimHost host(serialWithKey(key));
        // The board must derive exactly the chosen key from this serial.
        QCOMPARE(host.board->key(), key);
        ZerodeDRV link(&host.backend);
        const auto original = patterned(seed);
        for (int report = 0; report < 4; ++report) { // each report draws its own random byte
            auto out = original;
            // EncodeData works in place; out is reset from original each round, so every report
            // encodes the same plain data.
            link.EncodeData(out.data(), key);
            // The encoded report must differ from the plain one.
            QVERIFY(out != original);
            // write hands the bytes to the board as the link would send them; the board records
            // what it decoded.
            QCOMPARE(host.backend.write(host.handle, out.data(), out.size()), Report::OutSize);
            const SimBoard::Command &c = host.board->commands().last();
            QVERIFY(c.scrambled);
            // Everything but the guard byte (cleared) and the scramble byte comes back.
            QCOMPARE(c.data.left(Report::Out::ScrambleGuard),
                     QByteArray(reinterpret_cast<const char *>(original.data()), Report::Out::ScrambleGuard));
        }
    }

    void keyZeroIsTakenPlain_data()
    {
        QTest::addColumn<quint32>("boardKey");
        QTest::newRow("board whose key is 0") << 0u;
        QTest::newRow("board with a key, host not yet identified") << 0xC0FFEE11u;
    }
    void keyZeroIsTakenPlain()
    {
        QFETCH(quint32, boardKey);
        SimHost host(serialWithKey(boardKey));
        ZerodeDRV link(&host.backend);
        auto out = patterned(1);
        // EncodeData is called with 0 as the key; the checks below require the scramble byte 0 and
        // the board to take the report plain, whatever its own key.
        link.EncodeData(out.data(), 0);
        QCOMPARE(int(out[Report::Out::ScrambleByte]), 0);
        host.backend.write(host.handle, out.data(), out.size());
        const SimBoard::Command &c = host.board->commands().last();
        QVERIFY(!c.scrambled);
        QCOMPARE(c.data, QByteArray(reinterpret_cast<const char *>(out.data()), Report::OutSize));
    }

    void reportWithDataInByte63IsTakenPlain()
    {
        // A report with data in byte 63 cannot be scrambled and goes out plain;
        // a host may leave a stale scramble byte beside it, which the board
        // must not take as a sign to "descramble".
        SimHost host(serialWithKey(0x12345678u));
        auto out = patterned(2);
        // Data in the guard byte, with a stale scramble byte beside it.
        out[Report::Out::ScrambleGuard] = 'x';
        out[Report::Out::ScrambleByte] = 0xF3;
        const auto original = out;
        // Written directly, with no EncodeData call.
        host.backend.write(host.handle, out.data(), out.size());
        const SimBoard::Command &c = host.board->commands().last();
        QVERIFY(!c.scrambled);
        QCOMPARE(c.data, QByteArray(reinterpret_cast<const char *>(original.data()), Report::OutSize));
    }

    void scrambledCommandTakesEffect()
    {
        SimHost host(serialWithKey(0x5AA5F00Fu));
        // host.send must deliver this scrambled, as the check below requires; the name starts at
        // offset 3.
        host.send(Report::Cmd::SetDriverName, [](unsigned char *d) { std::memcpy(d + 3, "Axis X", 6); });
        QVERIFY(host.board->commands().last().scrambled);
        QCOMPARE(host.board->name(), QByteArray("Axis X"));
    }
};

QTEST_GUILESS_MAIN(TestSimScrambling)
#include "test_sim_scrambling.moc"
