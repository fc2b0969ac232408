// Saving the charts' pictures and data from their context menus, and the CSV
// form itself.
#include "board_window.h"
#include "chart_export.h"
#include "history_graph.h"
#include "user_prompt.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>
#include <qcustomplot.h>

namespace {

/// Splits one CSV line of the RFC 4180 form the export writes.
QStringList csvCells(const QString &line)
{
    // Walks the line once, keeping a quoted flag: a lone quote toggles it, a doubled quote inside
    // quotes becomes one literal quote, and a comma splits only outside quotes. For example,
    // a,"b,""c""" gives the cells a and b,"c".
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // The bound check keeps a closing quote at the very end of the line from reading past it.
        if (quoted && c == '"' && i + 1 < line.size() && line.at(i + 1) == '"') {
            cell += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell is always appended, even when empty, so "0.5,1," gives three cells, the last
    // one empty.
    return cells << cell;
}

} // namespace

class TestChartExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardWindow> f;
    // Installed as the link's prompt in init, so the save dialogs and warnings are answered by
    // script and recorded in prompt.shown; savedPrompt puts the previous one back in cleanup.
    ScriptedPrompt prompt;
    UserPrompt *savedPrompt = nullptr;
    // Every exported file goes here and is removed with the test object.
    QTemporaryDir files;

    QCustomPlot *plot(const QString &name) const { return f->window->findChild<QCustomPlot *>(name); }

    /// Right-clicks @p chart and picks the menu entry @p action.
    void pick(QCustomPlot *chart, const char *action)
    {
        // Emits the chart's signal directly rather than sending a real right-click; the menu is
        // then found as a child of the chart by its object name.
        emit chart->customContextMenuRequested(QPoint(20, 20));
        QMenu *menu = chart->findChild<QMenu *>(QStringLiteral("chartContextMenu"));
        QVERIFY(menu);
        QAction *entry = menu->findChild<QAction *>(QLatin1String(action));
        QVERIFY(entry);
        entry->trigger();
        menu->close();
        // Deleting the menu keeps the next pick's findChild from finding this menu instead of the
        // new one.
        delete menu;
    }

    /// Puts known points into the three graphs of the log chart @p chart:
    /// graph g holds values[g] at keys[g].
    static void fill(QCustomPlot *chart, const QVector<QVector<double>> &keys, const QVector<QVector<double>> &values)
    {
        // Loops over the chart's own graph count, so keys and values need at least that many
        // entries; the points are passed as already sorted, which holds for every key list given
        // here.
        for (int g = 0; g < chart->graphCount(); ++g) {
            static_cast<HistoryGraph *>(chart->graph(g))->clearData();
            chart->graph(g)->addData(keys.at(g), values.at(g), true);
        }
    }

    // Returns an empty list when the file cannot be opened or its last line lacks a CRLF, so
    // either case fails the caller's row count.
    QList<QStringList> readCsv(const QString &fileName)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(file.readAll());
        if (!text.endsWith("\r\n"))
            return {};
        QList<QStringList> rows;
        // The final CRLF is cut before splitting, so no empty row appears at the end; a bare
        // newline inside a quoted cell does not split a line.
        for (const QString &line : text.left(text.size() - 2).split("\r\n"))
            rows << csvCells(line);
        return rows;
    }

