// The log chart and the position chart following a simulated board: when
// points are added, how the axes grow, the clear buttons, graph 0 in speed
// mode, and the minutes:seconds time labels.
#include "board_window.h"

#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <cmath>
#include <memory>
#include <qcustomplot.h>
#include <time.h>

namespace {

/// A log-chart point comes with every this-many real-time reports.
constexpr int ReportsPerLogPoint = 20;

/// The points of graph @p g of @p plot: a QCPGraph of the log chart or a
/// HistoryLine of the position chart.
QCPPlottableInterface1D *points(QCustomPlot *plot, int g)
{
    return plot->plottable(g)->interface1D();
}

/// What an only-enlarging rescale gives @p axis: its range before, widened
/// to every point of the graphs drawn against it.
QCPRange enlargedToData(QCustomPlot *plot, const QCPAxis *axis, QCPRange before)
{
    for (int g = 0; g < plot->plottableCount(); ++g) {
        const QCPAbstractPlottable *graph = plot->plottable(g);
        const bool keyAxis = graph->keyAxis() == axis;
        if (!keyAxis && graph->valueAxis() != axis)
            continue;
        const QCPPlottableInterface1D *data = points(plot, g);
        for (int i = 0; i < data->dataCount(); ++i)
            before.expand(keyAxis ? data->dataMainKey(i) : data->dataMainValue(i));
    }
    return before;
}

double lastValue(QCPAbstractPlottable *graph)
{
    const QCPPlottableInterface1D *data = graph->interface1D();
    return data->dataMainValue(data->dataCount() - 1);
}

} // namespace

class TestCharts : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardWindow> f;
    QByteArray savedTimeZone;

    QCustomPlot *plot(const char *name) const { return f->widget<QCustomPlot>(name); }

    /// Shows the window on the main tab that holds @p chart.
    void showChartTab(const QWidget *chart)
    {
        f->window->show();
        auto *tabs = f->widget<QTabWidget>("tabMainTab");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(chart))
                tabs->setCurrentIndex(i);
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
    }

