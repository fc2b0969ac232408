#include "column_runs.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

ColumnRuns::ColumnRuns(const QVector<QPointF> &line, const QRect &clip)
    : area(clip.normalized()), lowest(area.width(), std::numeric_limits<int>::max()),
      highest(area.width(), std::numeric_limits<int>::min())
{
    if (line.isEmpty() || area.isEmpty())
        return;
    const double clipLeft = area.left();
    const double clipRight = area.left() + area.width();
    // A pen takes the points to 1/64 of a pixel first, then covers, along
    // a steep line, the rows whose middles it passes, in the column the line
    // is in there; along a flat one, the columns whose middles it passes, in
    // the row it is in there.
    const auto snapped = [](const QPointF &p) {
        return QPointF(std::round(p.x() * 64.0) / 64.0, std::round(p.y() * 64.0) / 64.0);
    };
    if (line.size() == 1) {
        const QPointF p = snapped(line.front());
        coverRows(p.x(), std::floor(p.y()), std::floor(p.y()));
        return;
    }
    for (int i = 0; i + 1 < line.size(); ++i) {
        QPointF p = snapped(line.at(i)), q = snapped(line.at(i + 1));
        if (q.x() < p.x())
            std::swap(p, q);
        const double dx = q.x() - p.x();
        const double dy = q.y() - p.y();
        const auto middleRows = [](double y1, double y2) {
            return std::make_pair(std::ceil(std::min(y1, y2) - 0.5), std::floor(std::max(y1, y2) - 0.5));
        };
        if (std::abs(dy) > dx) {
            if (dx == 0.0) {
                const auto rows = middleRows(p.y(), q.y());
                coverRows(p.x(), rows.first, rows.second);
                continue;
            }
            // Only the part inside the clip's columns is walked.
            const double x0 = std::max(p.x(), clipLeft);
            const double x1 = std::min(q.x(), clipRight);
            const auto yAt = [&](double x) { return p.y() + dy * (x - p.x()) / dx; };
            for (double c = std::floor(x0); c < x1; c += 1.0) {
                const auto rows = middleRows(yAt(std::max(c, p.x())), yAt(std::min(c + 1.0, q.x())));
                coverRows(c, rows.first, rows.second);
            }
        } else {
            const double x0 = std::max(std::ceil(p.x() - 0.5), clipLeft);
            const double x1 = std::min(std::floor(q.x() - 0.5), clipRight);
            for (double c = x0; c <= x1; c += 1.0) {
                const double y = std::floor(p.y() + dy * (c + 0.5 - p.x()) / dx);
                coverRows(c, y, y);
            }
        }
    }
}

void ColumnRuns::coverRows(double x, double firstRow, double lastRow)
{
    if (!(x >= area.left() && x < area.left() + area.width()))
        return;
    if (!(firstRow <= lastRow && lastRow >= area.top() && firstRow <= area.bottom()))
        return;
    const int c = int(std::floor(x)) - area.left();
    lowest[c] = std::min(lowest[c], int(std::max(firstRow, double(area.top()))));
    highest[c] = std::max(highest[c], int(std::min(lastRow, double(area.bottom()))));
}

namespace {

using Bits = QVector<std::uint64_t>;

/// Calls @p run(first, count) for each run of set bits in @p bits, in order.
template <typename Run>
void forEachRun(const Bits &bits, Run run)
{
    const int words = bits.size();
    int w = 0;
    std::uint64_t word = words > 0 ? bits[0] : 0;
    for (;;) {
        while (!word) {
            if (++w >= words)
                return;
            word = bits[w];
        }
        const int first = w * 64 + __builtin_ctzll(word);
        // The run ends at the next clear bit, perhaps words later.
        std::uint64_t clear = ~word & (~std::uint64_t(0) << (first % 64));
        while (!clear && ++w < words)
            clear = ~bits[w];
        const int end = w >= words ? words * 64 : w * 64 + __builtin_ctzll(clear);
        run(first, end - first);
        if (w >= words)
            return;
        word = bits[w] & (~std::uint64_t(0) << (end % 64));
    }
}

} // namespace

