/*
 * Keeps a multi-level min/max index over a growing series and uses it to draw and range long
 * graphs without visiting every point. splitColumns reads only keys to cut a point range into
 * pixel columns, and sampledLine turns each column into a few line points whose extremes come from
 * SampledSeries::span. HistoryGraph serves its own container through GraphPoints and updates its
 * ValueSpanIndex in syncIndex() before each use, so the index describes the container's first
 * index.size() points.
 */
#include "history_graph.h"

#include <algorithm>
#include <cmath>

void ValueSpanIndex::append(double value)
{
    if (std::isnan(value))
        nan = true;
    const int n = count++;
    if (levels.empty())
        levels.emplace_back();
    // The walk climbs only while a level has two or more blocks, so the top level always holds one
    // block over every point. Example: n = 16 opens block 1 of level 0 and creates level 1 over
    // blocks 0 and 1; n = 17 updates level 0's block 1, then level 1's only block.
    for (size_t k = 0;; ++k) {
        if (k == levels.size()) {
            // The level below has just opened its second block: a new top
            // level with one block over both.
            const std::vector<Span> &below = levels[k - 1];
            levels.push_back({{std::min(below[0].min, below[1].min), std::max(below[0].max, below[1].max)}});
            return;
        }
        std::vector<Span> &level = levels[k];
        const size_t block = size_t(n) >> (Shift * (k + 1));
        if (block == level.size()) {
            level.push_back({value, value});
        } else {
            Span &s = level[block];
            s.min = std::min(s.min, value);
            s.max = std::max(s.max, value);
        }
        if (level.size() == 1)
            return;
    }
}

void ValueSpanIndex::clear()
{
    count = 0;
    nan = false;
    levels.clear();
}

ValueSpanIndex::Span ValueSpanIndex::whole() const
{
    // Needs at least one point: with none, levels is empty and back() has no element.
    return levels.back().front();
}

int ValueSpanIndex::nextBoundary(int index, int most)
{
    // block becomes the largest power of 16 not above most (1 when most is below 16), and index is
    // rounded up to a multiple of it; e.g. index 1000, most 300: block 256, result 1024.
    int block = 1;
    while (block * Fanout <= most)
        block *= Fanout;
    return (index + block - 1) / block * block;
}

bool splitColumns(const QCPAxis &keyAxis, const SampledSeries &series, int begin, int end,
                  QVector<SampleColumn> &columns, bool alignColumns)
{
    // Fewer than two points per pixel column: not sampled.
    const double keyPixelSpan =
        qAbs(keyAxis.coordToPixel(series.key(begin)) - keyAxis.coordToPixel(series.key(end - 1)));
    // Under 2 * span + 2 points there are fewer than about two per column, so drawing every point
    // costs no more; e.g. over 400 pixels, 500 points are drawn one to one and 1000 are sampled.
    // The first test keeps that bound inside an int.
    if (2 * keyPixelSpan + 2 >= double(std::numeric_limits<int>::max()) || end - begin < int(2 * keyPixelSpan + 2))
        return false;

    const int reversedFactor = keyAxis.pixelOrientation();
    const int reversedRound = reversedFactor == -1 ? 1 : 0;
    const bool logarithmic = keyAxis.scaleType() == QCPAxis::stLogarithmic;
    const auto columnStart = [&](double key) {
        return keyAxis.pixelToCoord(int(keyAxis.coordToPixel(key) + reversedRound));
    };
    // One pixel in key units; on a logarithmic axis it differs from column to column.
    const auto pixelWidth = [&](double start) {
        return qAbs(start - keyAxis.pixelToCoord(keyAxis.coordToPixel(start) + 1.0 * reversedFactor));
    };
    int i = begin;
    double start = columnStart(series.key(i));
    double lastColumnEndKey = start;
    double epsilon = pixelWidth(start);
    int previousCount = 0;
    // Each pass closes one column at next, which is always past i because every search starts at i
    // + 1, so the loop reaches end.
    for (;;) {
        int next = -1;
        // A column about as long as the one before ends on a boundary of the
        // index's blocks of at most a 64th of that one's points, found
        // roughly, so that its span is read from the index's upper levels, as
        // long as the points it takes from the next column are within it and
        // leave that column a point at least.
        const int slack = alignColumns ? previousCount / 64 : 0;
        if (slack >= ValueSpanIndex::BlockSize) {
            const int rough = series.roughKeyFrom(start + epsilon, i + 1, end, slack);
            const int aligned = ValueSpanIndex::nextBoundary(rough, slack);
            // The next column keeps a point at least.
            if (aligned < end && series.key(aligned) < start + 2 * epsilon)
                next = aligned;
        }
        if (next < 0)
            next = series.firstKeyFrom(start + epsilon, i + 1, end);
        previousCount = next - i;
        // gapBefore means the previous column's last key lies more than a pixel before this start;
        // the first column never has one, since its lastColumnEndKey is its start. gapAfter means
        // the next point lies beyond the following pixel.
        columns.append({i, next, start, epsilon, lastColumnEndKey < start - epsilon,
                        next < end && series.key(next) > start + epsilon * 2});
        if (next == end)
            return true;
        lastColumnEndKey = series.key(next - 1);
        i = next;
        start = columnStart(series.key(i));
        if (logarithmic)
            epsilon = pixelWidth(start);
    }
}

