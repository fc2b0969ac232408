/*
 * Draws one graph of a shared ChartHistory as a QCustomPlot plottable, with a legend entry that
 * caches its text measurements. HistoryLine answers the plot's data queries straight from the
 * history and finds index ranges by key search. It builds the drawn line in pixelLine(): the
 * graphs of one history share a cached column split, keyed by everything that shapes it, and each
 * reads its own values over that split. draw() writes the line either as column runs through a
 * scratch image or as a polyline, and selectTest() measures against the same pixel line.
 */
#include "history_line.h"

#include "column_runs.h"

#include <algorithm>
#include <utility>
#include <vector>
#include <cmath>
#include <limits>

namespace {

/// A plottable's legend entry, drawn as QCPPlottableLegendItem draws it, that
/// measures its name once for each name, font and resolution instead of twice
/// at every replot (laying out text is a twentieth of a replot's time).
class LegendEntry final : public QCPPlottableLegendItem
{
public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;

protected:
    // Matches the layout draw() uses: icon, padding, text and margins across, and the taller of
    // text and icon down.
    QSize minimumOuterSizeHint() const override
    {
        const QRect text = textRect(QFontMetrics(getFont()));
        const QSize icon = mParentLegend->iconSize();
        return QSize(icon.width() + mParentLegend->iconTextPadding() + text.width() + mMargins.left() + mMargins.right(),
                     qMax(text.height(), icon.height()) + mMargins.top() + mMargins.bottom());
    }

    void draw(QCPPainter *painter) override
    {
        painter->setFont(getFont());
        painter->setPen(QPen(getTextColor()));
        const QSize icon = mParentLegend->iconSize();
        const QRect text = textRect(painter->fontMetrics());
        const QRect iconRect(mRect.topLeft(), icon);
        painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(), text.width(),
                          qMax(text.height(), icon.height()), Qt::TextDontClip, mPlottable->name());
        painter->save();
        // The icon line is drawn past the icon's right edge; this clip cuts it there.
        painter->setClipRect(iconRect, Qt::IntersectClip);
        static_cast<const HistoryLine *>(mPlottable)->drawIcon(painter, iconRect);
        painter->restore();
        if (getIconBorderPen().style() != Qt::NoPen) {
            painter->setPen(getIconBorderPen());
            painter->setBrush(Qt::NoBrush);
            // The border is drawn with the clip widened to the outer rectangle plus half the pen
            // and a pixel, so its outer half stays visible.
            const int halfPen = qCeil(painter->pen().widthF() * 0.5) + 1;
            painter->setClipRect(mOuterRect.adjusted(-halfPen, -halfPen, halfPen, halfPen));
            painter->drawRect(iconRect);
        }
    }

private:
    /// The name's bounding rectangle with @p metrics, as QCPPlottableLegendItem measures it.
    QRect textRect(const QFontMetrics &metrics) const
    {
        // Everything the measured rectangle depends on: the name, two measures of the font and the
        // icon height the text is laid out against.
        const Measure measure{mPlottable->name(), metrics.height(), metrics.averageCharWidth(),
                              mParentLegend->iconSize().height()};
        for (const auto &[known, rect] : measured)
            if (known == measure)
                return rect;
        const QRect rect = metrics.boundingRect(0, 0, 0, measure.iconHeight, Qt::TextDontClip, measure.name);
        // The screen's and a picture file's measures, a name or two each.
        if (measured.size() >= 8)
            measured.clear();
        measured.emplace_back(measure, rect);
        return rect;
    }

    struct Measure {
        QString name;
        int height;
        int charWidth;
        int iconHeight;
        bool operator==(const Measure &o) const
        {
            return name == o.name && height == o.height && charWidth == o.charWidth && iconHeight == o.iconHeight;
        }
    };
    mutable std::vector<std::pair<Measure, QRect>> measured;
};

} // namespace

HistoryLine::HistoryLine(QCPAxis *keyAxis, QCPAxis *valueAxis, std::shared_ptr<const ChartHistory> points,
                         int graphIndex)
    : QCPAbstractPlottable(keyAxis, valueAxis), history(std::move(points)), graph(graphIndex)
{
    // The plot has just added its own entry for the line, the legend's last.
    if (QCPLegend *legend = mParentPlot->legend; legend && legend->hasItemWithPlottable(this)) {
        legend->removeItem(legend->itemWithPlottable(this));
        legend->addItem(new LegendEntry(legend, this));
    }
}

