// Where the program looks for its pictures and where its log goes: the
// working directory first, then the program's folder and the installed data
// folder; the log falls back to the per-user data folder, or goes there when
// the command line asks for it.
#include "run_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <memory>

namespace {

// Messages caught from the "zerode60.runfiles" category while recordRunFilesWarnings is installed;
// the list is cleared before each use.
QStringList runFilesWarnings;
// The handler that was installed before recordRunFilesWarnings; it is restored afterwards and in
// the meantime receives every message from other categories.
QtMessageHandler previousHandler = nullptr;

// Keeps only messages of the run-files category, so other output cannot change the count checked
// in onlyAMissingRequiredFileIsReported; that output still reaches the earlier handler when there
// is one.
void recordRunFilesWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "zerode60.runfiles") == 0)
        runFilesWarnings << message;
    else if (previousHandler)
        previousHandler(type, context, message);
}

// Expected paths are built in canonical form, with symbolic links resolved, to match what the
// searches return; for a path that does not exist this gives an empty string.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Creates the file, or empties one already there, and reports whether it could be opened; the file
// closes when f goes out of scope.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

class TestRunFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> work;
    // The per-user data folder for the current case, created by init and removed by cleanup;
    // XDG_DATA_HOME points at it.
    std::unique_ptr<QTemporaryDir> dataHome;

