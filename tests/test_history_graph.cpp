// HistoryGraph samples and measures its data exactly as QCPGraph does, also
// after more points were appended, after a clear and after an insertion.
#include "history_graph.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <random>

namespace {

/// Exposes the sampling of a HistoryGraph next to QCPGraph's own.
class ProbeGraph : public HistoryGraph
{
public:
    using HistoryGraph::HistoryGraph;

    using Points = QList<QPair<double, double>>;

    /// What HistoryGraph (fast) and QCPGraph (library) make of the visible data.
    void sample(Points &fast, Points &library) const
    {
        // Both samplers get the same iterators, found by QCPGraph's own visible-bounds search over
        // the whole data range, so any difference in the output comes from the sampling alone.
        QCPGraphDataContainer::const_iterator begin, end;
        getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
        QVector<QCPGraphData> a, b;
        // The unqualified call goes to the getOptimizedLineData that HistoryGraph provides. The
        // qualified call on the next line skips any override and runs QCPGraph's implementation on
        // the same slice.
        getOptimizedLineData(&a, begin, end);
        QCPGraph::getOptimizedLineData(&b, begin, end);
        fast = toPoints(a);
        library = toPoints(b);
    }

private:
    // Reduces each QCPGraphData to a key/value pair, so the two results can be compared as plain
    // lists, element by element.
    static Points toPoints(const QVector<QCPGraphData> &data)
    {
        Points points;
        for (const QCPGraphData &d : data)
            points.append({d.key, d.value});
        return points;
    }
};

// Picks the key pattern that fill generates; it serves as a test column type, hence the metatype
// declaration further down.
enum class Shape { Steady, Bursts, RepeatedKeys };

/// @p count points from key @p firstKey on: one every 10 ms (Steady), groups
/// of 40 with pauses between them (Bursts), or each key twice (RepeatedKeys);
/// the values a random walk.
void fill(QCPGraph *graph, Shape shape, int count, double firstKey, unsigned seed)
{
    // A fixed seed makes each row produce the same walk on every run; the steps are normally
    // distributed with a standard deviation of 50.
    std::mt19937 random(seed);
    std::normal_distribution<double> step(0.0, 50.0);
    double value = 0.0;
    QVector<double> keys, values;
    for (int i = 0; i < count; ++i) {
        // Worked keys: Steady with i = 250 gives 2.5. Bursts with i = 85 lands in burst 2 at 6.0
        // plus 5 × 0.005, so 6.025; each burst covers 0.195 s before a pause to the next multiple
        // of 3 s. RepeatedKeys gives i = 6 and i = 7 the same key, 0.03.
        double key = firstKey + 0.01 * i;
        if (shape == Shape::Bursts)
            key = firstKey + (i / 40) * 3.0 + (i % 40) * 0.005;
        else if (shape == Shape::RepeatedKeys)
            key = firstKey + 0.01 * (i / 2);
        value += step(random);
        keys.append(key);
        values.append(value);
    }
    // The keys never decrease in any shape, so the data is passed as already sorted and the
    // container does not sort it again.
    graph->addData(keys, values, true);
}

} // namespace

// Registers Shape with the meta-type system, which QTest needs to store it in a data column and
// return it through QFETCH.
Q_DECLARE_METATYPE(Shape)

