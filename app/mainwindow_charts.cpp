// The two time charts: TempPlot logs temperature, motor current and supply
// voltage; PositionPlot follows the board's own motion generator. Both keep
// every point for the whole run: the log chart in HistoryGraphs, the position
// chart, which takes three points with every report, in a ChartHistory drawn
// by HistoryLines.
#include "mainwindow.h"

#include "app_globals.h"
#include "chart_export.h"
#include "chart_history.h"
#include "history_graph.h"
#include "history_line.h"
#include "report_layout.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

namespace {

const QCPRange StartKeyRange(0.0, 20.0);
const QCPRange StartValueRange(0.0, 100.0);
const QCPRange StartSecondValueRange(0.0, 10.0);
/// A cleared chart shows a shorter time span than a new one.
const QCPRange ClearedKeyRange(0.0, 10.0);

const QString RequiredPositionName = QStringLiteral("Required position");
const QString RequiredSpeedName = QStringLiteral("Required speed");

QSharedPointer<QCPAxisTicker> minutesSecondsTicker()
{
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("mm:ss"));
    // Keys are seconds since the chart's clock started, not times of day:
    // read as UTC they give those minutes and seconds in every time zone.
    ticker->setDateTimeSpec(Qt::UTC);
    return ticker;
}

QSharedPointer<QCPAxisTicker> fixedStepTicker(double step)
{
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(step);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    return ticker;
}

/// Names @p graph and gives it @p pen and no smoothing.
void style(QCPAbstractPlottable *graph, const QString &name, const QPen &pen)
{
    graph->setName(name);
    graph->setPen(pen);
    // Sampled, each pixel column becomes a vertical stroke between its
    // minimum and maximum; smoothing would spread every stroke over two
    // columns and double the drawing time of a long history.
    graph->setAntialiased(false);
}

/// Adds a graph on the time axis and @p valueAxis. The charts keep every
/// point of the run, so the graphs are made for long histories.
void addGraph(QCustomPlot *plot, QCPAxis *valueAxis, const QString &name, const QPen &pen)
{
    auto *graph = new HistoryGraph(plot->xAxis, valueAxis);
    style(graph, name, pen);
    // Hours of history draw as a few points per pixel column.
    graph->setAdaptiveSampling(true);
}

/// Adds graph @p index of @p history on the time axis and @p valueAxis.
void addLine(QCustomPlot *plot, QCPAxis *valueAxis, const QString &name, const QPen &pen,
             const std::shared_ptr<ChartHistory> &history, int index)
{
    style(new HistoryLine(plot->xAxis, valueAxis, history, index), name, pen);
}

/// Draws a chart when it comes into view (its tab chosen, the window
/// shown): the points added while it was hidden have not been drawn yet.
class ReplotWhenShown : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            static_cast<QCustomPlot *>(watched)->replot(QCustomPlot::rpQueuedReplot);
        return false;
    }
};

/// Draws @p plot once the event loop runs, if anyone can see it. Drawing a
/// long history nobody sees would cost most of a report's display time.
void replotIfShown(QCustomPlot *plot)
{
    if (plot->isVisible())
        plot->replot(QCustomPlot::rpQueuedReplot); // reports within one pass of the loop draw once
}

/// Time axis, second value axis, interactions, locale and legend, alike on both charts.
void setUpCommon(QCustomPlot *plot, const QFont &windowFont)
{
    plot->installEventFilter(new ReplotWhenShown(plot));
    plot->xAxis->setTicker(minutesSecondsTicker());
    plot->xAxis->setRange(StartKeyRange);
    plot->yAxis->setRange(StartValueRange);
    plot->yAxis2->setRange(StartSecondValueRange);
    plot->yAxis2->setVisible(true);

    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    plot->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));

    QFont legendFont = windowFont;
    legendFont.setPointSize(9);
    plot->legend->setVisible(true);
    plot->legend->setFont(legendFont);
    plot->legend->setBrush(QBrush(QColor(255, 255, 255, 230)));
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}

/// Appends @p value to graph @p index of @p plot, keyed by the seconds on @p clock.
void appendPoint(QCustomPlot *plot, int index, const ChartClock &clock, double value)
{
    plot->graph(index)->addData(ChartClock::seconds(clock.elapsed()), value);
}

} // namespace

