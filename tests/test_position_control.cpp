// The "Auto control" tab with a simulated board: the trajectory update and its
// limits, navigation, the trajectory report byte by byte, a move end to end,
// speed mode, and leaving DC-motor mode.
#include "desk.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <limits>
#include <utility>
#include <qcustomplot.h>

namespace {

using Cmd = SimBoard::Command;

/// The little-endian int32 at @p position; the lowest int32 when the report has none there.
qint32 le32At(const Cmd &c, int position)
{
    // The report must hold four bytes from position onward. A short or empty report, such as the
    // default Cmd that lastTrajectory returns when nothing was sent, gives the lowest int32. No
    // test expects that value, so a missing report fails the comparison instead of reading past
    // the data.
    if (c.data.size() < position + 4)
        return std::numeric_limits<qint32>::min();
    // Bytes::le32 reads from an unsigned byte pointer. The cast to qint32 gives back signed
    // values, so -2 sent as FE FF FF FF compares as -2.
    return static_cast<qint32>(Bytes::le32(reinterpret_cast<const unsigned char *>(c.data.constData()) + position));
}

} // namespace

class TestPositionControl : public QObject
{
    Q_OBJECT

    static Cmd lastTrajectory(const Desk &d)
    {
        // The list keeps the order in which commands were sent, so last() is the most recent
        // trajectory report.
        const QList<Cmd> sent = d.board->commandsWithCode(Report::Cmd::WriteTrajectory);
        // With no trajectory report sent, a default Cmd is returned. Its empty data makes le32At
        // give the lowest int32, and at() checks fail rather than find a stale report.
        return sent.isEmpty() ? Cmd() : sent.last();
    }

private slots:
    // Requested speeds and the speed the board's timer can actually run. 7000 comes out as 7007,
    // and -7000 as -7007 with its sign kept. Values up to 4800000 in magnitude give a speed, while
    // anything beyond, including the lowest int32, gives 0.
    void actualSpeedOfSpeedMode_data()
    {
        QTest::addColumn<qint64>("requested");
        QTest::addColumn<qint64>("actual");
        QTest::newRow("zero") << qint64(0) << qint64(0);
        QTest::newRow("1000") << qint64(1000) << qint64(1000);
        QTest::newRow("7000") << qint64(7000) << qint64(7007);
        QTest::newRow("-7000") << qint64(-7000) << qint64(-7007);
        QTest::newRow("60000") << qint64(60000) << qint64(60000);
        QTest::newRow("timer rate") << qint64(4800000) << qint64(4800000);
        QTest::newRow("beyond the timer") << qint64(4800001) << qint64(0);
        QTest::newRow("far beyond, negative") << qint64(-5000000) << qint64(0);
        QTest::newRow("lowest int32") << qint64(std::numeric_limits<qint32>::min()) << qint64(0);
    }
    void actualSpeedOfSpeedMode()
    {
        QFETCH(qint64, requested);
        // QTEST compares the result with the "actual" column of the current row.
        QTEST(ZerodeDRV::AutoRunActualSpeed(requested), "actual");
    }

    void raisingTheLowerLimitMovesTheTarget()
    {
        Desk d;
        QVERIFY(d.connect());
        d.widget<QSpinBox>("sbFinPos")->setValue(500);
        // Commands are cleared after the target is set, so the one report counted below comes from
        // the limit change alone.
        d.board->clearCommands();
        // Raising the lower limit to 2000, above the target of 500, pulls the target up to 2000.
        // The spin box, its slider and the record all follow.
        d.widget<QSpinBox>("sbPosLimitLower")->setValue(2000);
        QCOMPARE(d.widget<QSpinBox>("sbFinPos")->value(), 2000);
        QCOMPARE(d.widget<QSlider>("vsFinPos")->value(), 2000);
        QCOMPARE(ZerodeDrv.TrajectorySettings.FinalPosition, 2000);
        QCOMPARE(d.received(Report::Cmd::WriteTrajectory), 1);
        QCOMPARE(le32At(lastTrajectory(d), Report::TrajectoryCmd::FinalPosition), 2000);
    }

