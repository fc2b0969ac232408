// Driver values, other settings and name: requests, replies and writes.
#include "zerodedrv.h"

#include "board_codecs.h"
#include "byte_order.h"
#include "driver_encoding.h"
#include "settings_text.h"
#include "user_prompt.h"

#include <QByteArray>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

// The board takes one mode from the 0x80 write; the later modes of this
// order take precedence when more than one flag is set.
unsigned char outgoingModeByte(const DrvSettingsRecord &s)
{
    unsigned char mode = Report::DriverModeCode::Default;
    if (s.PWMMode)
        mode = Report::DriverModeCode::DcMotor;
    if (s.BINxButtonsMode)
        mode = Report::DriverModeCode::BinxUpDown;
    if (s.AutoRunMode)
        mode = Report::DriverModeCode::AutoRun;
    return mode;
}

// Length of the longest prefix of @p utf8 of at most @p limit bytes that does
// not end inside a multi-byte character, so the board never gets a broken one.
int utf8PrefixLength(const QByteArray &utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8.size();
    int length = limit;
    // A continuation byte (10xxxxxx) at the cut means the cut splits a character.
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

} // namespace

void ZerodeDRV::ReadDriverValues()
{
    LogLine(QStringLiteral("Getting Zerode driver values..."));
    const unsigned char requests[] = {Report::Cmd::ReadDriverValues, Report::Cmd::ReadDriverValues,
                                      Report::Cmd::ReadOtherSettings, Report::Cmd::ReadOtherSettings};
    for (unsigned char code : requests) {
        OutReport[Report::Out::Command] = code;
        SendReport();
        DelayMs(50);
    }
}

void ZerodeDRV::ReadDriverName()
{
    LogLine(QStringLiteral("Getting Zerode driver name..."));
    for (int i = 0; i < 2; ++i) {
        OutReport[Report::Out::Command] = Report::Cmd::ReadDriverName;
        SendReport();
        DelayMs(20);
    }
}

void ZerodeDRV::SettingsToRegisters()
{
    DriverRegisters = DriverEncoding::settingsToRegisters(DrvSettings);
}

void ZerodeDRV::RegistersToSettings()
{
    DrvSettings = DriverEncoding::registersToSettings(DriverRegisters, DrvSettings);
}

QString ZerodeDRV::SettingsToText() const
{
    return SettingsText::settingsToText(DrvSettings);
}

QString ZerodeDRV::RegistersToText() const
{
    return SettingsText::registersToText(DriverRegisters, DrvSettings.I2CAddress);
}

bool ZerodeDRV::ApplyConfigurationString(const QString &text)
{
    const std::optional<DrvSettingsRecord> applied = SettingsText::applyConfigurationString(text, DrvSettings);
    if (!applied)
        return false;
    DrvSettings = *applied;
    return true;
}

bool ZerodeDRV::WriteDriverValues()
{
    if (TransferBusy > 0)
        return false;
    // No selection (-1, from a settings file without the key) has no register
    // code; encoding it would quietly send some other mode.
    const bool stepModeMissing = DrvSettings.StepMode < 0 || DrvSettings.StepMode > DriverEncoding::StepModeMaximum;
    const bool decayModeMissing = DrvSettings.DecayMode < 0 || DrvSettings.DecayMode > DriverEncoding::DecayModeMaximum;
    if (stepModeMissing || decayModeMissing) {
        const QString missing = stepModeMissing && decayModeMissing ? QStringLiteral("no step mode and no decay mode")
                                : stepModeMissing                  ? QStringLiteral("no step mode")
                                                                   : QStringLiteral("no decay mode");
        const QString text = QStringLiteral("Driver values not written: %1 selected.").arg(missing);
        LogLine(text);
        if (Prompt)
            Prompt->warning(QStringLiteral("Driver values not written"), text);
        return false;
    }
    TransferBusy = 111;
    LogLine(QStringLiteral("Writing Zerode driver values..."));
    if (!Connected) {
        // No receive tick runs while disconnected to clear the mark, and
        // nothing is in flight: leaving it set would refuse every later write.
        TransferBusy = 0;
        return true;
    }

    SettingsToRegisters();
    namespace P = Report::DriverValuesCmd;
    unsigned char *out = OutReport;
    const DriverRegistersRecord &r = DriverRegisters;
    Bytes::putLe16(out + P::CtrlReg, r.CtrlReg);
    Bytes::putLe16(out + P::CurrentReg, r.CurrentReg);
    Bytes::putLe16(out + P::OffTimeReg, r.OffTimeReg);
    Bytes::putLe16(out + P::BlankReg, r.BlankReg);
    Bytes::putLe16(out + P::DecayReg, r.DecayReg);
    Bytes::putLe16(out + P::Reg5, r.Reg5);
    Bytes::putLe16(out + P::DriveReg, r.DriveReg);
    Bytes::putLe16(out + P::Reg7, 0);
    out[P::Mode] = outgoingModeByte(DrvSettings);
    out[P::TempLimit] = static_cast<unsigned char>(r.TempLimitWord & 0xFF);
    Bytes::putLe16(out + P::IdleCurrent, r.IdleCurrentWord);
    Bytes::putLe16(out + P::ReducedCurrent, r.ReducedCurrentWord);
    out[P::I2CAddress] = DrvSettings.I2CAddress;

    // No received report may be decoded between filling and sending.
    RxTimer->stop();
    out[Report::Out::Command] = Report::Cmd::WriteDriverValues;
    InReport[Report::In::ResponseCode] = Report::Resp::NoAnswer;
    ReplyReceived = false;
    SendReport();
    if (Connected)
        RxTimer->start(RxIntervalMs);
    TransferBusy = 0;
    return true;
}

int ZerodeDRV::SaveDriverValues()
{
    OutReport[Report::Out::Command] = Report::Cmd::SaveDriverValues;
    const int sent = SendReport();
    LogLine(QStringLiteral("Saving Zerode driver values..."));
    return sent;
}

int ZerodeDRV::SetDriverName(const QString &name)
{
    namespace N = Report::DriverNameCmd;
    OutReport[Report::Out::Command] = Report::Cmd::SetDriverName;
    std::fill(OutReport + N::First, OutReport + N::Last + 1, 0);
    const QByteArray bytes = name.toUtf8();
    const int length = utf8PrefixLength(bytes, N::MaxBytes);
    std::copy(bytes.constBegin(), bytes.constBegin() + length, OutReport + N::First);
    LogLine(QStringLiteral("Changing device custom name to: ") + name);
    const int sent = SendReport();
    DrvSettings.DriverName = name;
    return sent;
}

void ZerodeDRV::Buffer2DriverRegisters()
{
    const BoardDriverValues values = decodeDriverValues(InReport);
    DriverRegisters = values.Registers;
    DrvSettings.I2CAddress = values.I2CAddress;
    DrvSettings.BINxButtonsMode = values.ModeCode == Report::DriverModeCode::BinxUpDown;
    DrvSettings.AutoRunMode = values.ModeCode == Report::DriverModeCode::AutoRun;
}

void ZerodeDRV::Buffer2OtherSettings()
{
    TrajectorySettings = decodeOtherSettings(InReport, TrajectorySettings);
}