int HistoryLine::dataCount() const
{
    return history->size();
}

double HistoryLine::dataMainKey(int index) const
{
    return history->key(index);
}

double HistoryLine::dataSortKey(int index) const
{
    return history->key(index);
}

double HistoryLine::dataMainValue(int index) const
{
    return history->value(graph, index);
}

QCPRange HistoryLine::dataValueRange(int index) const
{
    const double value = history->value(graph, index);
    return QCPRange(value, value);
}

QPointF HistoryLine::dataPixelPosition(int index) const
{
    return coordsToPixels(history->key(index), history->value(graph, index));
}

bool HistoryLine::sortKeyIsMainKey() const
{
    return true;
}

int HistoryLine::findBegin(double sortKey, bool expandedRange) const
{
    const int i = history->firstKeyFrom(sortKey, 0, history->size());
    // With expandedRange one point more on each side, so the line runs on to the edge of the key
    // range instead of stopping at the last point inside.
    return expandedRange && i > 0 ? i - 1 : i;
}

int HistoryLine::findEnd(double sortKey, bool expandedRange) const
{
    const int i = history->firstKeyAbove(sortKey, 0, history->size());
    return expandedRange && i < history->size() ? i + 1 : i;
}

QCPDataSelection HistoryLine::selectTestRect(const QRectF &rect, bool onlySelectable) const
{
    QCPDataSelection result;
    if ((onlySelectable && mSelectable == QCP::stNone) || !mKeyAxis || !mValueAxis)
        return result;
    double key1, value1, key2, value2;
    pixelsToCoords(rect.topLeft(), key1, value1);
    pixelsToCoords(rect.bottomRight(), key2, value2);
    const QCPRange keyRange(key1, key2);
    const QCPRange valueRange(value1, value2);
    // Runs of points inside the rectangle, in key order.
    int runStart = -1;
    const int end = findEnd(keyRange.upper, false);
    for (int i = findBegin(keyRange.lower, false); i < end; ++i) {
        const bool inside = valueRange.contains(history->value(graph, i)) && keyRange.contains(history->key(i));
        if (inside && runStart < 0)
            runStart = i;
        if (!inside && runStart >= 0) {
            result.addDataRange(QCPDataRange(runStart, i), false);
            runStart = -1;
        }
    }
    if (runStart >= 0)
        result.addDataRange(QCPDataRange(runStart, end), false);
    result.simplify();
    return result;
}

double HistoryLine::selectTest(const QPointF &pos, bool onlySelectable, QVariant *details) const
{
    if ((onlySelectable && mSelectable == QCP::stNone) || history->size() == 0 || !mKeyAxis || !mValueAxis)
        return -1;
    // A click outside the axis rectangle counts only when the plot allows selecting beyond it.
    if (!mKeyAxis->axisRect()->rect().contains(pos.toPoint())
        && !mParentPlot->interactions().testFlag(QCP::iSelectPlottablesBeyondAxisRect))
        return -1;
    // The nearest point among those within the selection tolerance along the
    // keys (none: one past the last, as QCPGraph reports it)...
    const QPointF tolerance(mParentPlot->selectionTolerance(), mParentPlot->selectionTolerance());
    double keyMin, keyMax, unused;
    pixelsToCoords(pos - tolerance, keyMin, unused);
    pixelsToCoords(pos + tolerance, keyMax, unused);
    // On a reversed axis the left pixel gives the larger key.
    if (keyMin > keyMax)
        std::swap(keyMin, keyMax);
    double nearest = std::numeric_limits<double>::max();
    // With no point in the window, details name one past the last point, while the distance can
    // still come from the line.
    int closest = history->size();
    for (int i = findBegin(keyMin, true), end = findEnd(keyMax, true); i < end; ++i) {
        const double distance = QCPVector2D(dataPixelPosition(i) - pos).lengthSquared();
        if (distance < nearest) {
            nearest = distance;
            closest = i;
        }
    }
    // ... or the drawn line, which may pass closer still.
    const QVector<QPointF> line = pixelLine();
    const QCPVector2D point(pos);
    for (int i = 0; i + 1 < line.size(); ++i)
        nearest = std::min(nearest, point.distanceSquaredToLine(QCPVector2D(line.at(i)), QCPVector2D(line.at(i + 1))));
    if (details)
        details->setValue(QCPDataSelection(QCPDataRange(closest, closest + 1)));
    // Squared distances are compared throughout; the root is taken once, giving pixels.
    return std::sqrt(nearest);
}