private slots:
    void init()
    {
        f = std::make_unique<BoardWindow>();
        // A fresh prompt per case, so shown counts start at zero.
        prompt = ScriptedPrompt();
        savedPrompt = ZerodeDrv.Prompt;
        ZerodeDrv.Prompt = &prompt;
    }
    void cleanup()
    {
        PosLogClock.setTimeSource({});
        ZerodeDrv.Prompt = savedPrompt;
        f.reset();
        // Resets the default locale so that a German case does not carry into the next one.
        QLocale::setDefault(QLocale::c());
    }

    // The menu comes on the right-click of both charts; the mouse
    // interactions stay as they were.
    void bothChartsHaveTheMenu_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::newRow("log chart") << "TempPlot";
        QTest::newRow("position chart") << "PositionPlot";
    }
    void bothChartsHaveTheMenu()
    {
        QFETCH(QString, chart);
        QCustomPlot *p = plot(chart);
        QCOMPARE(p->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(p->interactions(), QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
        emit p->customContextMenuRequested(QPoint(5, 5));
        QMenu *menu = p->findChild<QMenu *>(QStringLiteral("chartContextMenu"));
        QVERIFY(menu);
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        // The entries end in the single ellipsis character, hence fromUtf8.
        QCOMPARE(texts, (QStringList{QString::fromUtf8("Save image…"), QString::fromUtf8("Export data as CSV…")}));
        delete menu;
    }

    // Known points, also in a locale with a decimal comma, come back exactly.
    void csvGivesBackTheRecordedNumbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chart");
        QTest::newRow("C, log chart") << "C" << "TempPlot";
        QTest::newRow("German, log chart") << "de_DE" << "TempPlot";
    }
    void csvGivesBackTheRecordedNumbers()
    {
        QFETCH(QString, locale);
        QFETCH(QString, chart);
        QLocale::setDefault(QLocale(locale));
        QCustomPlot *p = plot(chart);
        const double third = 1.0 / 3.0;
        // Graph 2 misses one key and has its own; graph 1 records one key twice.
        const QVector<QVector<double>> keys = {{0.0, 0.02, 1.5, 61.25}, {0.0, 0.02, 0.02, 1.5, 61.25}, {0.0, 0.03, 1.5, 61.25}};
        const QVector<QVector<double>> values = {
            {25.5, third, -40.125, 1e-9}, {2.2, 0.0, -7.75, 123456789.0, 1e21}, {24.0, 23.96875, -0.1, 100000.0}};
        fill(p, keys, values);
        const QString fileName = files.filePath(chart + ".csv");
        prompt.answerFileName(fileName);
        pick(p, "actExportCsv");
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.first().kind, ScriptedPrompt::Kind::SaveFileName);

        const QList<QStringList> rows = readCsv(fileName);
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.first(), (QStringList{"Elapsed time / s", p->graph(0)->name(), p->graph(1)->name(), p->graph(2)->name()}));
        // Expected rows: key, then each graph's value at it or nothing.
        struct Expected {
            double key;
            std::optional<double> v[3];
        };
        const Expected expected[] = {
            {0.0, {25.5, 2.2, 24.0}},           {0.02, {third, 0.0, std::nullopt}},
            {0.02, {std::nullopt, -7.75, std::nullopt}}, {0.03, {std::nullopt, std::nullopt, 23.96875}},
            {1.5, {-40.125, 123456789.0, -0.1}}, {61.25, {1e-9, 1e21, 100000.0}},
        };
        for (int r = 0; r < 6; ++r) {
            const QStringList &cells = rows.at(r + 1);
            QCOMPARE(cells.size(), 4);
            bool ok = false;
            QCOMPARE(cells.at(0).toDouble(&ok), expected[r].key);
            QVERIFY(ok);
            for (int g = 0; g < 3; ++g) {
                if (!expected[r].v[g]) {
                    QCOMPARE(cells.at(g + 1), QString());
                    continue;
                }
                QVERIFY2(!cells.at(g + 1).contains(','), qPrintable(cells.at(g + 1)));
                QCOMPARE(cells.at(g + 1).toDouble(&ok), *expected[r].v[g]);
                QVERIFY(ok);
            }
        }
    }

    // The position chart's graphs take a point each with every report, at one
    // time; the board's 32-bit numbers come back exactly and ungrouped, also
    // in a locale that groups digits, under the names graph 0 had last.
    void csvOfThePositionChart()
    {
        QLocale::setDefault(QLocale("de_DE"));
        QVERIFY(f->connect());
        // The chart's time source follows the simulated clock, in milliseconds.
        PosLogClock.setTimeSource([this] { return f->clock->nowUs() / 1000; });
        f->window->on_btnClearPosGraph_clicked(); // the chart's time starts now
        namespace M = Report::DriverModeCode;
        struct Sent {
            int mode;
            qint32 position;
            qint32 speed;
            qint64 afterMs;
        };
        // The afterMs values add up to the keys expected below: 20 ms, then 20+1480 = 1500 ms (1.5
        // s), then 1500+59750 = 61250 ms (61.25 s). -2147483647 - 1 spells INT32_MIN without an
        // out-of-range literal.
        const Sent sent[] = {
            {M::Trajectory, 123456789, -2147483647 - 1, 20},
            {M::AutoRun, -7, 0, 1480},
            {M::BinxUpDown, 2147483647, -1, 59750},
        };
        ZerodeDrv.TrajectorySettings.FinalPosition = 40000;
        ZerodeDrv.TrajectorySettings.RequestedSpeed = 3000;
        for (const Sent &s : sent) {
            // One millisecond per step, draining the board's reports each time.
            for (qint64 ms = 0; ms < s.afterMs; ++ms) {
                f->clock->advanceMs(1);
                f->drain(); // the board's own reports: in its default mode, no chart points
            }
            f->send(Edit::motion(s.mode, s.position, s.speed));
        }
        QCustomPlot *p = plot("PositionPlot");
        const QString fileName = files.filePath("position.csv");
        prompt.answerFileName(fileName);
        pick(p, "actExportCsv");

        const QList<QStringList> rows = readCsv(fileName);
        // The header plus one row per sent report; the reports drained in between add none.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.first(), (QStringList{"Elapsed time / s", "Required position", "Actual position", "Speed"}));
        const QStringList expected[] = {
            {"0.02", "40000", "123456789", "-2147483648"},
            {"1.5", "3000", "-7", "0"},
            {"61.25", "40000", "2147483647", "-1"},
        };
        for (int r = 0; r < 3; ++r)
            QCOMPARE(rows.at(r + 1), expected[r]);
    }

    void csvQuotesAsRfc4180Asks()
    {
        // A cell holding a comma, quote or newline is put in quotes with its quotes doubled;
        // nullopt gives an empty cell; 1.0 is written as 1; each line, the time header included,
        // ends in CRLF.
        QVector<ChartExport::Row> rows{{0.5, {1.0, std::nullopt}}};
        const QByteArray csv =
            ChartExport::toCsv({QStringLiteral("Speed, filtered"), QStringLiteral("The \"required\"\nvalue")}, rows);
        QCOMPARE(csv, QByteArray("Elapsed time / s,\"Speed, filtered\",\"The \"\"required\"\"\nvalue\"\r\n0.5,1,\r\n"));
    }

    void imageOfTheChartsSize_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("PNG") << "chart.png";
        // An upper-case extension still selects PDF.
        QTest::newRow("PDF") << "chart.PDF";
    }
    void imageOfTheChartsSize()
    {
        QFETCH(QString, fileName);
        QCustomPlot *p = plot("TempPlot");
        // The PNG must come out at exactly this widget size.
        p->resize(420, 260);
        fill(p, {{0, 1}, {0, 1}, {0, 1}}, {{20, 30}, {1, 2}, {24, 24}});
        const QString path = files.filePath(fileName);
        prompt.answerFileName(path);
        pick(p, "actSaveImage");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // For PDF only the file's magic header is checked.
        if (fileName.endsWith("PDF")) {
            QVERIFY(bytes.startsWith("%PDF"));
            return;
        }
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.size(), p->size());
    }

    void cancelWritesNothingAndAFailureIsShown()
    {
        QCustomPlot *p = plot("PositionPlot");
        const QStringList before = QDir(files.path()).entryList(QDir::Files);
        // With no file name scripted, the dialog counts as cancelled: it is recorded once and no
        // file appears.
        pick(p, "actExportCsv"); // no name given: cancelled
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(QDir(files.path()).entryList(QDir::Files), before);
        prompt.answerFileName(files.filePath("missing/dir/data.csv"));
        pick(p, "actExportCsv");
        // The second dialog and then a warning, whose text names the path that could not be
        // written.
        QCOMPARE(prompt.shown.size(), 3);
        QCOMPARE(prompt.shown.last().kind, ScriptedPrompt::Kind::Warning);
        QVERIFY(prompt.shown.last().text.contains("missing/dir/data.csv"));
    }
};

QTEST_MAIN(TestChartExport)
#include "test_chart_export.moc"
