#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

/// Warnings about run-time files the program cannot find ("zerode60.runfiles").
Q_DECLARE_LOGGING_CATEGORY(lcRunFiles)

/// Where the program finds the files it reads at run time (pictures, window
/// icon) and where it writes its log, whether it runs from its build tree, from
/// a folder of its own or installed under a prefix.
namespace RunFiles {

/// Name of the log file.
inline const QString LogFileName = QStringLiteral("log.txt");

/// The folders searched for run-time files, in this order: the working
/// directory, the program's own folder (the build tree's run directory), and
/// the installed data folder, first as seen from the program (so that a tree
/// installed under another prefix or DESTDIR works) and then at the path the
/// program was configured with. Folders that do not exist and repeats are left out.
QStringList searchFolders();

/// The absolute path of @p relativePath (e.g. "release/ZerodeLogo.png") in the
/// first of searchFolders() that holds it; empty when none does.
QString find(const QString &relativePath);

/// find() for a file the program needs: when no folder holds it, a warning in
/// lcRunFiles names the file and the folders searched, and the result is empty.
QString findRequired(const QString &relativePath);

/// Where the log is asked to go.
enum class LogPlace {
    /// The working directory when a file there can be opened for appending,
    /// otherwise the per-user data folder (a program started from a terminal).
    WorkingDirectoryWhenWritable,
    /// The per-user data folder whatever the working directory (a program
    /// started from the desktop menu, whose working directory is the home folder).
    DataFolder,
};

/// The program's option that asks for LogPlace::DataFolder; the menu entry starts the program with it.
inline const QString LogInDataFolderOption = QStringLiteral("log-in-data-folder");
/// Its line in the program's --help.
inline const QString LogInDataFolderDescription = QStringLiteral(
    "Write the log to the per-user data folder ($XDG_DATA_HOME/zerode60/log.txt) whatever the working "
    "directory. Without it the log goes to log.txt in the working directory when that can take it.");

/// The place @p arguments (program name first) ask for: LogPlace::DataFolder
/// when they hold --log-in-data-folder before any "--".
LogPlace requestedLogPlace(const QStringList &arguments);

/// Where this run's log goes.
struct LogLocation
{
    /// The file name to hand to Logger: LogFileName itself when the working
    /// directory takes the log, otherwise an absolute path.
    QString fileName;
    /// The absolute path, for telling the user.
    QString absolutePath;
    /// False when the log goes to the per-user data folder instead.
    bool inWorkingDirectory = true;
    /// True when it goes to the per-user data folder because the working
    /// directory cannot take it (not because it was asked to), which is worth telling.
    bool workingDirectoryRefused = false;
};

/// The log file for @p place. The working directory is probed by opening its
/// log file for appending, and only for LogPlace::WorkingDirectoryWhenWritable,
/// so that a program asked for the data folder leaves the working directory
/// untouched. The per-user data folder (QStandardPaths::AppDataLocation, e.g.
/// ~/.local/share/zerode60) is created when missing; without one (no home
/// directory) the log stays in the working directory.
LogLocation chooseLogLocation(LogPlace place);

/// chooseLogLocation(LogPlace) for the place this program's command line
/// (QCoreApplication::arguments()) asks for.
LogLocation chooseLogLocation();

} // namespace RunFiles
