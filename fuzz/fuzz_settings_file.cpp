// Settings files: arbitrary bytes written to a .kss file, loaded into the
// link's records as the window loads them, then written to a board as the
// driver values (0x80). Whatever the file held, every register field of the
// payload stays inside its bits, the constant bits hold their constants, no
// value wraps into another, and a write the link refuses sends nothing.
//
// The window shows the loaded values in its controls and reads the controls
// back: the register codes of the three times come from their sliders and
// the gate-driver codes from the pre-driver speed, both by the conversions of
// DriverEncoding that the controls use; that is done here. The controls' own
// range limits (spin boxes, combo boxes) live in the widgets and are not
// applied, so the encoder meets values no control would let through: it has
// to keep its fields inside their bits on its own.
//
// Input: the file's bytes.

#include "fuzz_link.h"

#include "byte_order.h"
#include "driver_encoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using FuzzLink::Session;

QTemporaryDir *folder = nullptr;

/// Writes @p data to a file of its own: QSettings caches what it has parsed by
/// path, and a file rewritten within the same millisecond at the same size
/// would not be read again.
QString writeFile(const std::uint8_t *data, std::size_t size)
{
    static unsigned long count = 0;
    const QString path = folder->filePath(QStringLiteral("%1.kss").arg(++count));
    QFile file(path);
    FUZZ_REQUIRE(file.open(QIODevice::WriteOnly));
    FUZZ_REQUIRE(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    return path;
}

/// The driver values as the window holds them after showing a loaded file.
void setCodesAsTheControls(DrvSettingsRecord &s)
{
    const DriverEncoding::PredriverCodes codes = DriverEncoding::predriverCodes(s.PredriverSpeed);
    s.DTIME = codes.DTIME;
    s.TDRIVE = codes.TDRIVE;
    s.IDRIVE = codes.IDRIVE;
    s.TBLANK = DriverEncoding::blankingCodeFromTime(s.BlankingTime);
    s.TDECAY = DriverEncoding::halfMicrosecondCodeFromTime(s.MixedDecayTime);
    s.TOFF = DriverEncoding::halfMicrosecondCodeFromTime(s.FixedOffTime);
}

quint32 bits(quint32 word, int shift, quint32 mask)
{
    return (word >> shift) & mask;
}

/// A current word: an 8-bit code and a 2-bit gain index, nothing above; no code
/// for nothing (a current of 0, below or not a number).
void checkCurrentWord(quint32 word, double amperes)
{
    FUZZ_REQUIRE((word & ~0x3FFu) == 0);
    if (!(amperes > 0.0))
        FUZZ_REQUIRE(bits(word, 0, 0xFF) == 0);
}

/// The 0x80 payload of @p out (plain, report ID first) against the settings it was made from.
void checkPayload(const unsigned char *out, const DrvSettingsRecord &s)
{
    namespace P = Report::DriverValuesCmd;
    const quint32 ctrl = Bytes::le16(out + P::CtrlReg);
    const quint32 current = Bytes::le16(out + P::CurrentReg);
    const quint32 offTime = Bytes::le16(out + P::OffTimeReg);
    const quint32 blank = Bytes::le16(out + P::BlankReg);
    const quint32 decay = Bytes::le16(out + P::DecayReg);
    const quint32 drive = Bytes::le16(out + P::DriveReg);

    // CtrlReg: bit 0 set; bits 3-6 step mode, 8-9 gain, 10-11 dead time; the rest clear.
    FUZZ_REQUIRE((ctrl & ~0xF79u) == 0 && bits(ctrl, 0, 1) == 1);
    FUZZ_REQUIRE(bits(ctrl, 3, 0xF) == quint32(s.StepMode));
    FUZZ_REQUIRE(bits(ctrl, 10, 0x3) == quint32(s.DTIME));
    // CurrentReg: the 8-bit code under the constant 0x700.
    FUZZ_REQUIRE((current & 0xFF00u) == 0x700u);
    if (!(s.FullScaleCurrent > 0.0))
        FUZZ_REQUIRE(bits(current, 0, 0xFF) == 0);
    // OffTimeReg, BlankReg, DecayReg: an 8-bit code under one flag or the decay mode.
    FUZZ_REQUIRE((offTime & ~0x1FFu) == 0);
    FUZZ_REQUIRE(bits(offTime, 0, 0xFF) == quint32(s.TOFF) && bits(offTime, 8, 1) == quint32(s.PWMMode));
    FUZZ_REQUIRE((blank & ~0x1FFu) == 0);
    FUZZ_REQUIRE(bits(blank, 0, 0xFF) == quint32(s.TBLANK) && bits(blank, 8, 1) == quint32(s.AdaptiveBlanking > 0));
    FUZZ_REQUIRE((decay & ~0x7FFu) == 0);
    FUZZ_REQUIRE(bits(decay, 0, 0xFF) == quint32(s.TDECAY) && bits(decay, 8, 0x7) == quint32(s.DecayMode));
    // Reg5 constant; DriveReg: 0xF, then TDRIVE twice and IDRIVE twice.
    FUZZ_REQUIRE(Bytes::le16(out + P::Reg5) == 0xF00u);
    FUZZ_REQUIRE((drive & ~0xFFFu) == 0 && bits(drive, 0, 0xF) == 0xF);
    FUZZ_REQUIRE(bits(drive, 4, 0x3) == quint32(s.TDRIVE) && bits(drive, 6, 0x3) == quint32(s.TDRIVE));
    FUZZ_REQUIRE(bits(drive, 8, 0x3) == quint32(s.IDRIVE) && bits(drive, 10, 0x3) == quint32(s.IDRIVE));
    FUZZ_REQUIRE(Bytes::le16(out + P::Reg7) == 0);

    // The extra words: a temperature saturated to its byte, two current words.
    FUZZ_REQUIRE(out[P::TempLimit] == std::clamp(s.TemperatureLimit, 0, 255));
    checkCurrentWord(Bytes::le16(out + P::IdleCurrent), s.IdleCurrent);
    checkCurrentWord(Bytes::le16(out + P::ReducedCurrent), s.ReducedCurrent);
    FUZZ_REQUIRE(out[P::I2CAddress] == s.I2CAddress);
    const unsigned char mode = s.AutoRunMode         ? Report::DriverModeCode::AutoRun
                               : s.BINxButtonsMode ? Report::DriverModeCode::BinxUpDown
                               : s.PWMMode         ? Report::DriverModeCode::DcMotor
                                                   : Report::DriverModeCode::Default;
    FUZZ_REQUIRE(out[P::Mode] == mode);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::start();
    folder = new QTemporaryDir; // removed with its files when the run ends
    FUZZ_REQUIRE(folder->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Session session;
    ZerodeDRV &link = session.link;
    link.USBEnumTimerHandler();
    FUZZ_REQUIRE(link.Connected);
    session.drain();

    const QString path = writeFile(data, size);
    link.LoadSettingsFile(path);
    QFile::remove(path);
    DrvSettingsRecord &s = link.DrvSettings;
    setCodesAsTheControls(s);
    const DrvSettingsRecord loaded = s;

    const std::size_t before = session.board->commands.size();
    const bool written = link.WriteDriverValues();
    const std::size_t sent = session.board->commands.size() - before;

    // Without a step mode and a decay mode there are no registers to send.
    const bool refused = s.StepMode < 0 || s.StepMode > DriverEncoding::StepModeMaximum || s.DecayMode < 0
        || s.DecayMode > DriverEncoding::DecayModeMaximum;
    FUZZ_REQUIRE(written == !refused);
    FUZZ_REQUIRE(link.TransferBusy == 0);
    if (refused) {
        FUZZ_REQUIRE(sent == 0);
        return 0;
    }
    FUZZ_REQUIRE(sent == 1);
    const QByteArray &command = session.board->commands.back();
    FUZZ_REQUIRE(command.size() == Report::OutSize);
    const auto *out = reinterpret_cast<const unsigned char *>(command.constData());
    FUZZ_REQUIRE(out[Report::Out::Command] == Report::Cmd::WriteDriverValues);
    checkPayload(out, loaded);
    return 0;
}
