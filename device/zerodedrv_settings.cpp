// Driver values, other settings and name: requests, replies and writes.
#include "zerodedrv.h"

#include "board_codecs.h"
#include "driver_encoding.h"
#include "operating_mode.h"
#include "settings_text.h"
#include "user_prompt.h"

#include <optional>

void ZerodeDRV::ReadDriverValues()
{
    LogLine(QStringLiteral("Getting Zerode driver values..."));
    // The guard holds TransferBusy at 111 and stops the receive timer until the function returns,
    // so no reply is decoded between these sends; the replies are read by later receive ticks and
    // handled in DispatchInReport.
    const BlockingRequest request(*this);
    // Each request code goes out twice, 50 ms apart, first the driver values and then the other
    // settings.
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
    const BlockingRequest request(*this);
    // The name request goes out twice, 20 ms apart, under the same guard.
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
    // The current settings are passed in as the base, so fields the registers do not carry keep
    // their values.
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
    // A live BlockingRequest keeps TransferBusy above zero, so no write starts while requests are
    // under way.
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
    LogLine(QStringLiteral("Writing Zerode driver values..."));
    // Without a connection the selection check still runs and true is returned, but
    // DriverRegisters is not refreshed and nothing is sent.
    if (!Connected)
        return true;

    SettingsToRegisters();
    // No received report may be decoded between filling and sending.
    const BlockingRequest request(*this);
    encodeDriverValues(OutReport, DriverRegisters, OperatingMode::driverValuesMode(DrvSettings), DrvSettings.I2CAddress);
    // Cleared before the send, so neither the response code nor the flag still shows a reply that
    // arrived before this write.
    InReport[Report::In::ResponseCode] = Report::Resp::NoAnswer;
    ReplyReceived = false;
    SendReport();
    return true;
}

int ZerodeDRV::SaveDriverValues()
{
    // Only the command byte is set; the rest of OutReport keeps the plain bytes the previous
    // command left there.
    OutReport[Report::Out::Command] = Report::Cmd::SaveDriverValues;
    const int sent = SendReport();
    LogLine(QStringLiteral("Saving Zerode driver values..."));
    return sent;
}

int ZerodeDRV::SetDriverName(const QString &name)
{
    encodeDriverName(OutReport, name);
    LogLine(QStringLiteral("Changing device custom name to: ") + name);
    const int sent = SendReport();
    // The name is stored locally whatever the send returned; a later name reply overwrites it in
    // DecodeDriverName.
    DrvSettings.DriverName = name;
    return sent;
}

void ZerodeDRV::Buffer2DriverRegisters()
{
    // The settings view changes only when DispatchInReport calls RegistersToSettings right after
    // this.
    const BoardDriverValues values = decodeDriverValues(InReport);
    DriverRegisters = values.Registers;
    DrvSettings.I2CAddress = values.I2CAddress;
    OperatingMode::takeDriverValuesMode(DrvSettings, static_cast<unsigned char>(values.ModeCode));
}

void ZerodeDRV::Buffer2OtherSettings()
{
    // The current record is passed in, so fields the reply does not carry, such as the final
    // position and requested speed, stay as they were.
    TrajectorySettings = decodeOtherSettings(InReport, TrajectorySettings);
}