void sampledLine(const QVector<SampleColumn> &columns, const SampledSeries &series, QVector<QCPGraphData> &lineData)
{
    for (const SampleColumn &c : columns) {
        if (c.to - c.from < 2) {
            lineData.append(QCPGraphData(series.key(c.from), series.value(c.from)));
            continue;
        }
        const ValueSpanIndex::Span s = series.span(c.from, c.to);
        // The line enters and leaves a column that borders a gap at its real first and last
        // values, placed at fixed fractions of the column width around the minimum and maximum.
        if (c.gapBefore)
            lineData.append(QCPGraphData(c.start + c.width * 0.2, series.value(c.from)));
        lineData.append(QCPGraphData(c.start + c.width * 0.25, s.min));
        lineData.append(QCPGraphData(c.start + c.width * 0.75, s.max));
        if (c.gapAfter)
            lineData.append(QCPGraphData(c.start + c.width * 0.8, series.value(c.to - 1)));
    }
}

bool sampleLine(const QCPAxis &keyAxis, const SampledSeries &series, int begin, int end,
                QVector<QCPGraphData> &lineData)
{
    QVector<SampleColumn> columns;
    if (!splitColumns(keyAxis, series, begin, end, columns)) {
        for (int i = begin; i < end; ++i)
            lineData.append(QCPGraphData(series.key(i), series.value(i)));
        return false;
    }
    sampledLine(columns, series, lineData);
    return true;
}

namespace {

/// The points of a QCPGraph's container with the graph's index over them.
class GraphPoints final : public SampledSeries
{
public:
    // Reads the points as an array from first, so indices are positions in the graph's container,
    // the same numbering the index uses.
    GraphPoints(const QCPGraphData *first, const ValueSpanIndex &spans) : points(first), index(spans) {}

    double key(int i) const override { return points[i].key; }
    double value(int i) const override { return points[i].value; }
    int firstKeyFrom(double key, int from, int to) const override
    {
        return int(std::lower_bound(points + from, points + to, key,
                                    [](const QCPGraphData &p, double k) { return p.key < k; })
                   - points);
    }
    ValueSpanIndex::Span span(int from, int to) const override
    {
        // Only the ends of a range, under a block each, are scanned here; everything between comes
        // from the index's levels.
        return index.span(from, to, [this](int a, int b) {
            ValueSpanIndex::Span run;
            for (int i = a; i < b; ++i)
                run.take({points[i].value, points[i].value});
            return run;
        });
    }

private:
    const QCPGraphData *points;
    const ValueSpanIndex &index;
};

} // namespace

HistoryGraph::HistoryGraph(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

void HistoryGraph::clearData()
{
    mDataContainer->clear();
    index.clear();
}

bool HistoryGraph::syncIndex() const
{
    const QCPGraphDataContainer *container = mDataContainer.data();
    const int size = container->size();
    const QCPGraphDataContainer::const_iterator first = container->constBegin();
    // Appended points leave the indexed ones where they were; anything else
    // (an insertion before the end, a new container, a clear) starts afresh.
    bool stillAppended = container == indexedContainer && index.size() <= size;
    if (stillAppended && index.size() > 0) {
        const QCPGraphData &point = *(first + (index.size() - 1));
        // NaN never equals itself, so two NaN values count as unchanged here; otherwise a series
        // ending on NaN would be reindexed on every call.
        stillAppended = point.key == lastIndexed.key
            && (point.value == lastIndexed.value || (std::isnan(point.value) && std::isnan(lastIndexed.value)));
    }
    if (!stillAppended) {
        index.clear();
        indexedContainer = container;
    }
    for (int i = index.size(); i < size; ++i)
        index.append((first + i)->value);
    if (size > 0)
        lastIndexed = *(first + (size - 1));
    return !index.hasNaN();
}

QCPRange HistoryGraph::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain, const QCPRange &inKeyRange) const
{
    // Only the unrestricted value range of a NaN-free series is read from the top block; sign
    // domains and key ranges scan through QCPGraph.
    if (inSignDomain != QCP::sdBoth || inKeyRange != QCPRange() || !syncIndex())
        return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
    foundRange = index.size() > 0;
    if (!foundRange)
        return QCPRange();
    const ValueSpanIndex::Span all = index.whole();
    return QCPRange(all.min, all.max);
}

void HistoryGraph::getOptimizedLineData(QVector<QCPGraphData> *lineData,
                                        const QCPGraphDataContainer::const_iterator &begin,
                                        const QCPGraphDataContainer::const_iterator &end) const
{
    // Whatever the sampling cannot take (no output vector, a missing axis, an empty range,
    // sampling off, NaN values) goes the QCPGraph way.
    if (!lineData || !mKeyAxis || !mValueAxis || begin == end || !mAdaptiveSampling || !syncIndex()) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    const QCPGraphDataContainer::const_iterator first = mDataContainer->constBegin();
    // Iterators become indices counted from the container's start, the numbering that the index
    // and GraphPoints use.
    sampleLine(*mKeyAxis, GraphPoints(&*first, index), int(begin - first), int(end - first), *lineData);
}