private slots:
    void initTestCase()
    {
        // As the program names itself, so that the per-user folder is .../zerode60.
        QCoreApplication::setApplicationName(QStringLiteral("zerode60"));
        // Turns on warnings of the run-files category so that the recording handler receives them.
        QLoggingCategory::setFilterRules(QStringLiteral("zerode60.runfiles.warning=true"));
    }

    // Every case runs in a fresh working directory with its own per-user data folder.
    void init()
    {
        // Each case gets a new pair of temporary folders, so no case can find a file left by an
        // earlier one.
        work.reset(new QTemporaryDir);
        dataHome.reset(new QTemporaryDir);
        QVERIFY(work->isValid() && dataHome->isValid());
        QDir::setCurrent(work->path());
        // The per-user data folder follows XDG_DATA_HOME, which is why the tests below expect the
        // log at dataHome/zerode60/log.txt.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome->path()));
    }
    void cleanup()
    {
        // Leaves the working directory before its folder is deleted, so the process is never left
        // in a removed directory.
        QDir::setCurrent(QDir::tempPath());
        qunsetenv("XDG_DATA_HOME");
        work.reset();
        dataHome.reset();
    }

    void workingDirectoryThenProgramFolder()
    {
        // The working directory comes first and the program's folder second; any later entries,
        // such as the installed data folder, are not checked here.
        const QStringList folders = RunFiles::searchFolders();
        QVERIFY(folders.size() >= 2);
        QCOMPARE(folders.at(0), canonical(work->path()));
        QCOMPARE(folders.at(1), canonical(QCoreApplication::applicationDirPath()));
        // Run from its own folder, the program searches that folder once.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        // When the working directory is the program's folder, that folder appears in the list only
        // once.
        QCOMPARE(RunFiles::searchFolders().count(canonical(QCoreApplication::applicationDirPath())), 1);
    }

    void findsTheFirstFolderThatHoldsTheFile_data()
    {
        QTest::addColumn<bool>("inWorkingDirectory");
        QTest::addColumn<bool>("inProgramFolder");
        QTest::newRow("working directory only") << true << false;
        QTest::newRow("program folder only") << false << true;
        QTest::newRow("both: the working directory wins") << true << true;
        QTest::newRow("neither") << false << false;
    }
    void findsTheFirstFolderThatHoldsTheFile()
    {
        QFETCH(bool, inWorkingDirectory);
        QFETCH(bool, inProgramFolder);
        // A name nothing else uses, in the program's folder, removed again at the end.
        QTemporaryFile beside(QCoreApplication::applicationDirPath() + QStringLiteral("/run_files_XXXXXX.png"));
        QVERIFY(beside.open());
        // Only the bare file name is searched for, so find has to look it up in each folder in
        // turn.
        const QString name = QFileInfo(beside.fileName()).fileName();
        // Removing the file keeps its unique name free for the rows in which the program's folder
        // must not hold it.
        if (!inProgramFolder)
            beside.remove();
        if (inWorkingDirectory) {
            // The file is created under release/ and then copied into the working directory, so
            // both the bare name and release/name exist there.
            QVERIFY(QDir().mkpath(QStringLiteral("release")));
            QVERIFY(touch(QStringLiteral("release/") + name));
            QVERIFY(QFile::copy(QStringLiteral("release/") + name, name));
        }

        // The expected result is the full canonical path in the first folder that holds the file,
        // or an empty string when no folder does.
        const QString expected = inWorkingDirectory ? canonical(work->path()) + QLatin1Char('/') + name
                                 : inProgramFolder  ? canonical(beside.fileName())
                                                    : QString();
        QCOMPARE(RunFiles::find(name), expected);
        // A path below a folder is kept as it is.
        if (inWorkingDirectory)
            QCOMPARE(RunFiles::find(QStringLiteral("release/") + name),
                     canonical(work->path()) + QStringLiteral("/release/") + name);
        // A folder of that name is not the file.
        QVERIFY(QDir().mkpath(QStringLiteral("folder.png")));
        // A directory named folder.png exists in the working directory, yet find returns nothing
        // for that name, so only regular files match.
        QCOMPARE(RunFiles::find(QStringLiteral("folder.png")), QString());
    }

    void onlyAMissingRequiredFileIsReported()
    {
        QVERIFY(touch(QStringLiteral("present.png")));
        runFilesWarnings.clear();
        // The recorder is installed just around the two calls and removed before any check,
        // because a failing QVERIFY returns at once and would otherwise leave it installed.
        previousHandler = qInstallMessageHandler(recordRunFilesWarnings);
        const QString found = RunFiles::findRequired(QStringLiteral("present.png"));
        const QString missing = RunFiles::findRequired(QStringLiteral("release/absent.png"));
        qInstallMessageHandler(previousHandler);
        QVERIFY(!found.isEmpty());
        QCOMPARE(missing, QString());
        // Exactly one warning is expected: the file that was found produces none, and the message
        // for the missing one names it in quotes and lists the folders searched, the working
        // directory among them.
        QCOMPARE(runFilesWarnings.size(), 1);
        QVERIFY2(runFilesWarnings.first().contains(QLatin1String("\"release/absent.png\" not found in: ")),
                 qPrintable(runFilesWarnings.first()));
        QVERIFY(runFilesWarnings.first().contains(canonical(work->path())));
    }

    // With nothing in the way, the log is the relative name log.txt in the working directory,
    // absolutePath gives its full path, and no per-user folder is created.
    void logStaysInAWritableWorkingDirectory()
    {
        const RunFiles::LogLocation log = RunFiles::chooseLogLocation();
        QVERIFY(log.inWorkingDirectory);
        QVERIFY(!log.workingDirectoryRefused);
        QCOMPARE(log.fileName, QStringLiteral("log.txt"));
        QCOMPARE(log.absolutePath, QDir(work->path()).filePath(QStringLiteral("log.txt")));
        QVERIFY(!QFileInfo::exists(QDir(dataHome->path()).filePath(QStringLiteral("zerode60"))));
    }

    void logKeepsAnOldFileInTheWorkingDirectory()
    {
        {
            QFile old(QStringLiteral("log.txt"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier run\n");
        }
        // Choosing the location must not truncate a log that is already there, so the earlier
        // run's content has to survive.
        QVERIFY(RunFiles::chooseLogLocation().inWorkingDirectory);
        QFile old(QStringLiteral("log.txt"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier run\n"));
    }

    void logMovesToThePerUserFolder()
    {
        // A log file that cannot be opened: a folder in its place.
        QVERIFY(QDir().mkdir(QStringLiteral("log.txt")));
        // A directory named log.txt makes the working directory unusable for the log, so it moves
        // to the per-user folder and workingDirectoryRefused records why; in this case fileName is
        // absolute as well.
        const RunFiles::LogLocation log = RunFiles::chooseLogLocation();
        QVERIFY(!log.inWorkingDirectory);
        QVERIFY(log.workingDirectoryRefused);
        const QString expected = dataHome->path() + QStringLiteral("/zerode60/log.txt");
        QCOMPARE(log.fileName, expected);
        QCOMPARE(log.absolutePath, expected);
        // The folder is there for the logger to create the file in.
        QVERIFY(QFileInfo(dataHome->path() + QStringLiteral("/zerode60")).isDir());
        // Creating the file there shows that the folder was made and can be written.
        QVERIFY(touch(log.fileName));
    }

    // Only the exact option counts, and only before "--"; after "--" it is a plain argument, and a
    // value or a single dash leaves it unrecognised, so the default place stays.
    void logPlaceFromTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("dataFolder");
        QTest::newRow("no options") << QStringList() << false;
        QTest::newRow("the option") << QStringList{"--log-in-data-folder"} << true;
        QTest::newRow("after another option") << QStringList{"--simulate", "--log-in-data-folder"} << true;
        QTest::newRow("after --: an argument") << QStringList{"--", "--log-in-data-folder"} << false;
        QTest::newRow("with a value") << QStringList{"--log-in-data-folder=yes"} << false;
        QTest::newRow("one dash") << QStringList{"-log-in-data-folder"} << false;
    }
    void logPlaceFromTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, dataFolder);
        // The first element of the list is the program name, so it is added in front of each row's
        // arguments.
        QCOMPARE(RunFiles::requestedLogPlace(QStringList{"zerode60"} + arguments),
                 dataFolder ? RunFiles::LogPlace::DataFolder : RunFiles::LogPlace::WorkingDirectoryWhenWritable);
        // The program's name is never an option.
        QCOMPARE(RunFiles::requestedLogPlace({"--log-in-data-folder"}), RunFiles::LogPlace::WorkingDirectoryWhenWritable);
    }

    void logAskedForTheDataFolderLeavesAWritableWorkingDirectoryAlone_data()
    {
        QTest::addColumn<bool>("oldLog");
        QTest::newRow("no log there") << false;
        QTest::newRow("an old log there") << true;
    }
    // When the data folder is asked for, the log goes there even though the working directory is
    // writable, and workingDirectoryRefused stays false because nothing was refused.
    void logAskedForTheDataFolderLeavesAWritableWorkingDirectoryAlone()
    {
        QFETCH(bool, oldLog);
        if (oldLog)
            QVERIFY(touch(QStringLiteral("log.txt")));
        const RunFiles::LogLocation log = RunFiles::chooseLogLocation(RunFiles::LogPlace::DataFolder);
        QVERIFY(!log.inWorkingDirectory);
        QVERIFY(!log.workingDirectoryRefused);
        const QString expected = dataHome->path() + QStringLiteral("/zerode60/log.txt");
        QCOMPARE(log.fileName, expected);
        QCOMPARE(log.absolutePath, expected);
        QVERIFY(touch(log.fileName));
        // The working directory ends as it began: an old log.txt is left in place and no new file
        // appears.
        QCOMPARE(QDir(work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 oldLog ? QStringList{"log.txt"} : QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRunFiles)
#include "test_run_files.moc"