template <typename Band>
void ColumnRuns::forEachBand(Band band) const
{
    int firstRow = std::numeric_limits<int>::max(), lastRow = std::numeric_limits<int>::min();
    for (int c = 0; c < lowest.size(); ++c) {
        if (highest[c] >= lowest[c]) {
            firstRow = std::min(firstRow, lowest[c]);
            lastRow = std::max(lastRow, highest[c]);
        }
    }
    if (firstRow > lastRow)
        return;
    const int height = lastRow - firstRow + 1;

    // A column enters the set of covered columns at its first row and leaves
    // it after its last. The events sorted by row (a counting sort) let the
    // rows be walked top down with the covered columns as a bit set; the rows
    // between two events cover the same columns.
    QVector<int> startOfRow(height + 2, 0);
    for (int c = 0; c < lowest.size(); ++c) {
        if (highest[c] >= lowest[c]) {
            ++startOfRow[lowest[c] - firstRow + 1];
            ++startOfRow[highest[c] - firstRow + 2];
        }
    }
    for (int r = 1; r < startOfRow.size(); ++r)
        startOfRow[r] += startOfRow[r - 1];
    QVector<int> events(startOfRow.back());
    QVector<int> next = startOfRow;
    for (int c = 0; c < lowest.size(); ++c) {
        if (highest[c] >= lowest[c]) {
            events[next[lowest[c] - firstRow]++] = c;
            events[next[highest[c] - firstRow + 1]++] = c;
        }
    }
    Bits covered((lowest.size() + 63) / 64, 0);
    int bandStart = 0;
    for (int r = 0; r <= height; ++r) {
        if (startOfRow[r] == startOfRow[r + 1])
            continue;
        if (r > 0 && !band(firstRow + bandStart, firstRow + r - 1, covered))
            return;
        for (int e = startOfRow[r]; e < startOfRow[r + 1]; ++e)
            covered[events[e] / 64] ^= std::uint64_t(1) << (events[e] % 64);
        bandStart = r;
    }
}

QVector<QRect> ColumnRuns::rectangles(int most) const
{
    QVector<QRect> rects;
    forEachBand([&](int top, int bottom, const Bits &covered) {
        forEachRun(covered, [&](int first, int count) {
            rects << QRect(area.left() + first, top, count, bottom - top + 1);
        });
        return most < 0 || rects.size() <= most;
    });
    return rects;
}

void ColumnRuns::paint(QPainter *painter, const QColor &color, QImage &scratch) const
{
    // A fill costs about as much for each of its rows as for a row of many
    // pixels. A few wide rectangles (a long history, whose columns all span
    // about the same values) are filled one by one; otherwise the runs are
    // written into an image a band of rows at a time and drawn at once.
    constexpr int FewRectangles = 100;
    const QVector<QRect> rects = rectangles(FewRectangles);
    if (rects.size() <= FewRectangles) {
        int rows = 0;
        QRect bounds;
        for (const QRect &rect : rects) {
            rows += rect.height();
            bounds |= rect;
        }
        if (rows <= 2 * bounds.height()) {
            for (const QRect &rect : rects)
                painter->fillRect(rect, color);
            return;
        }
    }
    int firstRow = std::numeric_limits<int>::max(), lastRow = std::numeric_limits<int>::min();
    int firstColumn = -1, lastColumn = -1;
    for (int c = 0; c < lowest.size(); ++c) {
        if (highest[c] < lowest[c])
            continue;
        firstRow = std::min(firstRow, lowest[c]);
        lastRow = std::max(lastRow, highest[c]);
        if (firstColumn < 0)
            firstColumn = c;
        lastColumn = c;
    }
    const QRect bounds(area.left() + firstColumn, firstRow, lastColumn - firstColumn + 1, lastRow - firstRow + 1);
    if (scratch.format() != QImage::Format_ARGB32_Premultiplied || scratch.width() < bounds.width()
        || scratch.height() < bounds.height())
        scratch = QImage(std::max(bounds.width(), area.width()), std::max(bounds.height(), area.height()),
                         QImage::Format_ARGB32_Premultiplied);
    auto *bits = reinterpret_cast<quint32 *>(scratch.bits());
    const qsizetype stride = scratch.bytesPerLine() / qsizetype(sizeof(quint32));
    const quint32 pixel = qPremultiply(color.rgba());
    forEachBand([&](int top, int bottom, const Bits &covered) {
        quint32 *row = bits + (top - bounds.top()) * stride;
        std::fill_n(row, bounds.width(), 0u);
        forEachRun(covered, [&](int first, int count) { std::fill_n(row + first - firstColumn, count, pixel); });
        for (int y = top + 1; y <= bottom; ++y)
            std::copy_n(row, bounds.width(), bits + (y - bounds.top()) * stride);
        return true;
    });
    painter->drawImage(bounds.topLeft(), scratch, QRect(QPoint(0, 0), bounds.size()));
}
