/*
 * Converts the board's fixed-layout reports to and from the program's records. Decoders read info,
 * real-time, driver-value, trajectory-setting, name and sector-signature replies from a raw
 * buffer; encoders write the command byte and their own fields into an outgoing buffer and leave
 * its other bytes alone. Offsets and masks come from the Report namespaces, and multi-byte fields
 * go through Bytes: big-endian for the info reply, the real-time voltage, temperature, position
 * and speed and the sector signature, little-endian elsewhere. The real-time decoder starts from
 * the previous RTData, so filter histories and the temperature average carry over from report to
 * report.
 */
#include "board_codecs.h"

#include "byte_order.h"
#include "driver_encoding.h"
#include "report_layout.h"

#include <QByteArray>
#include <algorithm>
#include <numeric>

namespace {

// With rawToSupplyVoltage, this threshold needs a raw reading of 112 or more; 111 gives about
// 7.9998 V.
constexpr double MotorPowerThresholdV = 8.0;
// Turns the report's tick count into a per-second rate: a count of 50 gives 1000.
constexpr int TickCountPeriodsPerSecond = 20;

double rawToSupplyVoltage(unsigned raw)
{
    // A full count of 1024 gives 3.3 × 49.2 / 2.2 = 73.8 V; raw 512 gives 36.9 V.
    return raw * (1.0 / 1024.0) * 3.3 * 49.2 / 2.2;
}

double rawToTemperature(unsigned raw)
{
    // Raw 200 gives 25.0.
    return raw * 0.125;
}

// Pushes a sample into a newest-first history of five and returns the mean
// of the three middle samples.
double filterSample(double (&history)[5], double sample)
{
    // Shifts entries 0 to 3 into 1 to 4, dropping the oldest sample before the new one goes to the
    // front.
    std::copy_backward(history, history + 4, history + 5);
    history[0] = sample;
    const auto [low, high] = std::minmax_element(history, history + 5);
    const double sum = std::accumulate(history, history + 5, 0.0);
    // Dropping one highest and one lowest value removes a single outlier either way: history {10,
    // 12, 11, 50, 9} gives (92 − 50 − 9) / 3 = 11.
    return (sum - *high - *low) / 3.0;
}

// Length of the longest prefix of @p utf8 of at most @p limit bytes that does
// not end inside a multi-byte character, so the board never gets a broken one.
int utf8PrefixLength(const QByteArray &utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8.size();
    // The byte at index limit is the first one cut off. With limit 3 and bytes 61 E2 82 AC, bytes
    // 3 and 2 are continuation bytes and byte 1 is not, so the length drops to 1 and the
    // three-byte character is left out whole.
    int length = limit;
    // A continuation byte (10xxxxxx) at the cut means the cut splits a character.
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

} // namespace

bool isDeviceInfoReply(const unsigned char *report)
{
    const unsigned char code = report[Report::In::ResponseCode];
    // A reply with the current code is always accepted; a legacy-code reply counts only when byte
    // 1 differs from LegacyRejectByte1.
    return code == Report::Resp::DeviceInfo
        || (code == Report::Resp::DeviceInfoLegacy && report[1] != Report::InfoReply::LegacyRejectByte1);
}

DeviceInfo decodeDeviceInfo(const unsigned char *report, AppHeader::Version carried)
{
    namespace IR = Report::InfoReply;
    DeviceInfo info;
    info.BLVersionHigh = report[IR::BLVersionHigh];
    info.BLVersionLow = report[IR::BLVersionLow];
    info.APVersionHigh = report[IR::APVersionHigh];
    info.APVersionLow = report[IR::APVersionLow];
    info.Mode = report[IR::Mode];
    info.BootloaderMode = info.Mode == IR::BootloaderMode;
    // Both application version bytes must equal the carried version exactly.
    info.FirmwareUpToDate = info.APVersionHigh == carried.high && info.APVersionLow == carried.low;
    info.SignatureValid = std::equal(IR::SignatureBytes, IR::SignatureBytes + 4, report + IR::Signature);
    // W3 first, each word's bytes in ascending position.
    for (int word = 3; word >= 0; --word) {
        const unsigned char *w = report + IR::Serial + 4 * word;
        // Each group is "0x" plus eight hex digits, so the full text is four groups and three
        // dashes, 43 characters.
        info.SerialText += QString::asprintf("0x%02X%02X%02X%02X", w[0], w[1], w[2], w[3]);
        if (word > 0)
            info.SerialText += QLatin1Char('-');
    }
    return info;
}

quint32 decodeReportKey(const unsigned char *report)
{
    // Folds the 16-byte serial into 32 bits by XOR of its four big-endian words.
    quint32 key = 0;
    for (int word = 0; word < 4; ++word)
        key ^= Bytes::be32(report + Report::InfoReply::Serial + 4 * word);
    return key;
}

double decodeInfoTemperature(const unsigned char *report)
{
    return rawToTemperature(Bytes::be16(report + Report::InfoReply::Temperature));
}

RTData decodeRealTime(const unsigned char *report, const RTData &previous)
{
    namespace RT = Report::RtReport;
    // Copying previous keeps the filter histories and every field this report does not set.
    RTData d = previous;
    d.SupplyVoltage = rawToSupplyVoltage(Bytes::be16(report + RT::SupplyVoltage));
    // Each report moves the temperature halfway towards the new reading.
    d.Temperature = (rawToTemperature(Bytes::be16(report + RT::Temperature)) + previous.Temperature) * 0.5;
    // The threshold is tested on this report's unfiltered voltage, so one low sample clears
    // MotorPowerAvailable.
    d.MotorPowerAvailable = d.SupplyVoltage >= MotorPowerThresholdV;
    // Runs after the averaging, so the temperature history gets the smoothed value rather than the
    // raw reading.
    filterRealTime(d);
    d.TrajCalcTickRate = Bytes::le16(report + RT::TickCount) * TickCountPeriodsPerSecond;

    // Bits outside FaultMask are dropped; only masked faults make FaultFlags nonzero and zero the
    // current below.
    d.FaultFlags = report[RT::Faults] & RT::FaultMask;
    d.DriverState = report[RT::DriverState];
    d.DriverMode = report[RT::DriverMode];

    const unsigned char inputs = report[RT::InputBits];
    d.InBootloaderOverride = inputs & RT::BootloaderOverride;
    d.DriverEnabled = inputs & RT::Enable;
    d.InStep = inputs & RT::Step;
    d.InDir = inputs & RT::Dir;
    d.InBin1 = inputs & RT::Bin1;
    d.InBin2 = inputs & RT::Bin2;
    d.InEndSwitch = inputs & RT::EndSwitch;

    // Only the low two bits of the gain byte reach the decoder.
    d.MotorCurrent = (d.MotorPowerAvailable && d.DriverEnabled && d.FaultFlags == 0)
        ? DriverEncoding::decodeCurrent(report[RT::CurrentTorque], report[RT::CurrentGain] & 0x03)
        : 0.0;

    // Read as signed, so 0xFFFFFFFF gives −1.
    d.CurrentPosition = static_cast<qint32>(Bytes::be32(report + RT::Position));
    d.CurrentSpeed = static_cast<qint32>(Bytes::be32(report + RT::Speed));
    return d;
}

void filterRealTime(RTData &data)
{
    data.SupplyVoltageFiltered = filterSample(data.VoltageHistory, data.SupplyVoltage);
    data.TemperatureFiltered = filterSample(data.TemperatureHistory, data.Temperature);
}

BoardDriverValues decodeDriverValues(const unsigned char *report)
{
    namespace P = Report::DriverValuesReply;
    BoardDriverValues v;
    DriverRegistersRecord &r = v.Registers;
    r.CtrlReg = Bytes::le16(report + P::CtrlReg);
    r.CurrentReg = Bytes::le16(report + P::CurrentReg);
    r.OffTimeReg = Bytes::le16(report + P::OffTimeReg);
    r.BlankReg = Bytes::le16(report + P::BlankReg);
    r.DecayReg = Bytes::le16(report + P::DecayReg);
    r.Reg5 = Bytes::le16(report + P::Reg5);
    r.DriveReg = Bytes::le16(report + P::DriveReg);
    r.Reg7 = Bytes::le16(report + P::Reg7);
    r.TempLimitWord = report[P::TempLimit];
    r.IdleCurrentWord = Bytes::le16(report + P::IdleCurrent);
    r.ReducedCurrentWord = Bytes::le16(report + P::ReducedCurrent);
    v.I2CAddress = report[P::I2CAddress];
    v.ModeCode = report[P::Mode];
    return v;
}

TrajectorySettingsRecord decodeOtherSettings(const unsigned char *report, TrajectorySettingsRecord previous)
{
    namespace P = Report::OtherSettingsReply;
    // Works on the by-value copy of previous, so fields the reply lacks, such as FinalPosition,
    // RequestedSpeed and the position limits, keep their earlier values.
    TrajectorySettingsRecord &t = previous;
    t.MaxSpeed = static_cast<qint32>(Bytes::le32(report + P::MaxSpeed));
    t.MaxAccel = static_cast<qint32>(Bytes::le32(report + P::MaxAccel));
    t.MaxDecel = static_cast<qint32>(Bytes::le32(report + P::MaxDecel));
    t.EnableEndSwitch = report[P::Flags] & P::EnableEndSwitch;
    t.NCTypeSwitch = report[P::Flags] & P::NCTypeSwitch;
    t.AutoRunInvertDirection = report[P::Flags] & P::AutoRunInvertDirection;
    t.BIN1Steps = static_cast<qint32>(Bytes::le32(report + P::BIN1Steps));
    t.BIN2Steps = static_cast<qint32>(Bytes::le32(report + P::BIN2Steps));
    return t;
}

QString decodeDriverName(const unsigned char *report)
{
    QString name;
    // Every byte of the range is scanned. Bytes below 32, including the zero padding written by
    // encodeDriverName, are skipped rather than ending the name, and each other byte becomes one
    // Latin-1 character.
    for (int i = Report::NameReply::First; i <= Report::NameReply::Last; ++i) {
        if (report[i] >= 32)
            name.append(QChar::fromLatin1(static_cast<char>(report[i])));
    }
    return name;
}

SectorSignature decodeSectorSignature(const unsigned char *report)
{
    namespace SR = Report::SignatureReply;
    return {report[SR::Sector], Bytes::be32(report + SR::Signature)};
}

void encodeDriverValues(unsigned char *out, const DriverRegistersRecord &r, unsigned char modeCode, int i2cAddress)
{
    namespace P = Report::DriverValuesCmd;
    out[Report::Out::Command] = Report::Cmd::WriteDriverValues;
    Bytes::putLe16(out + P::CtrlReg, r.CtrlReg);
    Bytes::putLe16(out + P::CurrentReg, r.CurrentReg);
    Bytes::putLe16(out + P::OffTimeReg, r.OffTimeReg);
    Bytes::putLe16(out + P::BlankReg, r.BlankReg);
    Bytes::putLe16(out + P::DecayReg, r.DecayReg);
    Bytes::putLe16(out + P::Reg5, r.Reg5);
    Bytes::putLe16(out + P::DriveReg, r.DriveReg);
    // Reg7 is always sent as zero, whatever the record holds.
    Bytes::putLe16(out + P::Reg7, 0);
    out[P::Mode] = modeCode;
    // Only the low byte of the temperature-limit word is sent; i2cAddress is likewise cut to eight
    // bits.
    out[P::TempLimit] = static_cast<unsigned char>(r.TempLimitWord & 0xFF);
    Bytes::putLe16(out + P::IdleCurrent, r.IdleCurrentWord);
    Bytes::putLe16(out + P::ReducedCurrent, r.ReducedCurrentWord);
    out[P::I2CAddress] = static_cast<unsigned char>(i2cAddress);
}

void encodeDriverName(unsigned char *out, const QString &name)
{
    namespace N = Report::DriverNameCmd;
    out[Report::Out::Command] = Report::Cmd::SetDriverName;
    // Clearing the whole field first leaves zeros after a shorter name.
    std::fill(out + N::First, out + N::Last + 1, 0);
    const QByteArray bytes = name.toUtf8();
    // A name over MaxBytes is cut at a character boundary, so it may end up shorter than the
    // limit.
    const int length = utf8PrefixLength(bytes, N::MaxBytes);
    std::copy(bytes.constBegin(), bytes.constBegin() + length, out + N::First);
}

void encodeEnableDriver(unsigned char *out, bool on)
{
    out[Report::Out::Command] = Report::Cmd::EnableDriver;
    out[Report::EnableCmd::Enable] = on ? 1 : 0;
}

void encodeStepSpeed(unsigned char *out, qint32 period, int direction)
{
    out[Report::Out::Command] = Report::Cmd::SetStepSpeed;
    Bytes::putLe32(out + Report::StepSpeedCmd::Period, static_cast<quint32>(period));
    out[Report::StepSpeedCmd::Direction] = static_cast<unsigned char>(direction);
}

void encodeTrajectory(unsigned char *out, const TrajectorySettingsRecord &t, unsigned char modeBits)
{
    namespace T = Report::TrajectoryCmd;
    out[Report::Out::Command] = Report::Cmd::WriteTrajectory;
    out[T::ModeBits] = modeBits;
    // Signed values go out as 32-bit two's complement: a BIN1Steps of −1000 is sent as 0xFFFFFC18.
    Bytes::putLe32(out + T::FinalPosition, static_cast<quint32>(t.FinalPosition));
    Bytes::putLe32(out + T::MaxSpeed, static_cast<quint32>(t.MaxSpeed));
    Bytes::putLe32(out + T::MaxAccel, static_cast<quint32>(t.MaxAccel));
    Bytes::putLe32(out + T::MaxDecel, static_cast<quint32>(t.MaxDecel));
    out[T::Flags] = static_cast<unsigned char>((t.EnableEndSwitch ? T::EnableEndSwitch : 0)
                                               | (t.NCTypeSwitch ? T::NCTypeSwitch : 0)
                                               | (t.AutoRunInvertDirection ? T::AutoRunInvertDirection : 0));
    Bytes::putLe32(out + T::BIN1Steps, static_cast<quint32>(t.BIN1Steps));
    Bytes::putLe32(out + T::BIN2Steps, static_cast<quint32>(t.BIN2Steps));
    Bytes::putLe32(out + T::RequestedSpeed, static_cast<quint32>(t.RequestedSpeed));
}

void encodePwm(unsigned char *out, const PwmSettingsRecord &p)
{
    namespace P = Report::PwmCmd;
    out[Report::Out::Command] = Report::Cmd::WritePWM;
    Bytes::putLe32(out + P::Period, static_cast<quint32>(p.PwmPeriod));
    out[P::ForwardA] = static_cast<unsigned char>(p.ForwardA);
    out[P::ReverseA] = static_cast<unsigned char>(p.ReverseA);
    out[P::ForwardB] = static_cast<unsigned char>(p.ForwardB);
    out[P::ReverseB] = static_cast<unsigned char>(p.ReverseB);
}

void encodeBinxTest(unsigned char *out, int button)
{
    out[Report::Out::Command] = Report::Cmd::TestBINxButton;
    out[Report::BinxTestCmd::Button] = static_cast<unsigned char>(button);
}

void encodeEraseSector(unsigned char *out, int sector)
{
    out[Report::Out::Command] = Report::Cmd::EraseSector;
    out[Report::FlashCmd::Sector] = static_cast<unsigned char>(sector);
}

void encodeFlashBlock(unsigned char *out, const unsigned char *image, int address)
{
    namespace FC = Report::FlashCmd;
    // Ties the report's data length to the flash block size, so each call sends exactly one block.
    static_assert(FC::BlockLength == FlashMap::BlockSize, "one upload report carries one flash block");
    out[Report::Out::Command] = Report::Cmd::WriteFlashBlock;
    // address is an offset into image that should be block-aligned, and image must hold
    // BlockLength bytes from it. SectorSize picks the sector and BlockSize picks the block within
    // that sector.
    out[FC::Sector] = static_cast<unsigned char>(address / FlashMap::SectorSize);
    out[FC::Subsector] = static_cast<unsigned char>((address / FlashMap::BlockSize) % FlashMap::BlocksPerSector);
    std::copy(image + address, image + address + FC::BlockLength, out + FC::BlockData);
}

void encodeReadSectorSignature(unsigned char *out, int sector)
{
    out[Report::Out::Command] = Report::Cmd::ReadSectorSignature;
    out[Report::FlashCmd::Sector] = static_cast<unsigned char>(sector);
}
