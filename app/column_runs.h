#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QVector>

class QImage;
class QPainter;

/// The pixels a 1-pixel line covers, column by column, within a rectangle.
///
/// A long history drawn on a chart has several points in every pixel column,
/// so each column of its line becomes a vertical stroke. A pen draws such a
/// stroke pixel by pixel down the column; the same pixels written a row at a
/// time into an image and drawn at once take a fraction of that time.
///
/// The line must run from left to right (x never decreasing), as a time
/// chart's line does; its part in a column is then one connected piece, which
/// covers one run of pixels there. The runs are those a cosmetic pen covers,
/// give or take a pixel or two at the ends of a steep stretch (the pen
/// takes the column left of the line's for a stretch drawn upwards).
class ColumnRuns
{
public:
    /// The runs of @p line (in device pixels) within @p clip.
    ColumnRuns(const QVector<QPointF> &line, const QRect &clip);

    /// The rectangle the runs were taken within.
    QRect clip() const { return area; }
    /// Whether the line covers any pixel in column @p x (a device x inside clip()).
    bool covers(int x) const { return highest[x - area.left()] >= lowest[x - area.left()]; }
    /// First and last pixel row covered in column @p x; only for covered columns.
    int top(int x) const { return lowest[x - area.left()]; }
    int bottom(int x) const { return highest[x - area.left()]; }

    /// The covered pixels as rectangles, none overlapping another: the rows
    /// with the same runs are joined into bands, each run of a band is one.
    QVector<QRect> rectangles() const;

    /// The covered pixels as rectangles, none overlapping another: the rows
    /// that cover the same columns are joined into bands, and each run of
    /// columns in a band is one rectangle. With @p most of 0 or more, the
    /// walk stops once it has more than @p most.
    QVector<QRect> rectangles(int most = -1) const;

    /// Draws the runs in @p color with @p painter, whose device pixels must be
    /// the line's pixels (no scaling), through @p scratch, an image kept by the
    /// caller between calls so that it is not allocated for every drawing.
    void paint(QPainter *painter, const QColor &color, QImage &scratch) const;

private:
    /// Rows @p firstRow to @p lastRow of the column at @p x are covered (clipped).
    void coverRows(double x, double firstRow, double lastRow);
    /// Calls @p band(top, bottom, columns) for each band of rows that cover
    /// the same columns (bits counted from clip()'s left), top down, until it
    /// returns false.
    template <typename Band>
    void forEachBand(Band band) const;

    QRect area;
    QVector<int> lowest, highest;
};
