// The configuration list in cbConfigurations (presets, "Driver values",
// "Custom settings", settings files) and the two settings-file buttons.
#include "mainwindow.h"

#include "app_globals.h"
#include "logger.h"
#include "ui_mainwindow.h"
#include "user_prompt.h"
#include "zerodedrv.h"

#include <QSignalBlocker>

namespace {

QString settingsFileFilter()
{
    return MainWindow::tr("Zerode Setting Files (*.kss)");
}

/// The entry name of a settings file: its path after the last "/".
QString fileEntryName(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

void MainWindow::InitConfigurations()
{
    Configurations.addPresets(ZerodeDrv.TrajectorySettings);
    // The first item added is selected, which applies "Default configuration".
    for (int i = 0; i < Configurations.size(); ++i)
        ui->cbConfigurations->addItem(Configurations.at(i).name());
    ui->cbConfigurations->setCurrentIndex(0);
}

void MainWindow::on_cbConfigurations_currentIndexChanged(int index)
{
    if (index < 0 || index >= Configurations.size())
        return;
    const ConfigurationList::Entry &entry = Configurations.at(index);
    ZerodeDrv.ApplyConfigurationString(entry.configuration);
    ZerodeDrv.TrajectorySettings = entry.block;
    // Nothing is sent: the controls are set with their reactions cut.
    DrvSettings2ControlValues();
    CheckEnableConstraints();
}

void MainWindow::UpsertConfigurationEntry(const QString &name)
{
    // The entry the program selects here is not applied again.
    const QSignalBlocker applying(ui->cbConfigurations);
    const ConfigurationList::Upsert done =
        Configurations.upsert(name, ZerodeDrv.SettingsToText(), ZerodeDrv.TrajectorySettings);
    if (done.index < 0) {
        Log->write(QStringLiteral("Configuration list full: \"%1\" not added.").arg(name));
        return;
    }
    const QString shown = Configurations.at(done.index).name();
    if (done.added) {
        ui->cbConfigurations->addItem(shown);
    } else if (!done.replacedName.isEmpty()) {
        ui->cbConfigurations->setItemText(done.index, shown);
        Log->write(QStringLiteral("Configuration list full: \"%1\" replaced by \"%2\".").arg(done.replacedName, shown));
    }
    ui->cbConfigurations->setCurrentIndex(done.index);
}

void MainWindow::RemoveConfigurationEntry(const QString &name)
{
    // Removing the selected item selects another one, which must not be applied.
    const QSignalBlocker applying(ui->cbConfigurations);
    const int index = Configurations.remove(name);
    if (index >= 0)
        ui->cbConfigurations->removeItem(index);
}

void MainWindow::on_pbSaveSettings_clicked()
{
    const QString path = ZerodeDrv.Prompt->askSaveFileName(tr("Save settings to file..."), settingsFileFilter());
    if (path.isEmpty()) {
        Log->write(QStringLiteral("Saving settings to file canceled."));
        return;
    }
    ControlValues2DrvSettings();
    if (!ZerodeDrv.SaveSettingsFile(path)) {
        const QString text = QStringLiteral("Settings could not be saved to file: ") + path;
        Log->write(text);
        ZerodeDrv.Prompt->warning(QStringLiteral("Save settings to file"), text);
        return;
    }
    Log->write(QStringLiteral("Settings saved to file: ") + path);
    RemoveConfigurationEntry(ConfigurationList::CustomSettingsName);
    UpsertConfigurationEntry(fileEntryName(path));
}

void MainWindow::on_pbLoadSettings_clicked()
{
    const QString path = ZerodeDrv.Prompt->askOpenFileName(tr("Load settings from file..."), settingsFileFilter());
    if (path.isEmpty()) {
        Log->write(QStringLiteral("Loading settings from file canceled."));
        return;
    }
    // A missing, unreadable or foreign file gives the defaults of every key;
    // the values are limited as the controls limit them now.
    ZerodeDrv.LoadSettingsFile(path, ui->dsbFSCurrent->maximum());
    DrvSettings2ControlValues();
    Log->write(QStringLiteral("Settings loaded from file: ") + path);
    UpsertConfigurationEntry(fileEntryName(path));
}
