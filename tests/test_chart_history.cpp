// The position chart's store and its graphs: every number comes back
// exactly whatever width its block took, the spans and key searches agree
// with a plain walk over the points, and a HistoryLine draws, rescales,
// selects and exports as a QCPGraph holding the same points: exactly, but
// for the pixels a sampled line fills per column, which may differ from the
// pen's by a pixel.
#include "chart_clock.h"
#include "chart_export.h"
#include "chart_history.h"
#include "column_runs.h"
#include "history_line.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace {

using Numbers = QVector<double>;

/// The bits of @p value: -0.0 and 0.0 differ.
quint64 bits(double value)
{
    quint64 b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

/// A board's motion over @p reports reports at 10 ms, now and then with a
/// pause: a required position that changes now and then, the actual
/// position moving towards it, the speed.
struct Motion {
    QVector<qint64> ms;
    Numbers required, actual, speed;

    explicit Motion(int reports, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> target(-100000, 100000);
        qint64 time = 0;
        double position = 0, goal = target(random);
        for (int i = 0; i < reports; ++i) {
            time += i % 997 == 0 ? 2500 : 10;
            if (i % 1500 == 0)
                goal = target(random);
            const double step = std::clamp(goal - position, -120.0, 120.0);
            position += step;
            ms << time;
            required << goal;
            actual << position;
            speed << step * 100;
        }
    }

    void fill(ChartHistory &history) const
    {
        for (int i = 0; i < ms.size(); ++i)
            history.append(ms[i], {required[i], actual[i], speed[i]});
    }
    /// The same points as QCPGraph data: graph @p g of three.
    QSharedPointer<QCPGraphDataContainer> graph(int g) const
    {
        const Numbers &values = g == 0 ? required : g == 1 ? actual : speed;
        auto data = QSharedPointer<QCPGraphDataContainer>::create();
        for (int i = 0; i < ms.size(); ++i)
            data->add(QCPGraphData(ChartClock::seconds(ms[i]), values[i]));
        return data;
    }
};

/// Two charts of one size with the same three graphs: HistoryLines over a
/// ChartHistory and QCPGraphs, axes and pens as the position chart has them.
struct TwinCharts {
    std::shared_ptr<ChartHistory> history = std::make_shared<ChartHistory>(3);
    QCustomPlot lines, graphs;

    explicit TwinCharts(const Motion &motion)
    {
        motion.fill(*history);
        const QPen pens[] = {QPen(), QPen(Qt::red), QPen(Qt::green)};
        for (QCustomPlot *plot : {&lines, &graphs}) {
            plot->resize(500, 350);
            plot->yAxis2->setVisible(true);
            plot->legend->setVisible(true);
            plot->setInteractions(QCP::iSelectPlottables);
        }
        for (int g = 0; g < 3; ++g) {
            QCPAxis *lineAxis = g == 2 ? lines.yAxis2 : lines.yAxis;
            QCPAxis *graphAxis = g == 2 ? graphs.yAxis2 : graphs.yAxis;
            QCPAbstractPlottable *line = new HistoryLine(lines.xAxis, lineAxis, history, g);
            QCPGraph *graph = graphs.addGraph(graphs.xAxis, graphAxis);
            graph->setData(motion.graph(g));
            for (QCPAbstractPlottable *p : {line, static_cast<QCPAbstractPlottable *>(graph)}) {
                p->setName(QStringLiteral("graph %1").arg(g));
                p->setPen(pens[g]);
                p->setAntialiased(false);
                p->rescaleAxes(g > 0);
            }
        }
    }

    QImage picture(QCustomPlot &plot) { return plot.toPixmap().toImage(); }

    /// Both charts' axes set as @p set sets one.
    template <typename Set>
    void axes(const Set &set)
    {
        set(lines);
        set(graphs);
        lines.replot(QCustomPlot::rpImmediateRefresh);
        graphs.replot(QCustomPlot::rpImmediateRefresh);
    }
};

/// @p a and @p b differ only in pixels of a line drawn in @p line colour,
/// which each picture has within two pixels of where the other has it (the
/// same line, a pixel off here and there), and the line covers about as many
/// pixels in both (not a thicker or thinner line). Empty when so, otherwise
/// what is wrong.
QString nearlyTheSame(const QImage &a, const QImage &b, QRgb line)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    const auto lineNear = [line](const QImage &image, int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (image.valid(x + dx, y + dy) && image.pixel(x + dx, y + dy) == line)
                    return true;
        return false;
    };
    int inA = 0, inB = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            inA += pa == line;
            inB += pb == line;
            if (pa == pb)
                continue;
            const bool fine = (pa == line && lineNear(b, x, y)) || (pb == line && lineNear(a, x, y));
            if (!fine)
                return QStringLiteral("pixel (%1, %2): %3 against %4").arg(x).arg(y).arg(pa, 8, 16).arg(pb, 8, 16);
        }
    }
    if (std::abs(inA - inB) * 5 > std::max(inA, inB))
        return QStringLiteral("the line covers %1 pixels against %2").arg(inA).arg(inB);
    return {};
}

} // namespace

