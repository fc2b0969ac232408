// Driver values, other settings and name: requests, replies and writes.
#include "zerodedrv.h"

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

// TODO(settings model): the conversions below land with the settings-model work.
void ZerodeDRV::SettingsToRegisters() {}
void ZerodeDRV::RegistersToSettings() {}
void ZerodeDRV::WriteDriverValues() {}
int ZerodeDRV::SaveDriverValues() { return 0; }
int ZerodeDRV::SetDriverName(const QString &) { return 0; }
QString ZerodeDRV::SettingsToText() const { return {}; }
QString ZerodeDRV::RegistersToText() const { return {}; }
void ZerodeDRV::ApplyConfigurationString(const QString &) {}
void ZerodeDRV::Buffer2DriverRegisters() {}
void ZerodeDRV::Buffer2OtherSettings() {}