class TestHistoryGraph : public QObject
{
    Q_OBJECT
private slots:
    // Each row shows its data fully or partly. 360000 steady points end at key 3599.99. 40000
    // burst points form 1000 bursts ending at 2997.195. 50000 repeated-key points end at 249.99.
    // The logarithmic rows start at key 1, so their 60000 points end at 600.99.
    void samplesLikeTheLibrary_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("visibleFrom");
        QTest::addColumn<double>("visibleTo");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("logarithmic");
        QTest::newRow("an hour, all visible") << Shape::Steady << 360000 << 0.0 << 3600.0 << false << false;
        QTest::newRow("a minute, all visible") << Shape::Steady << 6000 << 0.0 << 60.0 << false << false;
        QTest::newRow("part visible") << Shape::Steady << 60000 << 123.4 << 456.7 << false << false;
        QTest::newRow("reversed key axis") << Shape::Steady << 60000 << 0.0 << 600.0 << true << false;
        QTest::newRow("bursts and pauses") << Shape::Bursts << 40000 << 0.0 << 3000.0 << false << false;
        QTest::newRow("repeated keys") << Shape::RepeatedKeys << 50000 << 0.0 << 250.0 << false << false;
        // Only 300 points, far fewer than the plot is wide in pixels.
        QTest::newRow("sparse: no sampling") << Shape::Steady << 300 << 0.0 << 3.0 << false << false;
        QTest::newRow("logarithmic key axis") << Shape::Steady << 60000 << 1.0 << 601.0 << false << true;
        QTest::newRow("logarithmic, reversed") << Shape::Steady << 60000 << 1.0 << 601.0 << true << true;
    }
    void samplesLikeTheLibrary()
    {
        QFETCH(Shape, shape);
        QFETCH(int, count);
        QFETCH(double, visibleFrom);
        QFETCH(double, visibleTo);
        QFETCH(bool, reversed);
        QFETCH(bool, logarithmic);
        QCustomPlot plot;
        // The widget size fixes the width of the axis rectangle in pixels, which decides how many
        // points the sampling keeps.
        plot.resize(640, 400);
        // The plot takes ownership of a graph created on its axes, so the raw new needs no delete.
        auto *graph = new ProbeGraph(plot.xAxis, plot.yAxis);
        plot.xAxis->setRangeReversed(reversed);
        if (logarithmic)
            plot.xAxis->setScaleType(QCPAxis::stLogarithmic);
        fill(graph, shape, count, logarithmic ? 1.0 : 0.0, 7); // a logarithmic axis has no 0
        plot.xAxis->setRange(visibleFrom, visibleTo);
        plot.replot(QCustomPlot::rpImmediateRefresh); // lays out the axis rectangle

        ProbeGraph::Points fast, library;
        graph->sample(fast, library);
        // Guards against an empty pass, since two empty lists would also compare equal.
        QVERIFY(!library.isEmpty());
        QCOMPARE(fast, library);

        bool foundFast = false, foundLibrary = false;
        // The unqualified call reaches HistoryGraph's value range and the qualified one reaches
        // QCPGraph's; the found flag and each bound must agree.
        const QCPRange span = graph->getValueRange(foundFast);
        const QCPRange librarySpan = graph->QCPGraph::getValueRange(foundLibrary);
        QCOMPARE(foundFast, foundLibrary);
        QCOMPARE(span.lower, librarySpan.lower);
        QCOMPARE(span.upper, librarySpan.upper);
    }

    void followsChangesOfTheData_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("more points appended") << 0;
        QTest::newRow("cleared and refilled with the same keys") << 1;
        QTest::newRow("cleared through data() and refilled with other values") << 2;
        QTest::newRow("a point inserted before the end") << 3;
        QTest::newRow("a new container") << 4;
    }
    // One sample before the change lets HistoryGraph build its state for the first 20000 points.
    // The sample after the change fails if that state was not brought up to date.
    void followsChangesOfTheData()
    {
        QFETCH(int, change);
        QCustomPlot plot;
        plot.resize(640, 400);
        auto *graph = new ProbeGraph(plot.xAxis, plot.yAxis);
        fill(graph, Shape::Steady, 20000, 0.0, 1);
        plot.xAxis->setRange(0.0, 400.0);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        ProbeGraph::Points fast, library;
        graph->sample(fast, library); // the index now covers the first data
        QCOMPARE(fast, library);

        switch (change) {
        case 0:
            // The new keys run from 200.0 to 349.99 and follow the last existing key, 199.99.
            fill(graph, Shape::Steady, 15000, 200.0, 2);
            break;
        case 1:
            graph->clearData();
            // Same keys as before but a different seed, so only the values change.
            fill(graph, Shape::Steady, 20000, 0.0, 3);
            break;
        case 2:
            // Clears the container through the shared pointer that data() returns, not through a
            // graph method.
            graph->data()->clear();
            fill(graph, Shape::Steady, 20000, 0.0, 3);
            break;
        case 3:
            // Key 100.005 falls between the existing keys 100.00 and 100.01, and its value lies
            // far outside the walk, so both the sampling and the value range must show it.
            graph->addData(100.005, 1e6);
            break;
        default: {
            // A separate container with its extremes, -5e5 at key 1 and 5e5 at key 399, at its two
            // ends, beyond the sine values in between; setData swaps it in whole.
            auto other = QSharedPointer<QCPGraphDataContainer>::create();
            other->add(QCPGraphData(1.0, -5e5));
            other->add(QCPGraphData(399.0, 5e5));
            for (int i = 0; i < 20000; ++i)
                other->add(QCPGraphData(2.0 + 0.01 * i, std::sin(i * 0.01) * 1000.0));
            graph->setData(other);
            break;
        }
        }
        graph->sample(fast, library);
        QCOMPARE(fast, library);
        bool found = false;
        // found is reused; each call sets it before its range is read.
        QCOMPARE(graph->getValueRange(found).upper, graph->QCPGraph::getValueRange(found).upper);
        QCOMPARE(graph->getValueRange(found).lower, graph->QCPGraph::getValueRange(found).lower);
    }

    // A NaN value sits at key 200.5, between the two filled stretches and inside the visible
    // range.
    void nanValuesAreLeftToTheLibrary()
    {
        QCustomPlot plot;
        plot.resize(640, 400);
        auto *graph = new ProbeGraph(plot.xAxis, plot.yAxis);
        fill(graph, Shape::Steady, 20000, 0.0, 4);
        graph->addData(200.5, std::numeric_limits<double>::quiet_NaN());
        fill(graph, Shape::Steady, 1000, 201.0, 5);
        plot.xAxis->setRange(0.0, 220.0);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        ProbeGraph::Points fast, library;
        graph->sample(fast, library);
        QCOMPARE(fast.size(), library.size());
        // NaN never equals itself, so the pairs are compared one field at a time, and a NaN only
        // has to appear at the same position in both lists.
        for (int i = 0; i < fast.size(); ++i) {
            QCOMPARE(fast.at(i).first, library.at(i).first);
            QCOMPARE(std::isnan(fast.at(i).second), std::isnan(library.at(i).second));
            if (!std::isnan(fast.at(i).second))
                QCOMPARE(fast.at(i).second, library.at(i).second);
        }
    }
};

// QTEST_MAIN creates a full application object, which the QCustomPlot widget needs.
QTEST_MAIN(TestHistoryGraph)
#include "test_history_graph.moc"