    void limitsCannotCross()
    {
        Desk d;
        auto *lower = d.widget<QSpinBox>("sbPosLimitLower");
        auto *upper = d.widget<QSpinBox>("sbPosLimitUpper");
        // No board is connected here, so only the widgets' own bounds apply. The lower limit
        // cannot pass the upper one, which is 100000 at this point, so 250000 is clamped to
        // 100000.
        lower->setValue(250000);
        QCOMPARE(lower->value(), 100000);
        // The upper limit cannot drop below the lower one, which now stands at 100000.
        upper->setValue(-5);
        QCOMPARE(upper->value(), 100000);
        // With the lower limit at -300 first, the upper one can then go to -200, and the target is
        // pulled down inside the new range.
        lower->setValue(-300);
        upper->setValue(-200);
        QCOMPARE(upper->value(), -200);
        QCOMPARE(d.widget<QSpinBox>("sbFinPos")->value(), -200);
        QCOMPARE(ZerodeDrv.TrajectorySettings.PosLimitLower, -300);
        QCOMPARE(ZerodeDrv.TrajectorySettings.PosLimitUpper, -200);
    }

    // Each row starts one step short of a limit, with 0 and 100000 as the bounds. For ">>" from
    // 92000, the first click adds 5000 and gives 97000. The second would give 102000, so it is
    // held at 100000.
    void navigationStopsAtTheLimits_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow(">>") << "btnLargInc" << 92000 << 97000 << 100000;
        QTest::newRow(">") << "btnSmallInc" << 98500 << 99500 << 100000;
        QTest::newRow("<") << "btnSmallDec" << 1500 << 500 << 0;
        QTest::newRow("<<") << "btnLargDec" << 7000 << 2000 << 0;
    }
    void navigationStopsAtTheLimits()
    {
        QFETCH(QString, button);
        QFETCH(int, start);
        Desk d;
        QVERIFY(d.connect());
        d.widget<QSpinBox>("sbFinPos")->setValue(start);
        d.board->clearCommands();
        // click takes a const char *, so the QString from the data row goes through toLatin1.
        d.click(button.toLatin1().constData());
        QTEST(d.widget<QSpinBox>("sbFinPos")->value(), "first");
        d.click(button.toLatin1().constData());
        // The clamped value is checked in both the record and the bytes sent, and each click sends
        // exactly one report.
        QTEST(ZerodeDrv.TrajectorySettings.FinalPosition, "second");
        QTEST(le32At(lastTrajectory(d), Report::TrajectoryCmd::FinalPosition), "second");
        QCOMPARE(d.received(Report::Cmd::WriteTrajectory), 2);
    }

    void setZeroClampsThenSetsHome()
    {
        Desk d;
        QVERIFY(d.connect());
        // With the lower limit at 300, zeroing cannot put the target at 0. The target is clamped
        // to 300 first.
        d.widget<QSpinBox>("sbPosLimitLower")->setValue(300);
        d.widget<QSpinBox>("sbFinPos")->setValue(5000);
        d.board->clearCommands();
        d.click("btnZeroCurPos");
        QCOMPARE(ZerodeDrv.TrajectorySettings.FinalPosition, 300);
        // The clamped trajectory report goes out before SetHome, and those are the only two
        // commands sent.
        QCOMPARE(d.receivedCodes(), QList<int>({Report::Cmd::WriteTrajectory, Report::Cmd::SetHome}));
        QCOMPARE(le32At(lastTrajectory(d), Report::TrajectoryCmd::FinalPosition), 300);
        QCOMPARE(d.log().last(), QStringLiteral("Settign home..."));
    }

    void endSwitchOffKeepsTheNcState()
    {
        Desk d;
        QVERIFY(d.connect());
        // Turning the end switch off greys out the NC box but leaves it checked. Its bit still
        // goes out: flags 0x02 with the switch off, 0x03 with it on.
        d.widget<QCheckBox>("cbEnableEndSwitch")->setChecked(false);
        QVERIFY(!d.widget("cbNCTypeEndSwitch")->isEnabled());
        QVERIFY(d.widget<QCheckBox>("cbNCTypeEndSwitch")->isChecked());
        QCOMPARE(int(lastTrajectory(d).at(Report::TrajectoryCmd::Flags)), 0x02);
        d.widget<QCheckBox>("cbEnableEndSwitch")->setChecked(true);
        QVERIFY(d.widget("cbNCTypeEndSwitch")->isEnabled());
        QCOMPARE(int(lastTrajectory(d).at(Report::TrajectoryCmd::Flags)), 0x03);
    }

    void trajectoryReportByteByByte()
    {
        Desk d;
        QVERIFY(d.connect());
        // With auto update off, none of the setters below sends anything. The single report comes
        // from btnWriteTraj, after the clear.
        d.widget<QCheckBox>("cbAutoUpdatePos")->setChecked(false);
        // Each value is chosen with distinct bytes, so the little-endian order is visible in the
        // checks below. For example, 0x1234 is sent as 34 12 00 00.
        d.widget<QSpinBox>("sbVmax")->setValue(0x1234);
        d.widget<QSpinBox>("sbAccel")->setValue(0x0345);
        d.widget<QSpinBox>("sbDecel")->setValue(0x0456);
        d.widget<QSpinBox>("sbBIN1Steps")->setValue(-2);
        d.widget<QSpinBox>("sbBIN2Steps")->setValue(0x010203);
        d.widget<QSpinBox>("sbFinPos")->setValue(0x00F2E3);
        d.widget<QSpinBox>("sbReqSpeed")->setValue(0x0102);
        d.widget<QCheckBox>("cbInvDirection")->setChecked(true);
        d.widget<QCheckBox>("cbNCTypeEndSwitch")->setChecked(false);
        d.board->clearCommands();
        d.click("btnWriteTraj");
        QCOMPARE(d.receivedCodes(), QList<int>({Report::Cmd::WriteTrajectory}));
        const QByteArray r = lastTrajectory(d).data;
        const auto bytes = [&](int from, int count) { return r.mid(from, count); };
        // Offset 2 holds the command byte 0xB1, followed by a zero byte.
        QCOMPARE(bytes(2, 2), QByteArray("\xB1\x00", 2));
        QCOMPARE(bytes(21, 4), QByteArray("\xE3\xF2\x00\x00", 4));
        QCOMPARE(bytes(25, 4), QByteArray("\x34\x12\x00\x00", 4));
        QCOMPARE(bytes(29, 4), QByteArray("\x45\x03\x00\x00", 4));
        QCOMPARE(bytes(33, 4), QByteArray("\x56\x04\x00\x00", 4));
        // From the flags seen here and in endSwitchOffKeepsTheNcState: end switch is bit 0x01, NC
        // is 0x02 and inverted is 0x04. On, off and on give 0x05.
        QCOMPARE(bytes(37, 1), QByteArray("\x05", 1)); // end switch on, NC off, inverted
        QCOMPARE(bytes(41, 4), QByteArray("\xFE\xFF\xFF\xFF", 4));
        QCOMPARE(bytes(45, 4), QByteArray("\x03\x02\x01\x00", 4));
        QCOMPARE(bytes(49, 4), QByteArray("\xFE\xFE\xFF\xFF", 4)); // -0x0102
        // The board decodes the report and keeps the signed speed, negated because the direction
        // is inverted.
        QCOMPARE(d.board->motionSettings().requestedSpeed, -0x0102);
    }

    // Each user change of a trajectory control sends one report with auto
    // update, and none without it.
    void oneReportPerEdit()
    {
        // The list mixes sliders and spin boxes, so both kinds of edit path are covered.
        const QList<QPair<const char *, int>> edits = {
            {"hsReqSpeed", 3000},      {"sbReqSpeed", 4000}, {"vsFinPos", 1234},    {"sbFinPos", 4321},
            {"sbPosLimitUpper", 90000}, {"sbVmax", 20000},   {"sbBIN1Steps", -5},   {"sbSmallInc", 7},
        };
        Desk d;
        QVERIFY(d.connect());
        for (bool autoUpdate : {true, false}) {
            d.widget<QCheckBox>("cbAutoUpdatePos")->setChecked(autoUpdate);
            for (const auto &edit : edits) {
                d.board->clearCommands();
                // The second pass adds 1 so that each value really changes. Setting a spin box or
                // slider to its current value emits no valueChanged, which would make the "no
                // report" check prove nothing.
                const int value = autoUpdate ? edit.second : edit.second + 1;
                // Names that find a QAbstractSlider are set through the slider. All other names
                // are treated as spin boxes.
                if (auto *slider = d.window->findChild<QAbstractSlider *>(QLatin1String(edit.first)))
                    slider->setValue(value);
                else
                    d.widget<QSpinBox>(edit.first)->setValue(value);
                // Checking the total count as well as the trajectory count rules out any other
                // command riding along with the edit.
                QVERIFY2(d.receivedCodes().size() == (autoUpdate ? 1 : 0), edit.first);
                QVERIFY2(d.received(Report::Cmd::WriteTrajectory) == (autoUpdate ? 1 : 0), edit.first);
            }
        }
    }

    void aMoveReachesItsTarget()
    {
        Desk d;
        QVERIFY(d.connect());
        // Clearing the graph first makes both traces start with this move.
        d.window->on_btnClearPosGraph_clicked();
        d.widget<QSpinBox>("sbFinPos")->setValue(3000);
        // After streaming, the simulated board has reached the target and stopped, and the window
        // shows the board's position and a speed of 0.
        d.stream(200);
        QCOMPARE(d.board->position(), 3000.0);
        QCOMPARE(d.widget<QSpinBox>("sbCurPos")->value(), 3000);
        QCOMPARE(d.widget<QSpinBox>("sbCurSpeed")->value(), 0);
        QCPPlottableInterface1D *target = d.widget<QCustomPlot>("PositionPlot")->plottable(0)->interface1D();
        QCPPlottableInterface1D *actual = d.widget<QCustomPlot>("PositionPlot")->plottable(1)->interface1D();
        // plottable(0) is the target trace, flat at 3000 over more than 50 points. plottable(1) is
        // the actual position, which starts below 3000 and ends on it.
        QVERIFY(target->dataCount() > 50);
        for (int i = 0; i < target->dataCount(); ++i)
            QCOMPARE(target->dataMainValue(i), 3000.0);
        QCOMPARE(actual->dataMainValue(actual->dataCount() - 1), 3000.0);
        QVERIFY(actual->dataMainValue(0) < 3000.0);

        // Escape stops a move on its way.
        d.widget<QSpinBox>("sbFinPos")->setValue(90000);
        // A target of 90000 is far enough away that the move is still running after 50 steps. The
        // Trajectory driver mode confirms this before Escape is sent.
        d.stream(50);
        QCOMPARE(ZerodeDrv.RT.DriverMode, int(Report::DriverModeCode::Trajectory));
        d.board->clearCommands();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key press at once, so the StopTrajectory is already recorded when
        // the next line checks it.
        QApplication::sendEvent(d.window.get(), &escape);
        QCOMPARE(d.receivedCodes(), QList<int>({Report::Cmd::StopTrajectory}));
        d.stream(400);
        QCOMPARE(d.board->speed(), 0.0);
        // The board comes to rest short of the target, and the spin box shows the position
        // truncated to an int.
        QVERIFY(d.board->position() < 90000.0);
        QCOMPARE(d.widget<QSpinBox>("sbCurPos")->value(), int(d.board->position()));
    }

    void speedModeShowsTheTimerSpeed()
    {
        Desk d;
        QVERIFY(d.connect());
        auto *label = d.widget<QLabel>("lblAutoRunActualSpeed");
        QCOMPARE(label->text(), QStringLiteral("AcSp: 0"));
        d.widget<QSpinBox>("sbReqSpeed")->setValue(7000);
        // The label shows AutoRunActualSpeed of the requested speed, 7007 for 7000 as in the data
        // rows above.
        QCOMPARE(label->text(), QStringLiteral("AcSp: 7007"));
        QCOMPARE(d.widget<QSlider>("hsReqSpeed")->value(), 7000);
        d.widget<QCheckBox>("cbInvDirection")->setChecked(true);
        // Inverting the direction negates the label and the value sent, while the spin box keeps
        // the magnitude 7000.
        QCOMPARE(label->text(), QStringLiteral("AcSp: -7007"));
        QCOMPARE(le32At(lastTrajectory(d), Report::TrajectoryCmd::RequestedSpeed), -7000);
        QCOMPARE(d.widget<QSpinBox>("sbReqSpeed")->value(), 7000);

        // A lower maximum clamps the requested speed, keeping its sign.
        d.widget<QSpinBox>("sbVmax")->setValue(5000);
        // Lowering the maximum to 5000 clamps the magnitude to 5000. The slider's range and single
        // step are rescaled, and the record keeps the minus sign from the inversion.
        QCOMPARE(d.widget<QSpinBox>("sbReqSpeed")->value(), 5000);
        QCOMPARE(d.widget<QSlider>("hsReqSpeed")->maximum(), 5000);
        QCOMPARE(d.widget<QSlider>("hsReqSpeed")->singleStep(), 250);
        QCOMPARE(ZerodeDrv.TrajectorySettings.RequestedSpeed, -5000);
        QCOMPARE(label->text(), QStringLiteral("AcSp: -5000"));
        QCOMPARE(le32At(lastTrajectory(d), Report::TrajectoryCmd::RequestedSpeed), -5000);
        d.widget<QCheckBox>("cbInvDirection")->setChecked(false);
        // Unchecking the inversion alone sends the positive speed again.
        QCOMPARE(le32At(lastTrajectory(d), Report::TrajectoryCmd::RequestedSpeed), 5000);
        d.widget<QCheckBox>("cbInvDirection")->setChecked(true);
        d.widget<QSlider>("hsReqSpeed")->setValue(0);
        QCOMPARE(label->text(), QStringLiteral("AcSp: 0"));
        // A speed of 0 is sent and shown as 0 even with the inversion on.
        QCOMPARE(le32At(lastTrajectory(d), Report::TrajectoryCmd::RequestedSpeed), 0);
    }

    void leavingSpeedModeStopsAndSetsHome()
    {
        Desk d;
        QVERIFY(d.connect());
        d.widget<QSpinBox>("sbReqSpeed")->setValue(2000);
        d.board->clearCommands();
        // click() toggles the box the way a user press does. Entering speed mode sends only a
        // trajectory report with mode bits 0x02, checks the twin box and disables internal
        // navigation.
        d.widget<QCheckBox>("cbEnableAutoRunPosCtrl")->click();
        QCOMPARE(d.receivedCodes(), QList<int>({Report::Cmd::WriteTrajectory}));
        QCOMPARE(int(lastTrajectory(d).at(Report::TrajectoryCmd::ModeBits)), 0x02);
        QVERIFY(d.widget<QCheckBox>("cbEnableAutoRun")->isChecked());
        QVERIFY(!d.widget("tabInternalNavigation")->isEnabled());
        // After streaming, the board reports AutoRun mode and is moving at the requested 2000.
        d.stream(20);
        QCOMPARE(ZerodeDrv.RT.DriverMode, int(Report::DriverModeCode::AutoRun));
        QVERIFY(d.board->speed() > 0.0);

        d.board->clearCommands();
        d.widget<QCheckBox>("cbEnableAutoRunPosCtrl")->click();
        // Leaving speed mode sends three commands in order: the trajectory report with the mode
        // bits cleared, then StopTrajectory, then SetHome.
        QCOMPARE(d.receivedCodes(),
                 QList<int>({Report::Cmd::WriteTrajectory, Report::Cmd::StopTrajectory, Report::Cmd::SetHome}));
        QCOMPARE(int(lastTrajectory(d).at(Report::TrajectoryCmd::ModeBits)), 0x00);
        QVERIFY(!d.widget<QCheckBox>("cbEnableAutoRun")->isChecked());
        QVERIFY(d.widget("tabInternalNavigation")->isEnabled());

        // The twin on the driver setup tab does the same.
        d.widget<QCheckBox>("cbEnableAutoRun")->click();
        // The twin box follows, so the Auto control tab is back in speed mode before the twin is
        // clicked off.
        QVERIFY(d.widget<QCheckBox>("cbEnableAutoRunPosCtrl")->isChecked());
        d.board->clearCommands();
        d.widget<QCheckBox>("cbEnableAutoRun")->click();
        QCOMPARE(d.receivedCodes(),
                 QList<int>({Report::Cmd::WriteTrajectory, Report::Cmd::StopTrajectory, Report::Cmd::SetHome}));
    }

    // With auto-apply on, a mode switch also writes the driver values: the
    // tab the box stands on is served first. Either box of a pair leaves its
    // twin, the record and "Custom settings" in the same state.
    void modeSwitchesWriteInTheirOrder_data()
    {
        using namespace Report::Cmd;
        // The on and off lists give the exact command order for each box. Auto run turned off on
        // the Driver setup tab writes the driver values last, while on the Auto control tab they
        // come second. The BINx boxes use the same order both ways.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("twin");
        QTest::addColumn<QList<int>>("on");
        QTest::addColumn<QList<int>>("off");
        QTest::newRow("auto run, Auto control tab")
            << "cbEnableAutoRunPosCtrl" << "cbEnableAutoRun" << QList<int>({WriteTrajectory, WriteDriverValues})
            << QList<int>({WriteTrajectory, WriteDriverValues, StopTrajectory, SetHome});
        QTest::newRow("auto run, Driver setup tab")
            << "cbEnableAutoRun" << "cbEnableAutoRunPosCtrl" << QList<int>({WriteTrajectory, WriteDriverValues})
            << QList<int>({WriteTrajectory, StopTrajectory, SetHome, WriteDriverValues});
        QTest::newRow("BINx buttons, External page")
            << "cbEnableBINxButtonsPosCtrl" << "cbEnableBINxUpDown" << QList<int>({WriteTrajectory, WriteDriverValues})
            << QList<int>({WriteTrajectory, WriteDriverValues});
        QTest::newRow("BINx buttons, Driver setup tab")
            << "cbEnableBINxUpDown" << "cbEnableBINxButtonsPosCtrl" << QList<int>({WriteTrajectory, WriteDriverValues})
            << QList<int>({WriteTrajectory, WriteDriverValues});
    }
    void modeSwitchesWriteInTheirOrder()
    {
        QFETCH(QString, box);
        QFETCH(QString, twin);
        QFETCH(QList<int>, on);
        QFETCH(QList<int>, off);
        Desk d;
        QVERIFY(d.connect());
        // Advanced controls are shown and auto-apply is switched on, so each mode switch also
        // sends WriteDriverValues.
        d.window->ShowHideAdvancedControls(true);
        d.widget<QCheckBox>("cbAutoApplyChanges")->setChecked(true);
        // The box's name decides which trajectory mode bit and driver mode code are expected.
        const bool autoRun = box.contains(QLatin1String("AutoRun"));
        const int modeBit = autoRun ? Report::TrajectoryCmd::AutoRun : Report::TrajectoryCmd::BinxButtons;
        const int mode = autoRun ? Report::DriverModeCode::AutoRun : Report::DriverModeCode::BinxUpDown;
        // The first pass turns the box on and the second turns it off, so each pass starts from
        // the state the previous one left.
        for (const bool checked : {true, false}) {
            d.board->clearCommands();
            d.click(qPrintable(box));
            QCOMPARE(d.receivedCodes(), checked ? on : off);
            QCOMPARE(d.widget<QCheckBox>(qPrintable(twin))->isChecked(), checked);
            QCOMPARE(autoRun ? ZerodeDrv.DrvSettings.AutoRunMode : ZerodeDrv.DrvSettings.BINxButtonsMode, checked);
            QCOMPARE(int(lastTrajectory(d).at(Report::TrajectoryCmd::ModeBits)), checked ? modeBit : 0);
            // value(0) takes the first driver-values command. It gives an empty Cmd if none was
            // sent, and then the at() check fails.
            const Cmd values = d.board->commandsWithCode(Report::Cmd::WriteDriverValues).value(0);
            QCOMPARE(int(values.at(Report::DriverValuesCmd::Mode)), checked ? mode : int(Report::DriverModeCode::Default));
            // Every switch, on or off and from either box, leaves the configuration selector on
            // "Custom settings".
            QCOMPARE(d.widget<QComboBox>("cbConfigurations")->currentText(), QStringLiteral("Custom settings"));
        }
    }

    // "Enable BINx buttons" on the External page: the board goes into BINx
    // mode, the twin on the driver setup tab follows with the mode's rules,
    // and a later driver edit keeps the mode.
    void binxButtonsFromTheExternalPage()
    {
        Desk d;
        QVERIFY(d.connect());
        d.click("cbEnableBINxButtonsPosCtrl");
        // The driver mode is read from the board after sync.
        d.board->sync();
        QCOMPARE(d.board->driverMode(), int(Report::DriverModeCode::BinxUpDown));
        QVERIFY(d.widget<QCheckBox>("cbEnableBINxUpDown")->isChecked());
        QVERIFY(!d.widget("tabSpeedMode")->isEnabled());
        QVERIFY(d.widget("sbBIN1Steps")->isEnabled());

        // A driver edit that has nothing to do with the mode rewrites the driver values. The BINx
        // mode on the board, the External page box and the record all survive it.
        d.widget<QSpinBox>("sbTempLimit")->setValue(70);
        d.board->sync();
        QCOMPARE(d.board->driverMode(), int(Report::DriverModeCode::BinxUpDown));
        QVERIFY(d.widget<QCheckBox>("cbEnableBINxButtonsPosCtrl")->isChecked());
        QVERIFY(ZerodeDrv.DrvSettings.BINxButtonsMode);
    }

    // The limits and jog steps of a loaded file, or of a selected entry, bound
    // the target and drive the jog buttons at once.
    void shownSettingsBringTheirLimitsAndSteps()
    {
        Desk d;
        QVERIFY(d.connect());
        const QString file = d.dir.filePath(QStringLiteral("short.kss"));
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("TrajectorySettings/PosLimitLower"), -3000);
        settings.setValue(QStringLiteral("TrajectorySettings/PosLimitUpper"), 4000);
        settings.setValue(QStringLiteral("TrajectorySettings/SmallStep"), 250);
        settings.setValue(QStringLiteral("TrajectorySettings/LargeStep"), 1500);
        settings.sync();
        // The targets sent: one small step up from 0, one large one, two more
        // (up to the upper limit), five large ones down (to the lower limit).
        const auto jog = [&d] {
            d.widget<QSpinBox>("sbFinPos")->setValue(0);
            const std::pair<const char *, int> moves[] = {
                {"btnSmallInc", 1}, {"btnLargInc", 1}, {"btnLargInc", 2}, {"btnLargDec", 5}};
            QList<qint32> sent;
            for (const auto &[button, clicks] : moves) {
                for (int i = 0; i < clicks; ++i)
                    d.click(button);
                sent << le32At(lastTrajectory(d), Report::TrajectoryCmd::FinalPosition);
            }
            return sent;
        };

        // The scripted prompt answers the file dialog with the file written above.
        d.prompt.answerFileName(file);
        d.click("pbLoadSettings");
        QCOMPARE(jog(), QList<qint32>({250, 1750, 4000, -3000}));
        auto *entries = d.widget<QComboBox>("cbConfigurations");
        entries->setCurrentIndex(0);
        // Entry 0 gives 1000, 6000, 16000 and 0. That implies a small step of 1000 and a large one
        // of 5000. The five steps down from 16000 are held at a lower limit of 0.
        QCOMPARE(jog(), QList<qint32>({1000, 6000, 16000, 0}));
        // Selecting the loaded file's entry again brings back its limits and steps.
        entries->setCurrentIndex(entries->findText(QStringLiteral("short.kss")));
        QCOMPARE(jog(), QList<qint32>({250, 1750, 4000, -3000}));
    }

    void leavingDcMotorModeWarnsAndWrites()
    {
        Desk d;
        QVERIFY(d.connect());
        auto *group = d.widget<QGroupBox>("gbPWMControl");
        // Checking the group shows the "PWM Information" prompt and turns on DC-motor mode.
        group->setChecked(true);
        QCOMPARE(d.prompt.shown.last().title, QStringLiteral("PWM Information"));
        QVERIFY(d.widget<QCheckBox>("cbDCMotorMode")->isChecked());
        d.widget<QSpinBox>("sbPWM_A")->setValue(40);
        d.board->clearCommands();
        d.prompt.shown.clear();
        // Unchecking shows exactly one warning, logs the line, zeroes channel A and enables the
        // position control tab again.
        group->setChecked(false);
        QCOMPARE(d.prompt.shown.size(), 1);
        QCOMPARE(d.prompt.shown.first().kind, ScriptedPrompt::Kind::Warning);
        QCOMPARE(d.prompt.shown.first().title, QStringLiteral("PWM warning"));
        QVERIFY(d.log().contains(QStringLiteral("Disabling PWMs.")));
        QCOMPARE(d.widget<QSpinBox>("sbPWM_A")->value(), 0);
        QVERIFY(!d.widget<QCheckBox>("cbDCMotorMode")->isChecked());
        QVERIFY(d.widget("tabPositionControl")->isEnabled());
        // Leaving the mode sends one EnableDriver with its enable byte at 0 and one driver-values
        // report. In that report, bit 0 of the byte after OffTimeReg is clear and the mode is
        // Default.
        const QList<Cmd> sleep = d.board->commandsWithCode(Report::Cmd::EnableDriver);
        QCOMPARE(sleep.size(), 1);
        QCOMPARE(int(sleep.first().at(Report::EnableCmd::Enable)), 0);
        const QList<Cmd> values = d.board->commandsWithCode(Report::Cmd::WriteDriverValues);
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.first().at(Report::DriverValuesCmd::OffTimeReg + 1) & 0x01, 0);
        QCOMPARE(int(values.first().at(Report::DriverValuesCmd::Mode)), int(Report::DriverModeCode::Default));
        QVERIFY(!ZerodeDrv.DrvSettings.PWMMode);
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every private slot. The
// moc include is required because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPositionControl)
#include "test_position_control.moc"
