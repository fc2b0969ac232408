#pragma once

#include <QElapsedTimer>
#include <QString>

class ZerodeDRV;

/// Application name and version: window title prefix, About text, first log line.
extern const QString AppTitle;
/// The advanced controls are shown (F12).
extern bool DeveloperMode;
/// Time base of the temperature/voltage/current chart.
extern QElapsedTimer TempLogClock;
/// Time base of the position chart.
extern QElapsedTimer PosLogClock;
/// The program's one device link; exists before main and lives until exit.
extern ZerodeDRV ZerodeDrv;