class TestChartHistory : public QObject
{
    Q_OBJECT
private slots:
    // Each block keeps the narrowest width its numbers need; whichever it
    // is, and however a block widens on the way, the numbers come back bit
    // for bit.
    void numbersComeBackExactly_data()
    {
        QTest::addColumn<Numbers>("numbers");
        const auto repeated = [](std::initializer_list<double> pattern, int count) {
            Numbers numbers;
            while (numbers.size() < count)
                for (double n : pattern)
                    numbers << n;
            return numbers.mid(0, count);
        };
        Numbers ramp, walk, mixed;
        for (int i = 0; i < 1000; ++i)
            ramp << 1e9 + i * 10;
        std::mt19937 random(5);
        std::uniform_int_distribution<int> step(-70000, 70000);
        double position = 0;
        for (int i = 0; i < 3000; ++i)
            walk << (position += step(random));
        for (int i = 0; i < 600; ++i)
            mixed << (i == 300 ? 0.5 : i == 301 ? -0.0 : i);
        QTest::newRow("all equal") << repeated({40000}, 700);
        QTest::newRow("one-byte offsets") << repeated({-5, 120, -128, 127}, 600);
        QTest::newRow("two-byte offsets") << repeated({0, 32767, -32768, 5}, 600);
        QTest::newRow("four-byte offsets") << repeated({0, 2147483647.0, -2147483648.0, 1}, 600);
        QTest::newRow("offsets beyond 32 bits") << repeated({-2147483648.0, 2147483647.0, 1e12, -1e12}, 600);
        QTest::newRow("widened within a block") << repeated({7, 7, 7, 8, 300, 70000, 1e10, 0.25}, 800);
        QTest::newRow("large times") << ramp;
        QTest::newRow("random walk of 32-bit steps") << walk;
        QTest::newRow("integers beyond 2^53, zero and minus zero")
            << Numbers{9007199254740992.0, -9007199254740992.0, 9007199254740994.0, 1e300, 0.0, -0.0, 0.0};
        QTest::newRow("a fraction and minus zero in a block of integers") << mixed;
        QTest::newRow("fractions and infinities")
            << Numbers{1.0 / 3, 1e-9, -40.125, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 2.0};
    }
    void numbersComeBackExactly()
    {
        QFETCH(Numbers, numbers);
        PackedColumn column;
        for (double n : numbers)
            column.append(n);
        QCOMPARE(column.size(), numbers.size());
        for (int i = 0; i < numbers.size(); ++i)
            QVERIFY2(bits(column.at(i)) == bits(numbers[i]),
                     qPrintable(QStringLiteral("number %1: %2, not %3").arg(i).arg(column.at(i)).arg(numbers[i])));
        column.clear();
        QCOMPARE(column.size(), 0);
        column.append(-0.0);
        QCOMPARE(bits(column.at(0)), bits(-0.0));
    }

