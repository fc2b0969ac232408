#pragma once

#include "history_graph.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

/// A column of numbers kept in blocks of 256, each block at the narrowest
/// width that holds its numbers exactly: integers (up to 2^53 in size) as
/// offsets from the block's first number, of 0 bytes (all equal), 1, 2 or 4;
/// a block with any other number as 8-byte doubles. Every number reads back
/// exactly as it was appended, -0.0 included.
class PackedColumn
{
public:
    /// Takes in the next number.
    void append(double value);
    /// Forgets every number.
    void clear();
    int size() const { return count; }
    /// Number @p index, 0 <= index < size().
    double at(int index) const;
    /// Minimum and maximum of numbers [from, to), from < to, all in one block.
    ValueSpanIndex::Span blockSpan(int from, int to) const;
    /// The first index in [from, to) whose number is not @p below; @p to when
    /// there is none. The numbers must be ordered so that those @p below come first.
    template <typename Below>
    int partitionPoint(int from, int to, const Below &below) const;
    /// A block boundary (or @p to) at or after partitionPoint(), at most a
    /// block's numbers (BlockSize) after it, found from the blocks' first
    /// numbers without reading any block.
    template <typename Below>
    int roughPartitionPoint(int from, int to, const Below &below) const;
    static constexpr int BlockSize = 256;

private:
    static constexpr int Shift = 8;
    static_assert(BlockSize == 1 << Shift);
    static constexpr int Mask = BlockSize - 1;

    enum class Width : quint8 { Same, Int8, Int16, Int32, Real };
    struct Block {
        qint64 base = 0; ///< an integer block's first number
        Width width = Width::Same;
        std::unique_ptr<unsigned char[]> bytes; ///< room for the block's numbers at its width
    };

    template <typename Int>
    struct Offsets {
        qint64 base;
        const unsigned char *bytes;
        double operator()(int i) const
        {
            Int offset;
            std::memcpy(&offset, bytes + size_t(i) * sizeof(Int), sizeof(Int));
            return double(base + offset);
        }
    };
    struct Same {
        double number;
        double operator()(int) const { return number; }
    };
    struct Reals {
        const unsigned char *bytes;
        double operator()(int i) const
        {
            double number;
            std::memcpy(&number, bytes + size_t(i) * sizeof(double), sizeof(double));
            return number;
        }
    };

    /// Calls @p use with the reader of @p block: number(i) gives its number i.
    template <typename Use>
    static auto read(const Block &block, const Use &use)
    {
        switch (block.width) {
        case Width::Same:
            return use(Same{double(block.base)});
        case Width::Int8:
            return use(Offsets<qint8>{block.base, block.bytes.get()});
        case Width::Int16:
            return use(Offsets<qint16>{block.base, block.bytes.get()});
        case Width::Int32:
            return use(Offsets<qint32>{block.base, block.bytes.get()});
        case Width::Real:
            break;
        }
        return use(Reals{block.bytes.get()});
    }
    /// The first block after the one holding @p from, up to the one after
    /// the block holding @p to - 1, whose first number is not @p below.
    template <typename Below>
    int blockAfter(int from, int to, const Below &below) const;
    /// Stores number @p i of a block's @p bytes at @p width: its @p offset
    /// from the block's base, or @p value itself in a block of reals.
    static void store(unsigned char *bytes, int i, Width width, qint64 offset, double value);
    /// Re-encodes the first @p filled numbers of @p block at @p width.
    static void widen(Block &block, int filled, Width width);

    int count = 0;
    std::vector<Block> blocks;
    /// Each block's first number, side by side: a search over many blocks
    /// reads a few cache lines of these instead of a line for every block.
    std::vector<double> firsts;
};

inline double PackedColumn::at(int index) const
{
    return read(blocks[size_t(index >> Shift)], [index](const auto &number) { return number(index & Mask); });
}

