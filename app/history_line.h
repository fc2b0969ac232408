#pragma once

#include "chart_history.h"

#include <memory>
#include <qcustomplot.h>

/// One graph of a ChartHistory on a chart: a plottable that draws, selects,
/// takes part in axis rescaling and shows its legend entry as a QCPGraph with
/// a plain line, adaptive sampling on and no fill would with the same points,
/// and gives its points through the 1D data interface (interface1D()).
/// A sampled line on screen or in a picture file is filled column by column
/// (ColumnRuns), a pixel off the pen's drawing here and there; elsewhere
/// (vector files, other pens) it is drawn with the pen, as QCPGraph draws it.
/// The history is filled and cleared by its owner; the line only reads it.
class HistoryLine : public QCPAbstractPlottable, public QCPPlottableInterface1D
{
    Q_OBJECT
public:
    /// Graph @p graph of @p history on @p keyAxis and @p valueAxis, registered
    /// with their plot and added to its legend as a graph is.
    HistoryLine(QCPAxis *keyAxis, QCPAxis *valueAxis, std::shared_ptr<const ChartHistory> history, int graph);

    int dataCount() const override;
    double dataMainKey(int index) const override;
    double dataSortKey(int index) const override;
    double dataMainValue(int index) const override;
    QCPRange dataValueRange(int index) const override;
    QPointF dataPixelPosition(int index) const override;
    /// Draws the line's legend icon into @p rect (for its legend entry).
    void drawIcon(QCPPainter *painter, const QRectF &rect) const;
    bool sortKeyIsMainKey() const override;
    QCPDataSelection selectTestRect(const QRectF &rect, bool onlySelectable) const override;
    int findBegin(double sortKey, bool expandedRange = true) const override;
    int findEnd(double sortKey, bool expandedRange = true) const override;

    QCPPlottableInterface1D *interface1D() override { return this; }
    double selectTest(const QPointF &pos, bool onlySelectable, QVariant *details = nullptr) const override;
    QCPRange getKeyRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool &foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange &inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter *painter) override;
    void drawLegendIcon(QCPPainter *painter, const QRectF &rect) const override;

private:
    /// The visible points, sampled as QCPGraph samples them, in pixels;
    /// @p sampled, when given, tells whether they were sampled.
    QVector<QPointF> pixelLine(bool *sampled = nullptr) const;

    /// Whether a sampled line may be drawn by @p painter as the pixel runs of
    /// its columns (ColumnRuns), which fill the same pixels a 1-pixel pen does.
    bool drawsAsColumnRuns(const QCPPainter *painter) const;

    std::shared_ptr<const ChartHistory> history;
    int graph;
    /// Where the column runs are written before they are drawn, kept between drawings.
    QImage scratch;
};