private slots:
    void initTestCase() { savedTimeZone = qgetenv("TZ"); }
    void init() { f = std::make_unique<BoardWindow>(); }
    void cleanup()
    {
        f.reset();
        if (savedTimeZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTimeZone);
        tzset();
    }

    // What the window opens with: both charts set up, the start pages chosen.
    void chartsStartSetUp_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("leftLabel");
        QTest::addColumn<QString>("rightLabel");
        QTest::addColumn<double>("leftTickStep");
        QTest::addColumn<double>("rightTickStep");
        QTest::newRow("log chart") << "TempPlot" << QStringList({"Temperature", "Current", "Voltage"})
                                   << "temperature / °C, voltage / V" << "motor current / A" << 10.0 << 1.0;
        QTest::newRow("position chart") << "PositionPlot"
                                        << QStringList({"Required position", "Actual position", "Speed"})
                                        << "Position / steps" << "Speed / steps/s" << 0.0 << 0.0;
    }
    void chartsStartSetUp()
    {
        QFETCH(QString, chart);
        QFETCH(QStringList, names);
        QFETCH(QString, leftLabel);
        QFETCH(QString, rightLabel);
        QFETCH(double, leftTickStep);
        QFETCH(double, rightTickStep);
        QCustomPlot *p = plot(qPrintable(chart));
        QCOMPARE(p->plottableCount(), 3);
        const QColor pens[] = {p->plottable(0)->pen().color(), Qt::red, Qt::green};
        for (int g = 0; g < 3; ++g) {
            QCOMPARE(p->plottable(g)->name(), names.at(g));
            QCOMPARE(p->plottable(g)->keyAxis(), p->xAxis);
            QCOMPARE(p->plottable(g)->pen().color(), pens[g]);
            QCOMPARE(points(p, g)->dataCount(), 0);
        }
        QCOMPARE(p->plottable(0)->valueAxis(), p->yAxis);
        QCOMPARE(p->plottable(1)->valueAxis(), chart == "TempPlot" ? p->yAxis2 : p->yAxis);
        QCOMPARE(p->plottable(2)->valueAxis(), chart == "TempPlot" ? p->yAxis : p->yAxis2);

        QCOMPARE(p->xAxis->label(), QStringLiteral("time / mm:ss"));
        QCOMPARE(p->yAxis->label(), leftLabel);
        QCOMPARE(p->yAxis2->label(), rightLabel);
        QCOMPARE(p->xAxis->range(), QCPRange(0, 20));
        QCOMPARE(p->yAxis->range(), QCPRange(0, 100));
        QCOMPARE(p->yAxis2->range(), QCPRange(0, 10));
        QVERIFY(p->yAxis2->visible());
        QVERIFY(!p->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>().isNull());
        const auto fixedStep = [](const QCPAxis *axis) {
            const auto fixed = axis->ticker().dynamicCast<QCPAxisTickerFixed>();
            return fixed ? fixed->tickStep() : 0.0;
        };
        QCOMPARE(fixedStep(p->yAxis), leftTickStep);
        QCOMPARE(fixedStep(p->yAxis2), rightTickStep);

        QCOMPARE(p->interactions(), QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
        QCOMPARE(p->locale(), QLocale(QLocale::English, QLocale::UnitedKingdom));
        QVERIFY(p->legend->visible());
        QCOMPARE(p->legend->font().pointSize(), 9);
        QCOMPARE(p->legend->brush().color(), QColor(255, 255, 255, 230));
        QCOMPARE(p->legend->brush().style(), Qt::SolidPattern);
        QCOMPARE(p->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignRight);
    }

    void windowOpensOnDriverSetupAndNavigation()
    {
        QCOMPARE(f->widget<QTabWidget>("tabMainTab")->currentWidget(), f->widget("tabDriverSetup"));
        QCOMPARE(f->widget<QTabWidget>("tabNavigation")->currentIndex(), 0);
        QCOMPARE(f->widget<QTabWidget>("tabNavigation")->tabText(0), QStringLiteral("Navigation"));
    }

    // Graph 0 alone rescales the log chart: its time stretches the bottom
    // axis, while a voltage above the left axis stays outside it.
    void onlyTemperatureRescalesTheLogChart()
    {
        QVERIFY(f->connect());
        f->board->setSupplyVoltage(150.0);
        f->stream(4 * ReportsPerLogPoint);
        QCustomPlot *p = plot("TempPlot");
        QVERIFY(p->graph(2)->data()->size() >= 2);
        QVERIFY(lastValue(p->graph(2)) > 100.0);
        QCOMPARE(p->yAxis->range().upper, 100.0);
        QCOMPARE(p->xAxis->range(), enlargedToData(p, p->xAxis, QCPRange(0, 20)));
    }

    void logChartTakesEveryTwentiethReport()
    {
        QVERIFY(f->connect());
        QCustomPlot *temp = plot("TempPlot");
        for (int report = 1; report <= 3 * ReportsPerLogPoint; ++report) {
            const double secondsBefore = double(TempLogClock.elapsed()) / 1000.0;
            f->stream();
            const int points = report / ReportsPerLogPoint;
            for (int g = 0; g < 3; ++g)
                QCOMPARE(temp->graph(g)->dataCount(), points);
            if (report % ReportsPerLogPoint != 0)
                continue;
            QCOMPARE(lastValue(temp->graph(0)), ZerodeDrv.RT.TemperatureFiltered);
            QCOMPARE(lastValue(temp->graph(1)), ZerodeDrv.RT.MotorCurrent);
            QCOMPARE(lastValue(temp->graph(2)), ZerodeDrv.RT.SupplyVoltageFiltered);
            // Keyed by the chart's clock, which runs from start-up, not from the connection.
            const double key = (temp->graph(0)->data()->constEnd() - 1)->key;
            QVERIFY(key >= secondsBefore);
            QVERIFY(key <= double(TempLogClock.elapsed()) / 1000.0);
        }
        QVERIFY(ZerodeDrv.RT.MotorCurrent > 0.0);
    }

    void clearEmptiesTheChart_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("chart");
        QTest::addColumn<int>("reportsPerPoint");
        QTest::addColumn<int>("mode");
        QTest::newRow("log chart") << "btnClearTempLog" << "TempPlot" << ReportsPerLogPoint
                                   << int(Report::DriverModeCode::Default);
        QTest::newRow("position chart") << "btnClearPosGraph" << "PositionPlot" << 1
                                        << int(Report::DriverModeCode::Trajectory);
    }
    void clearEmptiesTheChart()
    {
        QFETCH(QString, button);
        QFETCH(QString, chart);
        QFETCH(int, reportsPerPoint);
        QFETCH(int, mode);
        QVERIFY(f->connect());
        QCustomPlot *p = f->window->findChild<QCustomPlot *>(chart);
        // The chart in view: a hidden one is only drawn when it comes into view.
        f->window->show();
        showChartTab(p);
        QVERIFY(p->isVisible());
        // Values beyond the start ranges, so that the axes have grown.
        const auto hotAndFar = [&](unsigned char *r) {
            Edit::temperature(120.0)(r);
            Edit::motion(mode, 500000, 20000)(r);
        };
        f->send(hotAndFar, 8 * reportsPerPoint);
        QVERIFY(points(p, 0)->dataCount() > 0);
        QVERIFY(p->yAxis->range().upper > 100.0);
        QApplication::processEvents(); // draws the points above
        int replots = 0;
        connect(p, &QCustomPlot::afterReplot, this, [&replots] { ++replots; });

        QElapsedTimer sinceClear;
        sinceClear.start();
        f->window->findChild<QPushButton *>(button)->click();
        QApplication::processEvents();

        QCOMPARE(replots, 0);
        QCOMPARE(p->xAxis->range().lower, 0.0);
        QCOMPARE(p->xAxis->range().upper, 10.0);
        QCOMPARE(p->yAxis->range().lower, 0.0);
        QCOMPARE(p->yAxis->range().upper, 100.0);
        QCOMPARE(p->yAxis2->range().lower, 0.0);
        QCOMPARE(p->yAxis2->range().upper, 10.0);
        for (int g = 0; g < 3; ++g)
            QCOMPARE(points(p, g)->dataCount(), 0);

        // The clock restarted with the clear: the next point is keyed by the time since.
        f->send(Edit::motion(mode, 10, 1), reportsPerPoint);
        QCOMPARE(points(p, 0)->dataCount(), 1);
        const double key = points(p, 0)->dataMainKey(0);
        QVERIFY(key >= 0.0);
        QVERIFY2(key <= double(sinceClear.elapsed()) / 1000.0, qPrintable(QString::number(key)));
        QApplication::processEvents();
        QCOMPARE(replots, 1);
    }

    // The board's own motion generator (trajectory, BINx buttons, speed mode)
    // adds a point to each position-chart graph with every report; the other
    // modes leave the chart alone.
    void positionChartFollowsTheMotionModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("points");
        namespace M = Report::DriverModeCode;
        QTest::newRow("1 default") << int(M::Default) << 0;
        QTest::newRow("2 Step/Dir") << int(M::StepDir) << 0;
        QTest::newRow("3 DC motor") << int(M::DcMotor) << 0;
        QTest::newRow("4 trajectory") << int(M::Trajectory) << 2;
        QTest::newRow("5 BINx") << int(M::BinxUpDown) << 2;
        QTest::newRow("6 speed") << int(M::AutoRun) << 2;
    }
    void positionChartFollowsTheMotionModes()
    {
        QFETCH(int, mode);
        QFETCH(int, points);
        QVERIFY(f->connect());
        QCustomPlot *position = plot("PositionPlot");
        f->send(Edit::motion(mode, 2500, -300), 2);
        for (int g = 0; g < 3; ++g)
            QCOMPARE(::points(position, g)->dataCount(), points);
        if (points == 0)
            return;
        QCOMPARE(lastValue(position->plottable(1)), 2500.0);
        QCOMPARE(lastValue(position->plottable(2)), -300.0);
    }

    // A chart on a tab nobody looks at takes its points without being drawn,
    // and is drawn, with them, when its tab is chosen.
    void hiddenChartDrawnWhenItComesIntoView()
    {
        QVERIFY(f->connect());
        QCustomPlot *position = plot("PositionPlot");
        showChartTab(f->widget("tabDriverSetup"));
        QVERIFY(!position->isVisible());
        int replots = 0;
        connect(position, &QCustomPlot::afterReplot, this, [&replots] { ++replots; });
        f->send(Edit::motion(Report::DriverModeCode::Trajectory, 70000, 900), 3);
        QApplication::processEvents();
        QCOMPARE(points(position, 1)->dataCount(), 3);
        QCOMPARE(replots, 0);

        showChartTab(position);
        QApplication::processEvents();
        QVERIFY(replots >= 1);
        // Drawn with the axes grown to the hidden points.
        QVERIFY(position->yAxis->range().upper >= 70000.0);
        // Let the page's layout settle first: a late resize redraws the chart too.
        for (int settled = -1; settled != replots; QTest::qWait(20))
            settled = replots;
        // In view, every report's point is drawn again.
        const int shown = replots;
        f->send(Edit::motion(Report::DriverModeCode::Trajectory, 70000, 900));
        QApplication::processEvents();
        QCOMPARE(replots, shown + 1);

        // Hidden again and shown again, at the same size: drawn on coming into view.
        showChartTab(f->widget("tabDriverSetup"));
        f->send(Edit::motion(Report::DriverModeCode::Trajectory, 90000, 900));
        QApplication::processEvents();
        QCOMPARE(replots, shown + 1);
        showChartTab(position);
        QApplication::processEvents();
        QCOMPARE(replots, shown + 2);
        QVERIFY(position->yAxis->range().upper >= 90000.0);
    }

    void hotDriverWidensTheLeftAxisForGood()
    {
        QVERIFY(f->connect());
        QCustomPlot *temp = plot("TempPlot");
        f->send(Edit::temperature(120.0), ReportsPerLogPoint);
        QCOMPARE(temp->graph(0)->dataCount(), 1);
        const double hottest = lastValue(temp->graph(0));
        QVERIFY(hottest > 119.0);
        QCOMPARE(temp->yAxis->range().lower, 0.0);
        QCOMPARE(temp->yAxis->range().upper, hottest);

        // Cooler points later do not take the axis back.
        f->send(Edit::temperature(25.0), 2 * ReportsPerLogPoint);
        QCOMPARE(temp->graph(0)->dataCount(), 3);
        QVERIFY(lastValue(temp->graph(0)) < 30.0);
        QCOMPARE(temp->yAxis->range().upper, hottest);
    }

    void highCurrentLeavesTheRightAxis()
    {
        QVERIFY(f->connect());
        QCustomPlot *temp = plot("TempPlot");
        // 12 A at the smallest gain (index 0, gain 5): torque code 12 * 5 * 8.448 / 2.75, rounded up.
        const auto torque = static_cast<unsigned char>(std::ceil(12.0 * 5 * 8.448 / 2.75));
        f->send(
            [torque](unsigned char *r) {
                r[Report::RtReport::CurrentGain] = 0;
                r[Report::RtReport::CurrentTorque] = torque;
            },
            ReportsPerLogPoint);
        QCOMPARE(temp->graph(1)->dataCount(), 1);
        QVERIFY(lastValue(temp->graph(1)) >= 12.0);
        QCOMPARE(temp->yAxis2->range().lower, 0.0);
        QCOMPARE(temp->yAxis2->range().upper, 10.0);
    }

    void speedModeMovesGraphZeroToTheSpeedAxis()
    {
        QVERIFY(f->connect());
        QCustomPlot *position = plot("PositionPlot");
        QCPAbstractPlottable *required = position->plottable(0);
        ZerodeDrv.TrajectorySettings.FinalPosition = 40000;
        ZerodeDrv.TrajectorySettings.RequestedSpeed = 3000;

        struct Step {
            int mode;
            const char *name;
            QCPAxis *axis;
            double value;
        };
        const Step steps[] = {
            {Report::DriverModeCode::Trajectory, "Required position", position->yAxis, 40000},
            {Report::DriverModeCode::AutoRun, "Required speed", position->yAxis2, 3000},
            {Report::DriverModeCode::Trajectory, "Required position", position->yAxis, 40000},
        };
        int points = 0;
        for (const Step &step : steps) {
            const QCPRange keysBefore = position->xAxis->range();
            const QCPRange leftBefore = position->yAxis->range();
            const QCPRange rightBefore = position->yAxis2->range();
            f->send(Edit::motion(step.mode, 1200 + points, 150));
            ++points;
            QCOMPARE(required->name(), QString::fromLatin1(step.name));
            QCOMPARE(required->valueAxis(), step.axis);
            // Earlier points stay, now read against the new axis.
            QCOMPARE(required->interface1D()->dataCount(), points);
            QCOMPARE(lastValue(required), step.value);
            const QCPRange keys = enlargedToData(position, position->xAxis, keysBefore);
            const QCPRange left = enlargedToData(position, position->yAxis, leftBefore);
            const QCPRange right = enlargedToData(position, position->yAxis2, rightBefore);
            QCOMPARE(position->xAxis->range().lower, keys.lower);
            QCOMPARE(position->xAxis->range().upper, keys.upper);
            QCOMPARE(position->yAxis->range().lower, left.lower);
            QCOMPARE(position->yAxis->range().upper, left.upper);
            QCOMPARE(position->yAxis2->range().lower, right.lower);
            QCOMPARE(position->yAxis2->range().upper, right.upper);
        }
        // The speed axis took in the earlier target positions while graph 0 was on it.
        QVERIFY(position->yAxis2->range().upper >= 40000.0);
    }

    void timeLabelsAreMinutesAndSeconds_data()
    {
        QTest::addColumn<QByteArray>("timeZone");
        QTest::newRow("UTC") << QByteArray("UTC0");
        QTest::newRow("5:30 east") << QByteArray("IST-5:30");
        QTest::newRow("3:30 west") << QByteArray("NST+3:30");
        QTest::newRow("12:45 east") << QByteArray("CHAST-12:45");
    }
    void timeLabelsAreMinutesAndSeconds()
    {
        QFETCH(QByteArray, timeZone);
        qputenv("TZ", timeZone);
        tzset();
        for (const char *name : {"TempPlot", "PositionPlot"}) {
            QCustomPlot *p = plot(name);
            p->xAxis->setRange(60.0, 90.0);
            p->replot(QCustomPlot::rpImmediateRefresh);
            const int at = p->xAxis->tickVector().indexOf(75.0);
            QVERIFY2(at >= 0, name);
            QCOMPARE(p->xAxis->tickVectorLabels().at(at), QStringLiteral("01:15"));
        }
    }
};

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