    // Spans over any range, short or long, on block borders or not, and the
    // searches for a key, agree with a walk over the points.
    void spansAndKeySearchesAgreeWithAWalk()
    {
        const Motion motion(40000, 3);
        ChartHistory history(3);
        motion.fill(history);
        QCOMPARE(history.size(), 40000);
        std::mt19937 random(11);
        const int ends[] = {0, 1, 15, 16, 17, 255, 256, 257, 4095, 4096, 4097, 39999, 40000};
        QVector<QPair<int, int>> ranges;
        for (int a : ends)
            for (int b : ends)
                if (a < b)
                    ranges << qMakePair(a, b);
        std::uniform_int_distribution<int> index(0, 39999);
        for (int i = 0; i < 300; ++i) {
            const int a = index(random), b = index(random);
            if (a != b)
                ranges << qMakePair(std::min(a, b), std::max(a, b));
        }
        for (int g = 0; g < 3; ++g) {
            const Numbers &values = g == 0 ? motion.required : g == 1 ? motion.actual : motion.speed;
            for (const auto &range : ranges) {
                const auto [lowest, highest] =
                    std::minmax_element(values.begin() + range.first, values.begin() + range.second);
                const ValueSpanIndex::Span span = history.span(g, range.first, range.second);
                QCOMPARE(span.min, *lowest);
                QCOMPARE(span.max, *highest);
            }
        }
        QVector<double> keys;
        for (qint64 ms : motion.ms)
            keys << ChartClock::seconds(ms);
        for (int i = 0; i < keys.size(); i += 97) {
            for (double key : {keys[i], keys[i] - 0.0005, keys[i] + 0.0005}) {
                for (const auto &range : {qMakePair(0, 40000), qMakePair(i / 2, std::min(40000, i + 300))}) {
                    const auto first = keys.begin() + range.first, last = keys.begin() + range.second;
                    QCOMPARE(history.firstKeyFrom(key, range.first, range.second),
                             int(std::lower_bound(first, last, key) - keys.begin()));
                    QCOMPARE(history.firstKeyAbove(key, range.first, range.second),
                             int(std::upper_bound(first, last, key) - keys.begin()));
                }
            }
        }
    }

