/*
 * Turns a QCustomPlot's graphs into CSV rows or a PNG/PDF picture, and attaches a right-click menu
 * that asks for a file name through a UserPrompt and writes either. chartRows merges the graphs'
 * points by key with one cursor per graph; toCsv quotes names and formats numbers independently of
 * the locale; saveCsv and saveImage report success as a bool. The menu calls its prompt function
 * anew for each action, so it uses whichever prompt is current then, and does nothing when that
 * gives null.
 */
#include "chart_export.h"

#include "user_prompt.h"

#include <QFile>
#include <QLocale>
#include <QMenu>
#include <qcustomplot.h>

#include <limits>

namespace ChartExport {

QStringList graphNames(QCustomPlot &plot)
{
    QStringList names;
    for (int g = 0; g < plot.plottableCount(); ++g)
        names << plot.plottable(g)->name();
    return names;
}

QVector<Row> chartRows(QCustomPlot &plot)
{
    const int graphs = plot.plottableCount();
    // A plottable without a 1D data interface gives a null pointer here; hasNext treats it as
    // exhausted, so its column stays empty in every row.
    QVector<QCPPlottableInterface1D *> points(graphs);
    QVector<int> next(graphs, 0);
    for (int g = 0; g < graphs; ++g)
        points[g] = plot.plottable(g)->interface1D();
    const auto hasNext = [&](int g) { return points[g] && next[g] < points[g]->dataCount(); };
    QVector<Row> rows;
    for (;;) {
        // The smallest key any graph has left starts the next row; every
        // graph with a point at that key gives its one next point.
        double key = std::numeric_limits<double>::infinity();
        bool any = false;
        for (int g = 0; g < graphs; ++g) {
            // The !any test lets the first graph with points left set the key; later graphs
            // replace it only with a strictly smaller key.
            if (hasNext(g) && (!any || points[g]->dataMainKey(next[g]) < key)) {
                key = points[g]->dataMainKey(next[g]);
                any = true;
            }
        }
        if (!any)
            return rows;
        Row row{key, QVector<std::optional<double>>(graphs)};
        for (int g = 0; g < graphs; ++g) {
            // Example: graph 0 with keys 1,2 and graph 1 with keys 2,2 give rows 1 (graph 0 only),
            // 2 (both), 2 (graph 1 only), since each graph gives at most one point per row.
            if (hasNext(g) && points[g]->dataMainKey(next[g]) == key) {
                row.values[g] = points[g]->dataMainValue(next[g]);
                ++next[g];
            }
        }
        rows.append(row);
    }
}

QString csvNumber(double value)
{
    // QString::number ignores the locale: its decimal point is always ".".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString csvField(const QString &field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n'))
        && !field.contains(QLatin1Char('\r')))
        return field;
    QString quoted = field;
    // Quotes inside are doubled, so a"b is written as "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray toCsv(const QStringList &names, const QVector<Row> &rows)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QStringList header{csvField(QStringLiteral("Elapsed time / s"))};
    for (const QString &name : names)
        header << csvField(name);
    QString text = header.join(QLatin1Char(',')) + lineEnd;
    for (const Row &row : rows) {
        QStringList cells{csvNumber(row.seconds)};
        for (int g = 0; g < names.size(); ++g) {
            // A row with fewer values than there are names leaves the remaining cells empty.
            const std::optional<double> value = g < row.values.size() ? row.values.at(g) : std::nullopt;
            cells << (value ? csvNumber(*value) : QString());
        }
        text += cells.join(QLatin1Char(',')) + lineEnd;
    }
    return text.toUtf8();
}

bool saveCsv(QCustomPlot &plot, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray csv = toCsv(graphNames(plot), chartRows(plot));
    // A short write or a failed flush reports false.
    return file.write(csv) == csv.size() && file.flush();
}

bool saveImage(QCustomPlot &plot, const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return plot.savePdf(fileName);
    return plot.savePng(fileName);
}

ChartMenu::ChartMenu(QCustomPlot *chart, std::function<UserPrompt *()> promptInUse)
    : QObject(chart), plot(chart), prompt(std::move(promptInUse))
{
    // Only the right-click is taken: the chart's own mouse interactions use
    // the left button and the wheel.
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QWidget::customContextMenuRequested, this, &ChartMenu::ShowMenu);
}

void ChartMenu::ShowMenu(const QPoint &position)
{
    auto *menu = new QMenu(plot);
    menu->setObjectName(QStringLiteral("chartContextMenu"));
    // The menu deletes itself once dismissed, so the menus made by repeated right-clicks do not
    // pile up under the plot.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromUtf8("Save image…"), this, &ChartMenu::SaveImage)
        ->setObjectName(QStringLiteral("actSaveImage"));
    menu->addAction(QString::fromUtf8("Export data as CSV…"), this, &ChartMenu::ExportCsv)
        ->setObjectName(QStringLiteral("actExportCsv"));
    menu->popup(plot->mapToGlobal(position));
}

void ChartMenu::SaveImage()
{
    UserPrompt *ask = prompt();
    if (!ask)
        return;
    const QString fileName =
        ask->askSaveFileName(QStringLiteral("Save image"), QStringLiteral("PNG image (*.png);;PDF document (*.pdf)"));
    if (!fileName.isEmpty())
        Report(saveImage(*plot, fileName), fileName);
}

void ChartMenu::ExportCsv()
{
    UserPrompt *ask = prompt();
    if (!ask)
        return;
    const QString fileName =
        ask->askSaveFileName(QStringLiteral("Export data as CSV"), QStringLiteral("CSV file (*.csv)"));
    if (!fileName.isEmpty())
        Report(saveCsv(*plot, fileName), fileName);
}

void ChartMenu::Report(bool written, const QString &fileName)
{
    // Success is silent; only a failure is shown, as a warning naming the file.
    if (!written)
        prompt()->warning(QStringLiteral("Export failed"), QStringLiteral("Could not write %1.").arg(fileName));
}

} // namespace ChartExport