void MainWindow::InitCharts()
{
    QCustomPlot *temp = ui->TempPlot;
    addGraph(temp, temp->yAxis, QStringLiteral("Temperature"), QPen());
    addGraph(temp, temp->yAxis2, QStringLiteral("Current"), QPen(Qt::red));
    addGraph(temp, temp->yAxis, QStringLiteral("Voltage"), QPen(Qt::green));
    temp->xAxis->setLabel(QStringLiteral("time / mm:ss"));
    temp->yAxis->setLabel(QStringLiteral("temperature / °C, voltage / V"));
    temp->yAxis2->setLabel(QStringLiteral("motor current / A"));
    temp->yAxis->setTicker(fixedStepTicker(10.0));
    temp->yAxis2->setTicker(fixedStepTicker(1.0));
    setUpCommon(temp, font());

    // Whatever page the form opens on, the window starts on the driver setup.
    ui->tabMainTab->setCurrentWidget(ui->tabDriverSetup);
    ui->tabNavigation->setCurrentWidget(ui->tabInternalNavigation);

    QCustomPlot *position = ui->PositionPlot;
    PositionHistory = std::make_shared<ChartHistory>(3);
    addLine(position, position->yAxis, RequiredPositionName, QPen(), PositionHistory, 0);
    addLine(position, position->yAxis, QStringLiteral("Actual position"), QPen(Qt::red), PositionHistory, 1);
    addLine(position, position->yAxis2, QStringLiteral("Speed"), QPen(Qt::green), PositionHistory, 2);
    position->xAxis->setLabel(QStringLiteral("time / mm:ss"));
    position->yAxis->setLabel(QStringLiteral("Position / steps"));
    position->yAxis2->setLabel(QStringLiteral("Speed / steps/s"));
    setUpCommon(position, font());

    // "Save image…" and "Export data as CSV…" on a right-click of either chart.
    const auto prompt = [] { return ZerodeDrv.Prompt; };
    new ChartExport::ChartMenu(temp, prompt);
    new ChartExport::ChartMenu(position, prompt);
}

void MainWindow::AddLogChartPoint()
{
    QCustomPlot *plot = ui->TempPlot;
    appendPoint(plot, 0, TempLogClock, ZerodeDrv.RT.TemperatureFiltered);
    appendPoint(plot, 1, TempLogClock, ZerodeDrv.RT.MotorCurrent);
    appendPoint(plot, 2, TempLogClock, ZerodeDrv.RT.SupplyVoltageFiltered);
    // Only the temperature fits the axes; a voltage above the left range
    // stays outside until the user drags or zooms, the current axis is fixed.
    plot->graph(0)->rescaleAxes(true);
    replotIfShown(plot);
}

void MainWindow::AddPositionChartPoint()
{
    QCustomPlot *plot = ui->PositionPlot;
    QCPAbstractPlottable *required = plot->plottable(0);
    double requiredValue = 0.0;
    // Points already in graph 0 move along with it: they are then read
    // against the other axis under the new name.
    if (ZerodeDrv.RT.DriverMode == Report::DriverModeCode::AutoRun) {
        required->setName(RequiredSpeedName);
        required->setValueAxis(plot->yAxis2);
        requiredValue = ZerodeDrv.TrajectorySettings.RequestedSpeed;
    } else {
        required->setName(RequiredPositionName);
        required->setValueAxis(plot->yAxis);
        requiredValue = ZerodeDrv.TrajectorySettings.FinalPosition;
    }
    // The three points of a report share one time.
    PositionHistory->append(PosLogClock.elapsed(), {requiredValue, double(ZerodeDrv.RT.CurrentPosition),
                                                    double(ZerodeDrv.RT.CurrentSpeed)});
    for (int i = 0; i < 3; ++i)
        plot->plottable(i)->rescaleAxes(true);
    replotIfShown(plot);
}

void MainWindow::ClearChart(QCustomPlot *plot, ChartClock &clock, const std::function<void()> &removePoints)
{
    clock.start();
    plot->xAxis->setRange(StartKeyRange);
    plot->yAxis->setRange(StartValueRange);
    plot->yAxis2->setRange(StartSecondValueRange);
    removePoints();
    plot->xAxis->setRange(ClearedKeyRange);
    // No replot here: the chart redraws with its next point.
}

void MainWindow::on_btnClearTempLog_clicked()
{
    QCustomPlot *plot = ui->TempPlot;
    ClearChart(plot, TempLogClock, [plot] {
        for (int i = 0; i < 3; ++i)
            static_cast<HistoryGraph *>(plot->graph(i))->clearData();
    });
}

void MainWindow::on_btnClearPosGraph_clicked()
{
    ClearChart(ui->PositionPlot, PosLogClock, [this] { PositionHistory->clear(); });
}
