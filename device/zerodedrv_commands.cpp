// Commands that carry no payload of their own, or only a flag or an index.
#include "zerodedrv.h"

#include "board_codecs.h"

void ZerodeDRV::EnableRTStream()
{
    LogLine(QStringLiteral("Enabling real-time data stream."));
    OutReport[Report::Out::Command] = Report::Cmd::EnableRTStream;
    SendReport();
}

int ZerodeDRV::EnableDriver()
{
    LogLine(QStringLiteral("Enabling driver (out of Sleep)."));
    encodeEnableDriver(OutReport, true);
    return SendReport();
}

int ZerodeDRV::DisableDriver()
{
    LogLine(QStringLiteral("Stopping driver (Sleep)."));
    encodeEnableDriver(OutReport, false);
    return SendReport();
}

int ZerodeDRV::StopTrajectory()
{
    OutReport[Report::Out::Command] = Report::Cmd::StopTrajectory;
    const int sent = SendReport();
    LogLine(QStringLiteral("Stop trajectory..."));
    return sent;
}

int ZerodeDRV::SetHome()
{
    OutReport[Report::Out::Command] = Report::Cmd::SetHome;
    const int sent = SendReport();
    LogLine(QStringLiteral("Settign home..."));
    return sent;
}

int ZerodeDRV::TestBINxButton()
{
    encodeBinxTest(OutReport, TrajectorySettings.TestButtonIndex);
    const int sent = SendReport();
    LogLine(QStringLiteral("Testing buttons..."));
    // A test is one press: the next report must not repeat it.
    TrajectorySettings.TestButtonIndex = 0;
    return sent;
}

int ZerodeDRV::ResetFaults()
{
    // Only the command byte changes; the rest of the output report is sent as it stands.
    OutReport[Report::Out::Command] = Report::Cmd::ResetFaults;
    return SendReport();
}