template <typename Below>
int PackedColumn::blockAfter(int from, int to, const Below &below) const
{
    // The blocks after the one holding `from`, up to the one holding
    // `to - 1`, by their first numbers: the first of them that is not below.
    const auto lo = firsts.begin() + ((from >> Shift) + 1);
    const auto hi = firsts.begin() + (((to - 1) >> Shift) + 1);
    return int(std::partition_point(lo, hi, below) - firsts.begin());
}

template <typename Below>
int PackedColumn::partitionPoint(int from, int to, const Below &below) const
{
    if (from >= to)
        return to;
    // The answer lies in the block before the first block not below.
    const int after = blockAfter(from, to, below);
    const int first = (after - 1) << Shift;
    return first + read(blocks[size_t(after - 1)], [&](const auto &number) {
               int a = std::max(from, first) - first;
               int b = std::min(to, after << Shift) - first;
               while (a < b) {
                   const int mid = a + (b - a) / 2;
                   if (below(number(mid)))
                       a = mid + 1;
                   else
                       b = mid;
               }
               return a;
           });
}

template <typename Below>
int PackedColumn::roughPartitionPoint(int from, int to, const Below &below) const
{
    return from >= to ? to : std::min(to, blockAfter(from, to, below) << Shift);
}

/// The points of a time chart whose graphs all take a value at the same
/// times, as the position chart takes one with every report: one time
/// column, in whole milliseconds, and one value column per graph, each a
/// PackedColumn with a ValueSpanIndex over it. Keys are the times in
/// seconds, as the chart clock gives them (ChartClock::seconds).
class ChartHistory
{
public:
    explicit ChartHistory(int graphs);

    /// Appends one point to every graph at @p ms, which is not before the last
    /// point's time, with one value per graph; values are never NaN.
    void append(qint64 ms, std::initializer_list<double> values);
    /// Forgets every point.
    void clear();
    /// Number of points of each graph.
    int size() const { return times.size(); }
    int graphs() const { return int(columns.size()); }

    /// Key of point @p index, in seconds.
    double key(int index) const;
    double value(int graph, int index) const { return columns[size_t(graph)].values.at(index); }
    /// Minimum and maximum value of graph @p graph over points [from, to), from < to.
    ValueSpanIndex::Span span(int graph, int from, int to) const;
    /// The first index in [from, to) whose key is not below @p key; @p to when there is none.
    int firstKeyFrom(double key, int from, int to) const;
    /// The first index in [from, to) whose key is above @p key; @p to when there is none.
    int firstKeyAbove(double key, int from, int to) const;
    /// An index at or after firstKeyFrom(), at most PackedColumn::BlockSize
    /// points after it, found without reading the points themselves.
    int roughKeyFrom(double key, int from, int to) const;

    /// Goes up with every change to the points.
    quint64 revision() const { return changes; }
    /// How the latest drawing split the points into pixel columns, kept here
    /// for the other graphs of that drawing, which share the keys. @p drawing
    /// tells the drawing (the points' revision, the range shown, the axis's
    /// pixels) that made the split.
    struct ColumnSplit {
        std::vector<double> drawing;
        bool sampled = false;
        QVector<SampleColumn> columns;
    };
    ColumnSplit &columnSplit() const { return split; }

private:
    struct Column {
        PackedColumn values;
        ValueSpanIndex index;
    };
    PackedColumn times;
    std::vector<Column> columns;
    quint64 changes = 0;
    mutable ColumnSplit split;
};

/// One graph of a ChartHistory as the line sampling reads it.
class HistorySeries final : public SampledSeries
{
public:
    HistorySeries(const ChartHistory &points, int graphIndex) : history(points), graph(graphIndex) {}

    double key(int i) const override { return history.key(i); }
    double value(int i) const override { return history.value(graph, i); }
    int firstKeyFrom(double key, int from, int to) const override { return history.firstKeyFrom(key, from, to); }
    int roughKeyFrom(double key, int from, int to, int slack) const override
    {
        return slack >= PackedColumn::BlockSize ? history.roughKeyFrom(key, from, to)
                                                : history.firstKeyFrom(key, from, to);
    }
    ValueSpanIndex::Span span(int from, int to) const override { return history.span(graph, from, to); }

private:
    const ChartHistory &history;
    int graph;
};
