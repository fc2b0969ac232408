// Settings files: the link's records to and from an INI file.
#include "zerodedrv.h"

#include "settings_file.h"

bool ZerodeDRV::SaveSettingsFile(const QString &path)
{
    return SettingsFile::save(path, {DrvSettings, TrajectorySettings});
}

void ZerodeDRV::LoadSettingsFile(const QString &path, double currentMaximum)
{
    SettingsFile::Contents contents{DrvSettings, TrajectorySettings};
    SettingsFile::load(path, contents);
    DrvSettings = DriverLimits::asShown(contents.driver, currentMaximum);
    TrajectorySettings = contents.trajectory;
}
