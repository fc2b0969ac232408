#pragma once

#include "history_graph.h"

#include <QtGlobal>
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

private:
    static constexpr int Shift = 8;
    static constexpr int BlockSize = 1 << Shift;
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
    /// The first number of @p block: an integer block's base, read without
    /// touching its bytes, which a search over many blocks would fetch from
    /// memory one block at a time.
    static double firstOf(const Block &block)
    {
        return block.width == Width::Real ? Reals{block.bytes.get()}(0) : double(block.base);
    }
    /// Re-encodes the first @p filled numbers of @p block at @p width.
    static void widen(Block &block, int filled, Width width);

    int count = 0;
    std::vector<Block> blocks;
};

inline double PackedColumn::at(int index) const
{
    return read(blocks[size_t(index >> Shift)], [index](const auto &number) { return number(index & Mask); });
}

template <typename Below>
int PackedColumn::partitionPoint(int from, int to, const Below &below) const
{
    if (from >= to)
        return to;
    // The blocks after the one holding `from`, up to the one holding
    // `to - 1`, by their first numbers: the answer lies before the first of
    // them that is not below, in the block just before it.
    int lo = (from >> Shift) + 1;
    int hi = ((to - 1) >> Shift) + 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (below(firstOf(blocks[size_t(mid)])))
            lo = mid + 1;
        else
            hi = mid;
    }
    const int first = (lo - 1) << Shift;
    return first + read(blocks[size_t(lo - 1)], [&](const auto &number) {
               int a = std::max(from, first) - first;
               int b = std::min(to, lo << Shift) - first;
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

private:
    struct Column {
        PackedColumn values;
        ValueSpanIndex index;
    };
    PackedColumn times;
    std::vector<Column> columns;
};
