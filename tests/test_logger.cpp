/*
 * Checks the logger through its file and its text pane. Each case runs in its own temporary
 * working directory, writes entries, and then reads log.txt and the pane back. The shared stamped
 * pattern captures the message after the date and time, so comparisons do not depend on the clock.
 * The size cases pin the point where an existing file stops being appended to and is started
 * afresh.
 */
#include "logger.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// Matches one whole entry: a dotted date with a trailing dot, the time, then the message in
// capture 1.
const QRegularExpression stamped(QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2}\. \d{2}:\d{2}:\d{2} (.*)$)"));

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    // Every case runs in a fresh, empty working directory.
    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        QDir::setCurrent(dir->path());
    }
    void cleanup()
    {
        // Leaves the temporary directory before deleting it, so it is not removed while it is
        // still the current directory.
        QDir::setCurrent(QDir::tempPath());
        dir.reset();
    }

    void sizeLimit_data()
    {
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<bool>("kept");
        // The rows bracket the limit: 2000001 old bytes make the logger restart the file, while
        // 2000000 are kept and appended to.
        QTest::newRow("one byte over the limit: restarted") << 2000001 << false;
        QTest::newRow("exactly the limit: appended") << 2000000 << true;
    }
    void sizeLimit()
    {
        QFETCH(int, oldSize);
        QFETCH(bool, kept);
        {
            QFile old(QStringLiteral("log.txt"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(oldSize, 'x'));
        }
        {
            // The logger is destroyed at the end of this scope, before the file is read back.
            Logger log(nullptr, QStringLiteral("log.txt"), nullptr);
            log.write(QStringLiteral("new entry"));
        }
        const QByteArray content = readAll(QStringLiteral("log.txt"));
        QCOMPARE(content.startsWith(QByteArray(16, 'x')), kept);
        // When the old content is kept, the new entry starts right after the oldSize filler bytes,
        // for example content.mid(2000000); otherwise the whole file is the entry.
        const QByteArray tail = kept ? content.mid(oldSize) : content;
        // chopped(1) drops the final newline so that the anchored pattern sees a single entry.
        QVERIFY(stamped.match(QString::fromUtf8(tail).chopped(1)).hasMatch());
        QVERIFY(tail.endsWith("new entry\n"));
    }

    void paneAndFileCarryTheSameStampedText()
    {
        QPlainTextEdit pane;
        {
            Logger log(nullptr, QStringLiteral("log.txt"), &pane);
            log.write(QStringLiteral("Temperature 45 °C"));
            log.write(QStringLiteral("second"));
            // Each entry reaches the file before write returns.
            QVERIFY(readAll(QStringLiteral("log.txt")).endsWith("second\n"));
        }
        const QByteArray file = readAll(QStringLiteral("log.txt"));
        // The file holds UTF-8, so the degree sign appears as its two-byte form.
        QVERIFY(file.contains("Temperature 45 \xC2\xB0" "C\n")); // the degree sign as UTF-8
        // SkipEmptyParts drops the empty piece after the file's final newline; the pane's split
        // needs no such option to compare equal.
        const QStringList fileLines = QString::fromUtf8(file).split('\n', Qt::SkipEmptyParts);
        const QStringList paneLines = pane.toPlainText().split('\n');
        QCOMPARE(paneLines, fileLines);
        QCOMPARE(stamped.match(paneLines.at(0)).captured(1), QStringLiteral("Temperature 45 °C"));
    }

    void emptyFileNameLogsToThePaneOnly()
    {
        QPlainTextEdit pane;
        Logger log(nullptr, QString(), &pane);
        log.write(QStringLiteral("hello"));
        QVERIFY(stamped.match(pane.toPlainText()).hasMatch());
        QCOMPARE(QDir().entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void unwritableLocationStillLogsToThePane()
    {
        QVERIFY(QDir().mkdir(QStringLiteral("log.txt"))); // a directory cannot be opened as the file
        QPlainTextEdit pane;
        // Opening a directory as the file fails, yet writing must still fill the pane.
        Logger log(nullptr, QStringLiteral("log.txt"), &pane);
        log.write(QStringLiteral("still shown"));
        QVERIFY(pane.toPlainText().endsWith(QStringLiteral("still shown")));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestLogger)
#include "test_logger.moc"