    // Drawn (sampled or point by point, in part, reversed, selected), with
    // its legend and rescaled axes, a HistoryLine gives QCPGraph's picture:
    // point by point exactly, sampled within a pixel or two here and there.
    void drawsAsAGraphDoes_data()
    {
        QTest::addColumn<int>("reports");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("sampled");
        QTest::newRow("an hour, all of it") << 360000 << 0.0 << 0.0 << false << false << true;
        QTest::newRow("zoomed in: sampled") << 100000 << 123.4 << 456.7 << false << false << true;
        QTest::newRow("zoomed in: point by point") << 100000 << 300.0 << 301.5 << false << false << false;
        QTest::newRow("reversed time axis") << 60000 << 0.0 << 0.0 << true << false << true;
        QTest::newRow("a few points") << 40 << 0.0 << 0.0 << false << false << false;
        QTest::newRow("selected") << 60000 << 0.0 << 0.0 << false << true << true;
    }
    void drawsAsAGraphDoes()
    {
        QFETCH(int, reports);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, reversed);
        QFETCH(bool, selected);
        QFETCH(bool, sampled);
        TwinCharts charts{Motion(reports, 7)};
        for (QCPAxis *axis : {charts.lines.xAxis, charts.lines.yAxis, charts.lines.yAxis2})
            QVERIFY(axis->range() != QCPRange(0, 5)); // rescaled from the start range
        QCOMPARE(charts.lines.xAxis->range(), charts.graphs.xAxis->range());
        QCOMPARE(charts.lines.yAxis->range(), charts.graphs.yAxis->range());
        QCOMPARE(charts.lines.yAxis2->range(), charts.graphs.yAxis2->range());
        charts.axes([&](QCustomPlot &plot) {
            if (from < to)
                plot.xAxis->setRange(from, to);
            plot.xAxis->setRangeReversed(reversed);
            if (selected)
                plot.plottable(1)->setSelection(QCPDataSelection(QCPDataRange(0, 1)));
        });
        if (!sampled) {
            QCOMPARE(charts.picture(charts.lines), charts.picture(charts.graphs));
            return;
        }
        // Each graph alone, so that no graph hides another's pixels, and no
        // ticks drawn over the lines' edge pixels.
        for (int shown = 0; shown < 3; ++shown) {
            charts.axes([&](QCustomPlot &plot) {
                for (int g = 0; g < 3; ++g)
                    plot.plottable(g)->setVisible(g == shown);
                for (QCPAxis *axis : plot.axisRect()->axes())
                    axis->setTicks(false);
            });
            const QImage lines = charts.picture(charts.lines);
            const QString fault = nearlyTheSame(lines, charts.picture(charts.graphs),
                                                charts.lines.plottable(shown)->pen().color().rgb());
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("graph %1: %2").arg(shown).arg(fault)));
        }
    }

    // The runs of columns are filled exactly: as a few rectangles or through
    // an image, whichever the shape asks for, and a line partly or far
    // outside the rectangle covers only its part within.
    void columnRunsFillTheirPixels_data()
    {
        QTest::addColumn<QVector<QPointF>>("line");
        QVector<QPointF> band, zigzag, far, steep;
        for (int x = 0; x < 120; ++x)
            band << QPointF(10 + x + 0.25, 20.5) << QPointF(10 + x + 0.75, 90.5);
        for (int x = 0; x < 120; ++x)
            zigzag << QPointF(10 + x + 0.25, 20 + (x * 37) % 50) << QPointF(10 + x + 0.75, 60 + (x * 13) % 40);
        far << QPointF(-1e9, 50.0) << QPointF(40.2, 10.0) << QPointF(40.7, 1e12) << QPointF(1e15, -1e15);
        steep << QPointF(5.5, 2.0) << QPointF(140.0, 118.0);
        QTest::newRow("a band of equal columns") << band;
        QTest::newRow("columns of every height") << zigzag;
        QTest::newRow("far outside") << far;
        QTest::newRow("a slanted line") << steep;
    }
    void columnRunsFillTheirPixels()
    {
        QFETCH(QVector<QPointF>, line);
        const QRect clip(8, 5, 130, 100);
        const ColumnRuns runs(line, clip);
        QImage image(150, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QImage scratch;
        {
            QPainter painter(&image);
            runs.paint(&painter, Qt::red, scratch);
        }
        int covered = 0;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const bool inside = clip.contains(x, y) && runs.covers(x) && y >= runs.top(x) && y <= runs.bottom(x);
                QVERIFY2(image.pixel(x, y) == (inside ? QColor(Qt::red).rgb() : QColor(Qt::white).rgb()),
                         qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
                covered += inside;
            }
        }
        QVERIFY(covered > 0);
        // The line's own points inside the rectangle are covered, give or
        // take a row.
        for (const QPointF &p : line) {
            const int x = int(std::floor(p.x())), y = int(std::floor(p.y()));
            if (clip.contains(x, y))
                QVERIFY(runs.covers(x) && runs.top(x) <= y + 1 && runs.bottom(x) >= y - 1);
        }
    }

    // Key and value ranges (of one sign, within keys), the searches of the
    // Hours of points on a narrow chart, an hour without points among them:
    // columns of tens of thousands of points end on block boundaries found
    // without reading the points. Each
    // column starts where it would anyway, ends at most a few blocks later,
    // and takes from the next column only points within that column, leaving
    // it one at least.
    void longColumnsEndOnBlockBoundaries()
    {
        ChartHistory history(3);
        for (int i = 0; i < 1200000; ++i) {
            // An hour without points halfway.
            const qint64 ms = qint64(i) * 10 + (i >= 600000 ? 3600000 : 0);
            const double value = double(qint64(i) * 7919 % 100003);
            history.append(ms, {value, value, -value});
        }
        const int n = history.size();
        QCustomPlot plot;
        plot.setViewport(QRect(0, 0, 90, 80));
        plot.xAxis->setRange(history.key(0), history.key(n - 1));
        plot.replot();
        const HistorySeries series(history, 1);
        QVector<SampleColumn> exact, rough;
        QVERIFY(splitColumns(*plot.xAxis, series, 0, n, exact, false));
        QVERIFY(splitColumns(*plot.xAxis, series, 0, n, rough, true));
        QCOMPARE(rough.size(), exact.size());
        QVERIFY2(n / exact.size() > 20000, "columns too short to be ended roughly");
        int ended = 0;
        for (int c = 0; c < rough.size(); ++c) {
            QCOMPARE(rough[c].start, exact[c].start);
            QCOMPARE(rough[c].from, c == 0 ? 0 : rough[c - 1].to);
            QVERIFY(rough[c].to >= exact[c].to && rough[c].to - exact[c].to <= 1024);
            if (rough[c].to == exact[c].to)
                continue;
            ++ended;
            QCOMPARE(rough[c].to % PackedColumn::BlockSize, 0);
            QVERIFY(history.key(rough[c].to) < exact[c].start + 2 * exact[c].width);
        }
        QVERIFY(ended > rough.size() / 2);
    }

    // 1D interface, and the distance a click is from the line.
    void measuresAsAGraphDoes()
    {
        TwinCharts charts{Motion(30000, 9)};
        charts.axes([](QCustomPlot &plot) { plot.xAxis->setRange(50, 180); });
        for (int g = 0; g < 3; ++g) {
            QCPAbstractPlottable *line = charts.lines.plottable(g);
            QCPAbstractPlottable *graph = charts.graphs.plottable(g);
            for (QCP::SignDomain sign : {QCP::sdBoth, QCP::sdNegative, QCP::sdPositive}) {
                for (const QCPRange &keys : {QCPRange(), QCPRange(12.5, 80.0), QCPRange(1e6, 2e6)}) {
                    bool foundLine = false, foundGraph = false;
                    const QCPRange a = line->getValueRange(foundLine, sign, keys);
                    const QCPRange b = graph->getValueRange(foundGraph, sign, keys);
                    QCOMPARE(foundLine, foundGraph);
                    if (foundLine)
                        QCOMPARE(a, b);
                }
                bool foundLine = false, foundGraph = false;
                const QCPRange a = line->getKeyRange(foundLine, sign);
                const QCPRange b = graph->getKeyRange(foundGraph, sign);
                QCOMPARE(foundLine, foundGraph);
                if (foundLine)
                    QCOMPARE(a, b);
            }
            QCPPlottableInterface1D *lineData = line->interface1D();
            QCPPlottableInterface1D *graphData = graph->interface1D();
            QCOMPARE(lineData->dataCount(), graphData->dataCount());
            for (double key : {-1.0, 0.0, 0.01, 25.0, 25.005, 99.99, 1e9}) {
                for (bool expanded : {false, true}) {
                    QCOMPARE(lineData->findBegin(key, expanded), graphData->findBegin(key, expanded));
                    QCOMPARE(lineData->findEnd(key, expanded), graphData->findEnd(key, expanded));
                }
            }
            for (const QPointF &click : {QPointF(100, 100), QPointF(250, 40), QPointF(420, 300)}) {
                QVariant lineDetails, graphDetails;
                QCOMPARE(line->selectTest(click, true, &lineDetails), graph->selectTest(click, true, &graphDetails));
                QCOMPARE(lineDetails.value<QCPDataSelection>(), graphDetails.value<QCPDataSelection>());
            }
            const QRectF rect(150, 80, 120, 90);
            QCOMPARE(lineData->selectTestRect(rect, true), graphData->selectTestRect(rect, true));
        }
    }

    // The CSV of a chart of HistoryLines is byte for byte that of the same points on QCPGraphs.
    void exportsAsGraphsDo()
    {
        TwinCharts charts{Motion(20000, 13)};
        const QByteArray fromLines =
            ChartExport::toCsv(ChartExport::graphNames(charts.lines), ChartExport::chartRows(charts.lines));
        QCOMPARE(fromLines.count('\n'), 20001);
        QCOMPARE(fromLines, ChartExport::toCsv(ChartExport::graphNames(charts.graphs),
                                               ChartExport::chartRows(charts.graphs)));
    }

    // The lines' legend entries look as a graph's do, also after a line is
    // renamed (the window renames the required graph with the mode) and in a
    // picture drawn at twice the size.
    void legendEntriesFollowTheirNames()
    {
        TwinCharts charts{Motion(40, 3)};
        QCOMPARE(charts.picture(charts.lines), charts.picture(charts.graphs));
        charts.axes([](QCustomPlot &plot) { plot.plottable(0)->setName(QStringLiteral("Required speed, a longer name")); });
        QCOMPARE(charts.picture(charts.lines), charts.picture(charts.graphs));
        QCOMPARE(charts.lines.toPixmap(0, 0, 2.0).toImage(), charts.graphs.toPixmap(0, 0, 2.0).toImage());
    }

    // Cleared, the history holds nothing; filled again, it holds only the new points.
    void clearStartsAfresh()
    {
        TwinCharts charts{Motion(5000, 17)};
        charts.history->clear();
        bool found = true;
        charts.lines.plottable(0)->getKeyRange(found);
        QVERIFY(!found);
        charts.lines.plottable(1)->getValueRange(found);
        QVERIFY(!found);
        QCOMPARE(charts.lines.plottable(2)->interface1D()->dataCount(), 0);
        charts.lines.replot(QCustomPlot::rpImmediateRefresh); // draws nothing, without failing

        const Motion again(700, 19);
        again.fill(*charts.history);
        for (int g = 0; g < 3; ++g)
            charts.graphs.graph(g)->setData(again.graph(g));
        QCOMPARE(ChartExport::chartRows(charts.lines).size(), 700);
        QCOMPARE(ChartExport::toCsv({}, ChartExport::chartRows(charts.lines)),
                 ChartExport::toCsv({}, ChartExport::chartRows(charts.graphs)));
        for (int g = 0; g < 3; ++g) {
            const ValueSpanIndex::Span span = charts.history->span(g, 0, 700);
            QCOMPARE(QCPRange(span.min, span.max), charts.graphs.graph(g)->getValueRange(found));
        }
    }

    // The graphs of a drawing share one split of the keys into pixel
    // columns; points filled anew, as many and over the same range but at
    // other times, are split afresh: the chart draws what a new chart of
    // the same points draws.
    void refilledPointsAreSplitAfresh()
    {
        const auto fill = [](ChartHistory &history, bool denseFirst) {
            qint64 ms = 0;
            for (int i = 0; i < 20000; ++i) {
                ms += (i < 10000) == denseFirst ? 1 : 10;
                history.append(ms, {double(i % 977), double(i % 353), double(i % 101)});
            }
        };
        const auto chart = [](QCustomPlot &plot, const std::shared_ptr<ChartHistory> &history) {
            plot.resize(400, 300);
            for (int g = 0; g < 3; ++g)
                new HistoryLine(plot.xAxis, plot.yAxis, history, g);
            plot.xAxis->setRange(0, 111);
            plot.yAxis->setRange(0, 1000);
        };
        auto history = std::make_shared<ChartHistory>(3);
        auto fresh = std::make_shared<ChartHistory>(3);
        QCustomPlot refilled, anew;
        chart(refilled, history);
        chart(anew, fresh);
        fill(*history, true);
        refilled.toPixmap(); // splits the first points
        history->clear();
        fill(*history, false);
        fill(*fresh, false);
        QCOMPARE(refilled.toPixmap().toImage(), anew.toPixmap().toImage());
    }
};

QTEST_MAIN(TestChartHistory)
#include "test_chart_history.moc"
