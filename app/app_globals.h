#pragma once

#include "chart_clock.h"

#include <QString>

class ZerodeDRV;

/// Application name and version: window title prefix, About text, first log line.
extern const QString AppTitle;
/// The advanced controls are shown (F12).
extern bool DeveloperMode;
/// Time base of the temperature/voltage/current chart.
extern ChartClock TempLogClock;
/// Time base of the position chart.
extern ChartClock PosLogClock;
/// The program's one device link; exists before main and lives until exit.
extern ZerodeDRV ZerodeDrv;
