/*
 * Implements PackedColumn's block encoding and ChartHistory on top of it. append picks, per block
 * of 256, the narrowest width holding every number so far, re-encoding the filled part through
 * widen when a new number needs more; store and read are the matching writer and reader for each
 * width. ChartHistory keeps a time column and, per graph, a value column plus a ValueSpanIndex fed
 * the same values, raises its revision on each change, and finds keys by partition points over the
 * stored milliseconds converted to seconds.
 */
#include "chart_history.h"

#include "chart_clock.h"

#include <cmath>
#include <limits>

namespace {

/// The number as an integer, if it is one that a double holds exactly and
/// that reads back as the same double (not -0.0).
bool asInteger(double value, qint64 &integer)
{
    constexpr double Exact = 9007199254740992.0; // 2^53
    // NaN fails the first test, as does any magnitude beyond 2^53, where not every integer is
    // representable; -0.0 is refused because the integer path would read it back as +0.0.
    if (!(std::fabs(value) <= Exact) || value != std::trunc(value) || (value == 0.0 && std::signbit(value)))
        return false;
    integer = qint64(value);
    return true;
}

template <typename Int>
bool fits(qint64 offset)
{
    return offset >= std::numeric_limits<Int>::min() && offset <= std::numeric_limits<Int>::max();
}

template <typename T>
void put(unsigned char *bytes, int i, T number)
{
    std::memcpy(bytes + size_t(i) * sizeof(T), &number, sizeof(T));
}

} // namespace

void PackedColumn::append(double value)
{
    // i is the position within the current block; 0 starts a new block, whose first number is also
    // kept in firsts for the block searches.
    const int i = count & Mask;
    if (i == 0) {
        blocks.emplace_back();
        firsts.push_back(value);
    }
    Block &block = blocks.back();
    qint64 integer = 0;
    const bool isInteger = asInteger(value, integer);
    // Example: a block starting 1000, 1000, 1003, 900 stays Same, widens to Int8 at offset 3,
    // still fits -100 in Int8, and 1000.5 then turns it Real.
    if (i == 0 && isInteger)
        block.base = integer; // an all-equal block needs no bytes
    else if (i == 0 || !isInteger)
        widen(block, i, Width::Real);
    const qint64 offset = integer - block.base; // meaningless, and unused, in a block of reals
    if (block.width != Width::Real) {
        const Width needed = offset == 0             ? Width::Same
                             : fits<qint8>(offset)   ? Width::Int8
                             : fits<qint16>(offset)  ? Width::Int16
                             : fits<qint32>(offset)  ? Width::Int32
                                                     : Width::Real;
        if (needed > block.width)
            widen(block, i, needed);
    }
    store(block.bytes.get(), i, block.width, offset, value);
    ++count;
}

void PackedColumn::store(unsigned char *bytes, int i, Width width, qint64 offset, double value)
{
    switch (width) {
    case Width::Same:
        break;
    case Width::Int8:
        put(bytes, i, qint8(offset));
        break;
    case Width::Int16:
        put(bytes, i, qint16(offset));
        break;
    case Width::Int32:
        put(bytes, i, qint32(offset));
        break;
    case Width::Real:
        put(bytes, i, value);
        break;
    }
}

void PackedColumn::widen(Block &block, int filled, Width width)
{
    // Bytes per number, indexed in Width's order: Same 0, Int8 1, Int16 2, Int32 4, Real 8.
    static constexpr size_t Bytes[] = {0, 1, 2, 4, 8};
    Block wider;
    wider.base = block.base;
    wider.width = width;
    wider.bytes.reset(new unsigned char[BlockSize * Bytes[size_t(width)]]);
    read(block, [&](const auto &number) {
        for (int i = 0; i < filled; ++i) {
            const double value = number(i);
            // Only an integer block widens to another integer width: its
            // numbers are whole and within 2^53 of its base.
            store(wider.bytes.get(), i, width, width == Width::Real ? 0 : qint64(value) - block.base, value);
        }
        return 0;
    });
    block = std::move(wider);
}

void PackedColumn::clear()
{
    count = 0;
    blocks.clear();
    firsts.clear();
}

ValueSpanIndex::Span PackedColumn::blockSpan(int from, int to) const
{
    return read(blocks[size_t(from >> Shift)], [from, to](const auto &number) {
        ValueSpanIndex::Span span;
        for (int i = from & Mask, end = i + (to - from); i < end; ++i) {
            const double value = number(i);
            span.take({value, value});
        }
        return span;
    });
}

ChartHistory::ChartHistory(int graphs) : columns(size_t(graphs)) {}

void ChartHistory::append(qint64 ms, std::initializer_list<double> values)
{
    Q_ASSERT(int(values.size()) == graphs());
    // The revision rises with every append, so a ColumnSplit recorded for an earlier revision no
    // longer matches its drawing.
    ++changes;
    times.append(double(ms));
    auto column = columns.begin();
    // Values go to the columns by position; the assertion checks that the counts agree only in
    // debug builds.
    for (double value : values) {
        column->values.append(value);
        column->index.append(value);
        ++column;
    }
}

void ChartHistory::clear()
{
    ++changes;
    times.clear();
    for (Column &column : columns) {
        column.values.clear();
        column.index.clear();
    }
}

double ChartHistory::key(int index) const
{
    // Times are kept as doubles of whole milliseconds; converting back through qint64 turns, e.g.,
    // 1500 ms into key 1.5.
    return ChartClock::seconds(qint64(times.at(index)));
}

ValueSpanIndex::Span ChartHistory::span(int graph, int from, int to) const
{
    const Column &column = columns[size_t(graph)];
    return column.index.span(from, to, [&column](int a, int b) { return column.values.blockSpan(a, b); });
}

namespace {

/// Whether a time in milliseconds is below @p key, in seconds.
auto timeBelow(double key)
{
    return [key](double ms) { return ChartClock::seconds(qint64(ms)) < key; };
}

} // namespace

int ChartHistory::firstKeyFrom(double key, int from, int to) const
{
    return times.partitionPoint(from, to, timeBelow(key));
}

int ChartHistory::roughKeyFrom(double key, int from, int to) const
{
    return times.roughPartitionPoint(from, to, timeBelow(key));
}

int ChartHistory::firstKeyAbove(double key, int from, int to) const
{
    // <= rather than < counts a point exactly at the key as below, so the result is the first key
    // strictly above it.
    return times.partitionPoint(from, to, [key](double ms) { return ChartClock::seconds(qint64(ms)) <= key; });
}
