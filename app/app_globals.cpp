/*
 * Defines the program-wide title, developer flag, chart clocks and device link.
 */
#include "app_globals.h"

#include "zerodedrv.h"

const QString AppTitle = QStringLiteral("Zerode60 0.63");
bool DeveloperMode = false;
ChartClock TempLogClock;
ChartClock PosLogClock;
ZerodeDRV ZerodeDrv;
