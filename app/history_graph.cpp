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
    return levels.back().front();
}

ValueSpanIndex::Span ValueSpanIndex::span(const QCPGraphData *points, int from, int to) const
{
    Span result{points[from].value, points[from].value};
    const auto take = [&result](const Span &s) {
        result.min = std::min(result.min, s.min);
        result.max = std::max(result.max, s.max);
    };
    // Walk in from both ends on the finest level until both ends sit on a
    // block boundary, then go on one level up with the blocks in between.
    int a = from;
    int b = to;
    for (int k = -1; a < b; ++k) {
        const auto at = [&](int i) {
            return k < 0 ? Span{points[i].value, points[i].value} : levels[size_t(k)][size_t(i)];
        };
        while (a < b && a % Fanout != 0)
            take(at(a++));
        while (a < b && b % Fanout != 0)
            take(at(--b));
        a /= Fanout;
        b /= Fanout;
    }
    return result;
}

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
    const QCPAxis *keyAxis = mKeyAxis.data();
    if (!lineData || !keyAxis || !mValueAxis || begin == end || !mAdaptiveSampling
        || keyAxis->scaleType() != QCPAxis::stLinear || !syncIndex()) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    // Fewer than two points per pixel column: QCPGraph copies them one to one.
    const double keyPixelSpan = qAbs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key));
    if (2 * keyPixelSpan + 2 >= double(std::numeric_limits<int>::max()) || int(end - begin) < int(2 * keyPixelSpan + 2)) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }

    // The same clusters as QCPGraph's adaptive sampling: each pixel column
    // of two or more points becomes its minimum and maximum, with its first
    // and last point where it borders a gap; a lone point stays as it is.
    // A column's points are found by a binary search for its end and its
    // span is read from the index, instead of visiting them one by one.
    const QCPGraphData *points = &*mDataContainer->constBegin();
    int i = int(begin - mDataContainer->constBegin());
    const int last = int(end - mDataContainer->constBegin());
    const int reversedFactor = keyAxis->pixelOrientation();
    const int reversedRound = reversedFactor == -1 ? 1 : 0;
    const auto columnStart = [&](double key) {
        return keyAxis->pixelToCoord(int(keyAxis->coordToPixel(key) + reversedRound));
    };
    double start = columnStart(points[i].key);
    double lastColumnEndKey = start;
    const double epsilon = qAbs(start - keyAxis->pixelToCoord(keyAxis->coordToPixel(start) + 1.0 * reversedFactor));
    for (;;) {
        const double limit = start + epsilon;
        const int next = int(std::lower_bound(points + i + 1, points + last, limit,
                                              [](const QCPGraphData &p, double key) { return p.key < key; })
                             - points);
        if (next - i >= 2) {
            const ValueSpanIndex::Span s = index.span(points, i, next);
            if (lastColumnEndKey < start - epsilon)
                lineData->append(QCPGraphData(start + epsilon * 0.2, points[i].value));
            lineData->append(QCPGraphData(start + epsilon * 0.25, s.min));
            lineData->append(QCPGraphData(start + epsilon * 0.75, s.max));
            if (next < last && points[next].key > start + epsilon * 2)
                lineData->append(QCPGraphData(start + epsilon * 0.8, points[next - 1].value));
        } else {
            lineData->append(points[i]);
        }
        if (next == last)
            return;
        lastColumnEndKey = points[next - 1].key;
        i = next;
        start = columnStart(points[i].key);
    }
}
