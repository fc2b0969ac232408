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
};

/// The log stays in the working directory when a file there can be opened for
/// appending (so a program run from a folder keeps its log there); otherwise it
/// goes to the per-user data folder (QStandardPaths::AppDataLocation, e.g.
/// ~/.local/share/zerode60), which is created when missing.
LogLocation chooseLogLocation();

} // namespace RunFiles
