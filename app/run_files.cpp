#include "run_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// Set by the build: the installed data folder, absolute and relative to the
// installed program's folder.
#ifndef ZERODE_DATA_DIR
#define ZERODE_DATA_DIR ""
#endif
#ifndef ZERODE_DATA_DIR_FROM_BIN
#define ZERODE_DATA_DIR_FROM_BIN ""
#endif

Q_LOGGING_CATEGORY(lcRunFiles, "zerode60.runfiles")

namespace RunFiles {

QStringList searchFolders()
{
    QStringList candidates{QDir::currentPath()};
    // Without an application object there is no program folder to ask for.
    if (QCoreApplication::instance()) {
        const QDir programDir(QCoreApplication::applicationDirPath());
        candidates << programDir.path();
        if (!QString(ZERODE_DATA_DIR_FROM_BIN).isEmpty())
            candidates << programDir.filePath(QStringLiteral(ZERODE_DATA_DIR_FROM_BIN));
    }
    if (!QString(ZERODE_DATA_DIR).isEmpty())
        candidates << QStringLiteral(ZERODE_DATA_DIR);

    QStringList folders;
    for (const QString &candidate : qAsConst(candidates)) {
        const QString folder = QFileInfo(candidate).canonicalFilePath(); // empty when missing
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString find(const QString &relativePath)
{
    for (const QString &folder : searchFolders()) {
        const QString path = QDir(folder).filePath(relativePath);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString findRequired(const QString &relativePath)
{
    const QString path = find(relativePath);
    if (path.isEmpty())
        qCWarning(lcRunFiles, "File \"%s\" not found in: %s", qPrintable(relativePath),
                  qPrintable(searchFolders().join(QStringLiteral(", "))));
    return path;
}

LogPlace requestedLogPlace(const QStringList &arguments)
{
    const QString option = QStringLiteral("--") + LogInDataFolderOption;
    for (int i = 1; i < arguments.size() && arguments.at(i) != QLatin1String("--"); ++i)
        if (arguments.at(i) == option)
            return LogPlace::DataFolder;
    return LogPlace::WorkingDirectoryWhenWritable;
}

LogLocation chooseLogLocation(LogPlace place)
{
    LogLocation location;
    location.fileName = LogFileName;
    location.absolutePath = QFileInfo(LogFileName).absoluteFilePath();
    if (place == LogPlace::WorkingDirectoryWhenWritable) {
        // Opening is the only sure test: permission bits say nothing to root,
        // nor about read-only mounts and special file systems.
        QFile probe(LogFileName);
        if (probe.open(QIODevice::Append)) {
            probe.close();
            return location;
        }
    }
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a per-user folder (no home directory) the log stays where it is,
    // or reaches the pane only.
    if (dataDir.isEmpty())
        return location;
    QDir().mkpath(dataDir);
    location.inWorkingDirectory = false;
    location.workingDirectoryRefused = place == LogPlace::WorkingDirectoryWhenWritable;
    location.fileName = QDir(dataDir).filePath(LogFileName);
    location.absolutePath = location.fileName;
    return location;
}

LogLocation chooseLogLocation()
{
    // Without an application object there is no command line to ask.
    const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    return chooseLogLocation(requestedLogPlace(arguments));
}

} // namespace RunFiles
