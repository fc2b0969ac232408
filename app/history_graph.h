#pragma once

#include <qcustomplot.h>

#include <vector>

/// Minimum and maximum of the values of a growing series, kept per block of
/// 16 points, per block of 16 such blocks, and so on up to one block for the
/// whole series. Appending costs one update per level; the span of any index
/// range takes at most 30 look-ups per level. It needs about one byte per point.
class ValueSpanIndex
{
public:
    struct Span {
        double min;
        double max;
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
    /// Span of the values of points [from, to), with @p points the series
    /// itself (its values at the two ends are read directly). Needs from < to <= size().
    Span span(const QCPGraphData *points, int from, int to) const;

private:
    static constexpr int Shift = 4; ///< 16 entries per block at every level
    static constexpr int Fanout = 1 << Shift;

    int count = 0;
    bool nan = false;
    std::vector<std::vector<Span>> levels; ///< levels[k][b]: block b of 16^(k+1) points
};

/// A chart graph for long histories. It behaves as a QCPGraph, adaptive
/// sampling on, but two of its passes over the data no longer visit every
/// point: the adaptive sampling of each redraw (one pixel column after another,
/// the span of each column read from a ValueSpanIndex) and the value range the
/// axis rescaling asks for (the index's top block). Both give exactly what
/// QCPGraph gives.
///
/// The index follows the data on its own: points appended in key order, as a
/// time chart appends them, are taken in at the next use; other changes to the
/// data (an insertion, a new container, a clear through data()) are noticed by
/// the last indexed point moving or changing and make it start afresh.
/// Logarithmic key axes, NaN values, key-restricted value ranges and the
/// non-sampled case are left to QCPGraph.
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