QCPRange HistoryLine::getKeyRange(bool &foundRange, QCP::SignDomain inSignDomain) const
{
    // Keys are in ascending order: a sign domain is a run at one end.
    int from = 0;
    int to = history->size();
    if (inSignDomain == QCP::sdNegative)
        to = history->firstKeyFrom(0.0, from, to);
    else if (inSignDomain == QCP::sdPositive)
        from = history->firstKeyAbove(0.0, from, to);
    foundRange = from < to;
    return foundRange ? QCPRange(history->key(from), history->key(to - 1)) : QCPRange();
}

QCPRange HistoryLine::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain, const QCPRange &inKeyRange) const
{
    int from = 0;
    int to = history->size();
    // A default key range means every key; otherwise only the points within it, without the extra
    // point on each side.
    if (inKeyRange != QCPRange()) {
        from = findBegin(inKeyRange.lower, false);
        to = findEnd(inKeyRange.upper, false);
    }
    foundRange = false;
    if (from >= to)
        return QCPRange();
    if (inSignDomain == QCP::sdBoth) {
        foundRange = true;
        const ValueSpanIndex::Span span = history->span(graph, from, to);
        return QCPRange(span.min, span.max);
    }
    // Only the values of one sign, for a logarithmic axis: no index for that.
    ValueSpanIndex::Span span;
    for (int i = from; i < to; ++i) {
        const double value = history->value(graph, i);
        if (inSignDomain == QCP::sdNegative ? value < 0 : value > 0) {
            span.take({value, value});
            foundRange = true;
        }
    }
    return foundRange ? QCPRange(span.min, span.max) : QCPRange();
}

QVector<QPointF> HistoryLine::pixelLine(bool *sampled) const
{
    const QCPAxis *keyAxis = mKeyAxis.data();
    const QCPAxis *valueAxis = mValueAxis.data();
    QVector<QCPGraphData> lineData;
    const int begin = findBegin(keyAxis->range().lower);
    const int end = findEnd(keyAxis->range().upper);
    bool isSampled = false;
    if (begin < end) {
        const HistorySeries points(*history, graph);
        // The graphs of a chart share their keys: the first one drawn splits
        // them into pixel columns, the others of the same drawing take its split.
        ChartHistory::ColumnSplit &split = history->columnSplit();
        const QRect rect = keyAxis->axisRect()->rect();
        // Every input that changes the split: the data's revision, the visible index range, the
        // key range, the axis rectangle, and the axis's direction, scale and orientation; any
        // difference splits again.
        const std::vector<double> drawing = {double(history->revision()), double(begin), double(end),
                                             keyAxis->range().lower, keyAxis->range().upper,
                                             double(rect.left()), double(rect.top()), double(rect.width()),
                                             double(rect.height()), double(keyAxis->rangeReversed()),
                                             double(keyAxis->scaleType()), double(keyAxis->orientation())};
        if (split.drawing != drawing) {
            split.drawing = drawing;
            split.columns.clear();
            // Split with alignColumns on, so wide columns end on index block boundaries and take
            // their spans from the upper levels.
            split.sampled = splitColumns(*keyAxis, points, begin, end, split.columns, true);
        }
        isSampled = split.sampled;
        if (isSampled) {
            // The split holds only indices and keys, so each graph reads its own values over it.
            sampledLine(split.columns, points, lineData);
        } else {
            for (int i = begin; i < end; ++i)
                lineData.append(QCPGraphData(points.key(i), points.value(i)));
        }
    }
    if (sampled)
        *sampled = isSampled;
    // Key pixels ascending, as QCPGraph has them.
    if (keyAxis->rangeReversed() != (keyAxis->orientation() == Qt::Vertical))
        std::reverse(lineData.begin(), lineData.end());
    QVector<QPointF> pixels(lineData.size());
    const bool vertical = keyAxis->orientation() == Qt::Vertical;
    for (int i = 0; i < lineData.size(); ++i) {
        const double x = keyAxis->coordToPixel(lineData.at(i).key);
        const double y = valueAxis->coordToPixel(lineData.at(i).value);
        // A vertical key axis puts keys on y, so the pair is swapped into screen x and y.
        pixels[i] = vertical ? QPointF(y, x) : QPointF(x, y);
    }
    return pixels;
}

