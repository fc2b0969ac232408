#pragma once

#include <qcustomplot.h>

#include <algorithm>
#include <limits>
#include <vector>

/// Minimum and maximum of the values of a growing series, kept per block of
/// 16 points, per block of 16 such blocks, and so on up to one block for the
/// whole series. Appending costs one update per level; the span of any index
/// range takes at most 30 look-ups per level. It needs about one byte per point.
class ValueSpanIndex
{
public:
    struct Span {
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();

        void take(const Span &other)
        {
            min = std::min(min, other.min);
            max = std::max(max, other.max);
        }
    };

    /// Takes in the value of the next point.
    void append(double value);
    /// Forgets every point.
    void clear();
    /// Number of points taken in.
    int size() const { return count; }
    /// A NaN value was taken in; spans then mean nothing.
    bool hasNaN() const { return nan; }
    /// Span of all values; the series must not be empty.
    Span whole() const;
    /// Span of the values of points [from, to), from < to <= size(). The
    /// points at the two ends are read from the series itself:
    /// @p points(a, b) gives the span of points [a, b), a run of fewer than
    /// 16 points within one block of 16.
    template <typename PointSpan>
    Span span(int from, int to, const PointSpan &points) const;
    /// The first index from @p index on that starts a block of the largest
    /// size (16, 256, ...) no larger than @p most; @p index itself when
    /// @p most is below 16. A span between such boundaries is read from the
    /// upper levels alone.
    static int nextBoundary(int index, int most);
    /// Points in the smallest block the index keeps a span of.
    static constexpr int BlockSize = 16;

private:
    static constexpr int Shift = 4; ///< 16 entries per block at every level
    static constexpr int Fanout = 1 << Shift;
    static_assert(Fanout == BlockSize);

    int count = 0;
    bool nan = false;
    std::vector<std::vector<Span>> levels; ///< levels[k][b]: block b of 16^(k+1) points
};

template <typename PointSpan>
ValueSpanIndex::Span ValueSpanIndex::span(int from, int to, const PointSpan &points) const
{
    // The points before the first block boundary and after the last one are
    // read directly; the blocks between them are walked in from both ends,
    // one level up each time both ends sit on a boundary of that level.
    const int headEnd = std::min(to, (from + Fanout - 1) / Fanout * Fanout);
    Span result;
    if (from < headEnd)
        result.take(points(from, headEnd));
    const int tailStart = std::max(headEnd, to / Fanout * Fanout);
    if (tailStart < to)
        result.take(points(tailStart, to));
    int a = headEnd / Fanout;
    int b = tailStart / Fanout;
    for (size_t k = 0; a < b; ++k) {
        const std::vector<Span> &level = levels[k];
        while (a < b && a % Fanout != 0)
            result.take(level[size_t(a++)]);
        while (a < b && b % Fanout != 0)
            result.take(level[size_t(--b)]);
        a /= Fanout;
        b /= Fanout;
    }
    return result;
}

/// The points of a series as the line sampling reads them, keys in ascending order.
class SampledSeries
{
public:
    virtual double key(int index) const = 0;
    virtual double value(int index) const = 0;
    /// The first index in [from, to) whose key is not below @p key; @p to when there is none.
    virtual int firstKeyFrom(double key, int from, int to) const = 0;
    /// An index at or after firstKeyFrom(key, from, to), at most @p slack
    /// points after it: a series that can find one without reading its points
    /// says so; by default firstKeyFrom itself.
    virtual int roughKeyFrom(double key, int from, int to, int slack) const
    {
        Q_UNUSED(slack)
        return firstKeyFrom(key, from, to);
    }
    /// Minimum and maximum value of points [from, to), from < to.
    virtual ValueSpanIndex::Span span(int from, int to) const = 0;

protected:
    ~SampledSeries() = default;
};

/// One pixel column of the adaptive sampling: its points [from, to), the key
/// where the column starts and its width in keys, and whether a gap in the
/// keys borders it on either side.
struct SampleColumn {
    int from;
    int to;
    double start;
    double width;
    bool gapBefore;
    bool gapAfter;
};

/// Splits points [begin, end) of @p series (begin < end) into the pixel
/// columns of @p keyAxis, as QCPGraph's adaptive sampling does, appending them
/// to @p columns; only the keys are read, so graphs that share their keys
/// share the split. A column's points are found by a binary search for its
/// end. Returns false, adding nothing, for fewer than two points per column.
/// With @p alignColumns, a column of many points may take a few of the next
/// column's points (about a 64th of its own at most, all within the next
/// column, which keeps one at least), so that its end is found roughly (SampledSeries::roughKeyFrom)
/// and its span comes from the index's upper levels: far fewer memory reads
/// for a history of millions of points, for a picture that differs at most
/// by the position of a point within a pixel's width.
bool splitColumns(const QCPAxis &keyAxis, const SampledSeries &series, int begin, int end,
                  QVector<SampleColumn> &columns, bool alignColumns = false);

/// QCPGraph's sampled line data of @p series over @p columns, appended to
/// @p lineData: each column of two or more points becomes its minimum and
/// maximum (its span asked of the series, not visited point by point), with
/// its first and last point where it borders a gap; a lone point stays as it is.
void sampledLine(const QVector<SampleColumn> &columns, const SampledSeries &series, QVector<QCPGraphData> &lineData);

/// QCPGraph's line data of points [begin, end) of @p series (begin < end),
/// adaptive sampling on, appended to @p lineData: sampled (splitColumns,
/// sampledLine) with two or more points per pixel column of @p keyAxis,
/// otherwise taken one to one. Returns true when the points were sampled.
bool sampleLine(const QCPAxis &keyAxis, const SampledSeries &series, int begin, int end,
                QVector<QCPGraphData> &lineData);

/// A chart graph for long histories. It behaves as a QCPGraph, adaptive
/// sampling on, but two of its passes over the data no longer visit every
/// point: the adaptive sampling of each redraw (sampleLine, the span of each
/// column read from a ValueSpanIndex) and the value range the axis rescaling
/// asks for (the index's top block). Both give exactly what QCPGraph gives.
///
/// The index follows the data on its own: points appended in key order, as a
/// time chart appends them, are taken in at the next use; other changes to the
/// data (an insertion, a new container, a clear through data()) are noticed by
/// the last indexed point moving or changing and make it start afresh.
/// NaN values, key-restricted value ranges and adaptive sampling turned off
/// are left to QCPGraph.
class HistoryGraph : public QCPGraph
{
    Q_OBJECT
public:
    /// A graph on @p keyAxis and @p valueAxis, registered with their plot like QCustomPlot::addGraph does.
    HistoryGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);

    /// Removes every point. Clear the graph this way: a clear through data()
    /// followed by as many new points, ending on the same point, would go unseen.
    void clearData();

    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

protected:
    void getOptimizedLineData(QVector<QCPGraphData> *lineData, const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;

private:
    /// Brings the index up to the data; false when it cannot serve them (NaN values).
    bool syncIndex() const;

    mutable ValueSpanIndex index;
    mutable const QCPGraphDataContainer *indexedContainer = nullptr;
    mutable QCPGraphData lastIndexed;
};
