#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class QCustomPlot;
class UserPrompt;

/// Getting a chart's picture and its recorded data out of the window.
namespace ChartExport {

/// One row of a chart's data: a time key and, per graph, the value that graph
/// recorded at exactly that key (none when it recorded nothing there).
struct Row {
    double seconds = 0.0;
    QVector<std::optional<double>> values;
};

/// The names of the graphs of @p plot (its plottables), in order. (QCustomPlot
/// gives its plottables by index only to a caller that may change it.)
QStringList graphNames(QCustomPlot &plot);

/// The data of @p plot exactly as recorded, never resampled: the points of its
/// graphs (plottables with a 1D data interface, QCPGraph or HistoryLine)
/// merged by key in key order. Points of several graphs with the same key
/// share a row; a graph holding two points at one key gives two rows.
QVector<Row> chartRows(QCustomPlot &plot);

/// A number as CSV writes it: "." as the decimal point whatever the locale,
/// as few digits as read back to the same double.
QString csvNumber(double value);

/// @p field quoted as RFC 4180 asks when it holds a comma, a quote or a line break.
QString csvField(const QString &field);

/// The CSV text (RFC 4180, CRLF line ends, UTF-8): the header "Elapsed time / s"
/// and one column per graph named @p names, then one line per row.
QByteArray toCsv(const QStringList &names, const QVector<Row> &rows);

/// Writes the data of @p plot to @p fileName as CSV; false when it cannot be written.
bool saveCsv(QCustomPlot &plot, const QString &fileName);

/// Saves the picture of @p plot at its size: a PDF when @p fileName ends in
/// ".pdf" (any case), otherwise a PNG. False when it cannot be written.
bool saveImage(QCustomPlot &plot, const QString &fileName);

/// The context menu of one chart, "Save image…" and "Export data as CSV…".
/// It takes the right-click only; dragging, zooming and selecting stay with
/// the chart. The file names are asked through the prompt seam.
class ChartMenu : public QObject
{
    Q_OBJECT
public:
    /// Attaches the menu to @p plot (its parent); @p prompt gives the seam in force.
    ChartMenu(QCustomPlot *plot, std::function<UserPrompt *()> prompt);

public slots:
    /// Asks for a file name and saves the chart's picture there.
    void SaveImage();
    /// Asks for a file name and writes the chart's data there.
    void ExportCsv();

private slots:
    void ShowMenu(const QPoint &position);

private:
    void Report(bool written, const QString &fileName);

    QCustomPlot *plot;
    std::function<UserPrompt *()> prompt;
};

} // namespace ChartExport