void HistoryLine::draw(QCPPainter *painter)
{
    // Nothing to draw without both axes, data, or a key range of positive width.
    if (!mKeyAxis || !mValueAxis || mKeyAxis->range().size() <= 0 || history->size() == 0)
        return;
    bool sampled = false;
    const QVector<QPointF> line = pixelLine(&sampled);
    if (selected() && mSelectionDecorator)
        mSelectionDecorator->applyPen(painter);
    else
        painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    // An invisible pen skips only the line; the selection decoration below is still drawn.
    if (painter->pen().style() != Qt::NoPen && painter->pen().color().alpha() != 0) {
        applyDefaultAntialiasingHint(painter);
        const QPen pen = painter->pen();
        // Vectorized output keeps the pen as given; on pixels a width of 0 or 1 covers one pixel.
        const bool onePixel = !painter->modes().testFlag(QCPPainter::pmVectorized)
                              && (pen.widthF() == 0.0 || qFuzzyCompare(pen.widthF(), 1.0));
        // Column runs need a sampled line, whose columns hold several points, and a painter that
        // maps the line's pixels one to one.
        if (onePixel && sampled && drawsAsColumnRuns(painter)) {
            // The painter's clip, which the plot has set a pixel above the axis rectangle.
            const QRect clip = painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect() : clipRect();
            // scratch belongs to the line and lasts between drawings, so the image is not
            // allocated at each replot.
            ColumnRuns(line, clip).paint(painter, pen.color(), scratch);
        } else {
            // On screen a 1-pixel pen draws as a cosmetic one: the same pixels, drawn faster.
            if (onePixel) {
                QPen cosmetic = pen;
                cosmetic.setWidth(0);
                painter->setPen(cosmetic);
            }
            painter->drawPolyline(line.constData(), line.size());
        }
    }
    if (mSelectionDecorator)
        mSelectionDecorator->drawDecoration(painter, selection());
}

bool HistoryLine::drawsAsColumnRuns(const QCPPainter *painter) const
{
    // The runs are pixels of the line's own coordinates, in one plain colour:
    // no scaling, no smoothing, no pattern, no blending other than painting over.
    const QTransform device = painter->deviceTransform();
    const QPen pen = painter->pen();
    // Integer offsets keep each line pixel on one device pixel. The key axis must be horizontal
    // because ColumnRuns takes a line whose x never decreases, which pixelLine gives only for
    // horizontal keys.
    return device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
           && device.dy() == std::floor(device.dy()) && !painter->antialiasing() && pen.style() == Qt::SolidLine
           && pen.brush().style() == Qt::SolidPattern
           && painter->compositionMode() == QPainter::CompositionMode_SourceOver
           && mKeyAxis->orientation() == Qt::Horizontal;
}

void HistoryLine::drawIcon(QCPPainter *painter, const QRectF &rect) const
{
    // Public way in for LegendEntry, which draws the icon itself.
    drawLegendIcon(painter, rect);
}

void HistoryLine::drawLegendIcon(QCPPainter *painter, const QRectF &rect) const
{
    applyDefaultAntialiasingHint(painter);
    // Always the line's own pen, selected or not.
    painter->setPen(mPen);
    // Past the right edge, or a dashed pen would lose its last dash.
    painter->drawLine(QLineF(rect.left(), rect.top() + rect.height() / 2.0, rect.right() + 5,
                             rect.top() + rect.height() / 2.0));
}
