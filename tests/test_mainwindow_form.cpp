// The main window form on its own (no MainWindow code): every widget by its
// object name and class, its grouping, ranges, start values and states, texts
// and tool tips, the tab pages and the pictures it loads.
#include "ui_mainwindow.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

/// A rich-text tool tip with one paragraph per piece, as the designer writes it.
QString rich(const QStringList &pieces)
{
    // Wraps each piece in its own paragraph and writes an empty piece as a line break; for
    // example, {"a", ""} gives "<html><head/><body><p>a</p><p><br/></p></body></html>". Tool tips
    // are compared against this exactly, so spaces inside a piece matter.
    QString body;
    for (const QString &piece : pieces)
        body += QStringLiteral("<p>") + (piece.isEmpty() ? QStringLiteral("<br/>") : piece) + QStringLiteral("</p>");
    return QStringLiteral("<html><head/><body>") + body + QStringLiteral("</body></html>");
}

QString rich(const QString &piece)
{
    // Single-paragraph form, for tool tips held in one line.
    return rich(QStringList{piece});
}

} // namespace

// Tests the generated Ui_MainWindow on a bare QMainWindow, without MainWindow code. Read-only
// checks share one form built in an empty directory; any case that edits widgets first calls
// freshForm, and cleanup then rebuilds the shared form.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Owns every widget setupUi creates; the ui object only keeps pointers into this window, which
    // is why cleanupTestCase resets ui before window.
    std::unique_ptr<QMainWindow> window;
    // Replaced right after the window in setUpForm, so its pointers always refer to the current
    // window's widgets.
    std::unique_ptr<Ui_MainWindow> ui;
    // Set by freshForm and read by cleanup to decide whether the shared form has to be rebuilt
    // before the next case.
    bool changed = false;

    template <typename T = QWidget>
    T *widget(const QString &name) const
    {
        // Searches all descendants for a child of type T with that object name and gives null when
        // none matches, so callers check the result with QVERIFY.
        return window->findChild<T *>(name);
    }

    /// Sets the form up on a bare window; the working directory decides which pictures load.
    void setUpForm()
    {
        // Builds a new window and then a new ui; setupUi creates every widget and loads pictures
        // through relative paths, so whichever directory is current at this moment decides what
        // loads.
        window.reset(new QMainWindow);
        ui.reset(new Ui_MainWindow);
        ui->setupUi(window.get());
    }

    /// A fresh form for a case that changes widgets; the next case gets another one.
    void freshForm()
    {
        // The new form starts from the form's own defaults whatever an earlier case changed; the
        // flag makes cleanup replace this edited form for the read-only cases after it.
        setUpForm();
        changed = true;
    }

    /// Copies the run-time pictures into the working directory, laid out as in the run directory.
    static void copyPictures()
    {
        // ZERODE_RESOURCES_DIR is supplied at build time. The three PNGs go into a release
        // subdirectory of the current directory and the icon goes into the directory itself,
        // matching the relative paths setupUi uses. A failing QVERIFY here returns only from this
        // helper, with the test already marked failed.
        const QDir resources(QStringLiteral(ZERODE_RESOURCES_DIR));
        QVERIFY(QDir().mkpath(QStringLiteral("release")));
        for (const QString &name : {QStringLiteral("ZerodeLogo.png"), QStringLiteral("DecayModes2.png"),
                                    QStringLiteral("Connection diagram.png")})
            QVERIFY(QFile::copy(resources.filePath(QStringLiteral("release/") + name), QStringLiteral("release/") + name));
        // QFile::copy does not overwrite, so this relies on a fresh, empty current directory.
        QVERIFY(QFile::copy(resources.filePath(QStringLiteral("Zerode-IFU-Graphics2.ico")),
                            QStringLiteral("Zerode-IFU-Graphics2.ico")));
    }

private slots:
    // The read-only checks share one form, set up in an empty working
    // directory; the cases that change widgets set up a fresh one first.
    void initTestCase()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        QDir::setCurrent(dir->path());
        // The shared form is built while the current directory is empty, so no picture loads;
        // missingPicturesLeaveTheLabelsEmpty depends on that.
        setUpForm();
    }
    // A case that changed the form leaves a fresh one behind for the next.
    void cleanup()
    {
        // Rebuilding in the shared directory also leaves no pictures behind a case that loaded
        // them elsewhere.
        if (changed) {
            setUpForm();
            changed = false;
        }
    }
    void cleanupTestCase()
    {
        // The ui goes before the window it points into, and the working directory is moved away
        // before the temporary one is removed.
        ui.reset();
        window.reset();
        QDir::setCurrent(QDir::tempPath());
        dir.reset();
    }

    void objectNamesAndClasses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        // Adds one row per object name, with the row named after the object, so a failure names
        // the widget.
        const auto rows = [](const char *className, const QStringList &names) {
            for (const QString &name : names)
                QTest::newRow(qPrintable(name)) << name << QString::fromLatin1(className);
        };
        // The class name must match exactly, as the meta-object reports it, so a subclass or a
        // look-alike class fails the row.
        rows("QLCDNumber", {"lcdVoltage", "lcdTemperature"});
        rows("QFrame", {"frm", "frmStatus"});
        rows("QTabWidget", {"tabWidget_2", "tabMainTab", "tabNavigation"});
        rows("QWidget", {"tab_6", "tab_7", "tabDriverSetup", "tabStepDirControl", "tabPositionControl",
                         "tabPWMControl", "tabTempLog", "tab_5", "tab", "tabConnectionDiagrams",
                         "tabInternalNavigation", "tabExternalNavigation", "tabSpeedMode"});
        rows("QGroupBox", {"groupBox_7", "groupBox_8", "gbFWUpdate", "groupBox_3", "gbAdvancedDriverSetup",
                           "groupBox_4", "gbStepMode", "gbSpeedProfile", "gbPositionControl", "gbPWMControl"});
        rows("QCheckBox", {"cbInpBootloaderOverride", "cbInpSleep", "cbInpStep", "cbInpDir", "cbInpBin1",
                           "cbInpBin2", "cbInpEndSwitch", "cbAutoApplyChanges", "cbEnableAdvancedDriverSetup",
                           "cbDCMotorMode", "cbEnableBINxUpDown", "cbEnableAutoRun", "cbAutoResetFaultsOnEnableToggle",
                           "cbAutoUpdate", "cbAutoStop", "cbAutoUpdatePos", "cbEnableEndSwitch", "cbNCTypeEndSwitch",
                           "cbEnableBINxButtonsPosCtrl", "cbEnableAutoRunPosCtrl", "cbInvDirection",
                           "cbAutoUpdatePWMs"});
        rows("QRadioButton", {"rbMode", "rbMode_2", "rbMode_3", "rbMode_4", "rbMode_5", "rbMode_6"});
        rows("QPushButton", {"btnSetDefault", "btnRunStop", "btnGetDeviceInfo", "btnRestart", "btnFullUpdate",
                             "btnReadDrvValues", "btnWriteDrvValues", "pbLoadSettings", "pbSaveSettings",
                             "btnResetFaults", "btnSetFrequency", "btnStopStepDir", "btnWriteTraj",
                             "btnClearPosGraph", "btnZeroCurPos", "btnStopTraj", "btnLargDec", "btnSmallDec",
                             "btnSmallInc", "btnLargInc", "btnTestBIN1", "btnTestBIN2", "btnSetPWM", "btnStopPWM",
                             "btnClearTempLog"});
        rows("QProgressBar", {"pbUploadStatus"});
        rows("QPlainTextEdit", {"pteFWLog", "pteRegistersValues", "pteFaults", "ptePWMValues", "pteLog", "pteAbout"});
        rows("QComboBox", {"cbConfigurations", "cbStepMode", "cbPredriverSpeed", "cbDecayMode", "cbAdaptiveBlanking"});
        rows("QDoubleSpinBox", {"dsbFSCurrent", "dsbIdleCurrent", "dsbReducedCurrent", "dsbBlankingTime",
                                "dsbMixedDecayTime", "dsbFixedOffTime"});
        rows("QSpinBox", {"sbTempLimit", "sbI2CAddress", "sbPosLimitUpper", "sbPosLimitLower", "sbVmax", "sbAccel",
                          "sbDecel", "sbCurPos", "sbFinPos", "sbCurSpeed", "sbLargeInc", "sbSmallInc", "sbBIN1Steps",
                          "sbBIN2Steps", "sbReqSpeed", "sbPWM_A", "sbPWM_B", "sbPWMFreq"});
        rows("QLineEdit", {"leDriverName"});
        rows("QSlider", {"hsBlankingTime", "hsMixedDecayTime", "hsFixedOffTime", "hsStepSpeed", "vsFinPos",
                         "hsReqSpeed", "vsPWM_A", "vsPWM_B"});
        rows("QDial", {"dialMaxStepSpeed", "dialStepSpeed", "dialPWMFreq"});
        rows("QLabel", {"lblAiTq_8", "lblAiTq_9", "lblDriverStatus", "lblFaultsStatus", "label_30", "lblTon",
                        "lblTblank", "lblToff", "lblTdecay", "lblMaxStepSpeed", "lblFrequency", "lblPR",
                        "lblTrajCalcTickRate", "lblAutoRunActualSpeed", "lblLogo", "label_12", "lblVisitUs",
                        "lblLogo_2"});
        // QCustomPlot is the plotting widget class the form promotes these two widgets to.
        rows("QCustomPlot", {"PositionPlot", "TempPlot"});
    }
    void objectNamesAndClasses()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        // Searches every QObject below the window, layouts included, so a duplicate name anywhere
        // gives a count other than one.
        const QList<QObject *> found = window->findChildren<QObject *>(name);
        QCOMPARE(found.size(), 1);
        QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    }

    void windowProperties()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        // Size and minimum size are equal, so the form starts at its smallest allowed size.
        QCOMPARE(window->size(), QSize(900, 640));
        QCOMPARE(window->minimumSize(), QSize(900, 640));
        QCOMPARE(window->windowTitle(), QStringLiteral("Zerode60"));
        QCOMPARE(window->windowOpacity(), 1.0);
        // Status display and side tabs in the left column, the main tabs in the stretching right one.
        auto *central = window->centralWidget()->layout();
        QVERIFY(central);
        QCOMPARE(central->count(), 2);
        // indexOf gives -1 for a widget that is not directly in that nested layout, so checking
        // for at least zero proves membership and the comparison proves order.
        QVERIFY(central->itemAt(0)->layout());
        QVERIFY(central->itemAt(0)->layout()->indexOf(widget(QStringLiteral("frm"))) >= 0);
        QVERIFY(central->itemAt(0)->layout()->indexOf(widget(QStringLiteral("tabWidget_2")))
                > central->itemAt(0)->layout()->indexOf(widget(QStringLiteral("frm"))));
        QCOMPARE(central->itemAt(1)->widget(), widget(QStringLiteral("tabMainTab")));
        // The cast checks that the layout is a box layout, so stretch factors can be read; the
        // right-hand item must stretch more than the left column.
        auto *box = qobject_cast<QBoxLayout *>(central);
        QVERIFY(box);
        QVERIFY(box->stretch(1) > box->stretch(0));
    }

    void tabPages_data()
    {
        QTest::addColumn<QString>("tabWidget");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("titles");
        // Pages and titles are listed in tab order and paired by index, so each title must sit on
        // the page named at the same position.
        QTest::newRow("status column") << QStringLiteral("tabWidget_2") << QStringList{"tab_6", "tab_7"}
                                       << QStringList{"Status", "Firmware"};
        QTest::newRow("main tabs") << QStringLiteral("tabMainTab")
                                   << QStringList{"tabDriverSetup", "tabStepDirControl", "tabPositionControl",
                                                  "tabPWMControl", "tabTempLog", "tab_5", "tab",
                                                  "tabConnectionDiagrams"}
                                   << QStringList{"Driver setup", "Step control", "Auto control", "DC motor control",
                                                  "Log charts", "Log", "About", "Connection diagrams"};
        QTest::newRow("navigation") << QStringLiteral("tabNavigation")
                                    << QStringList{"tabInternalNavigation", "tabExternalNavigation", "tabSpeedMode"}
                                    << QStringList{"Navigation", "External", "Speed mode"};
    }
    void tabPages()
    {
        QFETCH(QString, tabWidget);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, titles);
        auto *tabs = widget<QTabWidget>(tabWidget);
        QVERIFY(tabs);
        // Equal counts mean no extra page can hide behind the listed ones.
        QCOMPARE(tabs->count(), pages.size());
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), pages.at(i));
            QCOMPARE(tabs->tabText(i), titles.at(i));
        }
    }

    // The form saves a current page for each tab widget, and a bare form keeps it: the Status
    // page, the page titled Auto control, and the Speed mode page.
    void startPagesChosenByTheForm()
    {
        QCOMPARE(ui->tabWidget_2->currentWidget(), ui->tab_6);
        QCOMPARE(ui->tabMainTab->currentWidget(), ui->tabPositionControl);
        QCOMPARE(ui->tabNavigation->currentWidget(), ui->tabSpeedMode);
    }

    void grouping_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QStringList>("members");
        // Members may sit at any depth under their container, not only as direct children.
        QTest::newRow("status display") << QStringLiteral("frm")
                                        << QStringList{"lcdVoltage", "lblAiTq_8", "lcdTemperature", "lblAiTq_9",
                                                       "lblDriverStatus", "lblFaultsStatus", "frmStatus"};
        QTest::newRow("input statuses") << QStringLiteral("groupBox_7")
                                        << QStringList{"cbInpBootloaderOverride", "cbInpSleep", "cbInpStep",
                                                       "cbInpDir", "cbInpBin1", "cbInpBin2", "cbInpEndSwitch"};
        QTest::newRow("mode") << QStringLiteral("groupBox_8")
                              << QStringList{"rbMode", "rbMode_2", "rbMode_3", "rbMode_4", "rbMode_5", "rbMode_6",
                                             "btnSetDefault"};
        QTest::newRow("status page") << QStringLiteral("tab_6") << QStringList{"groupBox_7", "groupBox_8", "btnRunStop"};
        QTest::newRow("firmware page") << QStringLiteral("tab_7")
                                       << QStringList{"btnGetDeviceInfo", "btnRestart", "gbFWUpdate", "pteFWLog"};
        QTest::newRow("firmware update") << QStringLiteral("gbFWUpdate")
                                         << QStringList{"btnFullUpdate", "pbUploadStatus"};
        QTest::newRow("basic driver setup")
            << QStringLiteral("groupBox_3")
            << QStringList{"btnReadDrvValues", "btnWriteDrvValues", "pbLoadSettings", "pbSaveSettings",
                           "cbAutoApplyChanges", "cbEnableAdvancedDriverSetup", "cbConfigurations", "cbStepMode",
                           "dsbFSCurrent", "dsbIdleCurrent", "dsbReducedCurrent", "sbTempLimit", "leDriverName",
                           "sbI2CAddress", "cbDCMotorMode", "cbEnableBINxUpDown", "cbEnableAutoRun"};
        QTest::newRow("advanced driver setup")
            << QStringLiteral("gbAdvancedDriverSetup")
            << QStringList{"cbPredriverSpeed", "cbDecayMode", "cbAdaptiveBlanking", "dsbBlankingTime",
                           "hsBlankingTime", "dsbMixedDecayTime", "hsMixedDecayTime", "dsbFixedOffTime",
                           "hsFixedOffTime", "label_30", "lblTon", "lblTblank", "lblToff", "lblTdecay"};
        QTest::newRow("faults") << QStringLiteral("groupBox_4")
                                << QStringList{"btnResetFaults", "cbAutoResetFaultsOnEnableToggle", "pteFaults"};
        QTest::newRow("driver setup page") << QStringLiteral("tabDriverSetup")
                                           << QStringList{"groupBox_3", "gbAdvancedDriverSetup", "groupBox_4",
                                                          "pteRegistersValues"};
        QTest::newRow("step control") << QStringLiteral("gbStepMode")
                                      << QStringList{"dialMaxStepSpeed", "lblMaxStepSpeed", "hsStepSpeed",
                                                     "lblFrequency", "lblPR", "btnSetFrequency", "btnStopStepDir",
                                                     "cbAutoUpdate", "cbAutoStop"};
        QTest::newRow("step control page") << QStringLiteral("tabStepDirControl")
                                           << QStringList{"gbStepMode", "dialStepSpeed"};
        QTest::newRow("auto control page")
            << QStringLiteral("tabPositionControl")
            << QStringList{"PositionPlot", "sbPosLimitUpper", "vsFinPos", "sbPosLimitLower", "gbSpeedProfile",
                           "lblTrajCalcTickRate", "cbAutoUpdatePos", "btnWriteTraj", "btnClearPosGraph",
                           "gbPositionControl", "tabNavigation"};
        QTest::newRow("speed profile") << QStringLiteral("gbSpeedProfile") << QStringList{"sbVmax", "sbAccel", "sbDecel"};
        QTest::newRow("position control")
            << QStringLiteral("gbPositionControl")
            << QStringList{"sbCurPos", "sbFinPos", "sbCurSpeed", "btnZeroCurPos", "btnStopTraj", "cbEnableEndSwitch",
                           "cbNCTypeEndSwitch"};
        QTest::newRow("navigation") << QStringLiteral("tabInternalNavigation")
                                    << QStringList{"sbLargeInc", "sbSmallInc", "btnLargDec", "btnSmallDec",
                                                   "btnSmallInc", "btnLargInc"};
        QTest::newRow("external") << QStringLiteral("tabExternalNavigation")
                                  << QStringList{"sbBIN1Steps", "sbBIN2Steps", "btnTestBIN1", "btnTestBIN2",
                                                 "cbEnableBINxButtonsPosCtrl"};
        QTest::newRow("speed mode") << QStringLiteral("tabSpeedMode")
                                    << QStringList{"hsReqSpeed", "sbReqSpeed", "lblAutoRunActualSpeed",
                                                   "cbEnableAutoRunPosCtrl", "cbInvDirection"};
        QTest::newRow("DC motor control") << QStringLiteral("gbPWMControl")
                                          << QStringList{"vsPWM_A", "vsPWM_B", "sbPWM_A", "sbPWM_B", "dialPWMFreq",
                                                         "sbPWMFreq", "btnSetPWM", "btnStopPWM", "cbAutoUpdatePWMs"};
        QTest::newRow("DC motor page") << QStringLiteral("tabPWMControl") << QStringList{"gbPWMControl", "ptePWMValues"};
        QTest::newRow("log charts page") << QStringLiteral("tabTempLog") << QStringList{"btnClearTempLog", "TempPlot"};
        QTest::newRow("log page") << QStringLiteral("tab_5") << QStringList{"pteLog"};
        QTest::newRow("about page") << QStringLiteral("tab")
                                    << QStringList{"lblLogo", "label_12", "lblVisitUs", "pteAbout"};
        QTest::newRow("diagram page") << QStringLiteral("tabConnectionDiagrams") << QStringList{"lblLogo_2"};
    }
    void grouping()
    {
        QFETCH(QString, container);
        QFETCH(QStringList, members);
        QWidget *group = widget(container);
        QVERIFY(group);
        for (const QString &member : members) {
            QWidget *w = widget(member);
            // The member name goes into the failure message, so a missing widget is named rather
            // than reported as a null.
            QVERIFY2(w, qPrintable(member));
            // isAncestorOf walks up the parent chain, so nesting through further group boxes or
            // layouts still counts.
            QVERIFY2(group->isAncestorOf(w), qPrintable(member + QStringLiteral(" is not in ") + container));
        }
    }

    // These widgets sit beside or over a group without belonging to it, so hiding, disabling or
    // unchecking that group leaves them as they are.
    void outsideTheirNeighbourGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notIn");
        // Hiding the red box must not hide the status lines painted over it.
        QTest::newRow("driver status line") << QStringLiteral("lblDriverStatus") << QStringLiteral("frmStatus");
        QTest::newRow("fault line") << QStringLiteral("lblFaultsStatus") << QStringLiteral("frmStatus");
        QTest::newRow("hidden speed dial") << QStringLiteral("dialStepSpeed") << QStringLiteral("gbStepMode");
        QTest::newRow("PWM value pane") << QStringLiteral("ptePWMValues") << QStringLiteral("gbPWMControl");
        QTest::newRow("register dump") << QStringLiteral("pteRegistersValues") << QStringLiteral("groupBox_4");
    }
    void outsideTheirNeighbourGroup()
    {
        QFETCH(QString, name);
        QFETCH(QString, notIn);
        // Both widgets have to exist first; otherwise the ancestry check below would run on a
        // null.
        QVERIFY(widget(name));
        QVERIFY(widget(notIn));
        QVERIFY(!widget(notIn)->isAncestorOf(widget(name)));
    }

    // Integers are read through the minimum, maximum and value properties, which spin boxes,
    // sliders, dials and the progress bar all expose; the progress bar starts at its minimum of
    // 256.
    void ranges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("sbTempLimit") << "sbTempLimit" << 0 << 120 << 85;
        QTest::newRow("sbI2CAddress") << "sbI2CAddress" << 1 << 127 << 74;
        QTest::newRow("hsBlankingTime") << "hsBlankingTime" << 0 << 255 << 128;
        QTest::newRow("hsMixedDecayTime") << "hsMixedDecayTime" << 0 << 255 << 0;
        QTest::newRow("hsFixedOffTime") << "hsFixedOffTime" << 0 << 255 << 0;
        QTest::newRow("pbUploadStatus") << "pbUploadStatus" << 256 << 1023 << 256;
        QTest::newRow("dialMaxStepSpeed") << "dialMaxStepSpeed" << 100 << 250000 << 100;
        QTest::newRow("hsStepSpeed") << "hsStepSpeed" << -100 << 100 << 0;
        QTest::newRow("dialStepSpeed") << "dialStepSpeed" << -100 << 100 << 0;
        // The position limits span ±100000000 and start with upper at 100000 and lower at 0.
        QTest::newRow("sbPosLimitUpper") << "sbPosLimitUpper" << -100000000 << 100000000 << 100000;
        QTest::newRow("vsFinPos") << "vsFinPos" << 0 << 1000000 << 0;
        QTest::newRow("sbPosLimitLower") << "sbPosLimitLower" << -100000000 << 100000000 << 0;
        QTest::newRow("sbVmax") << "sbVmax" << 0 << 60000 << 10000;
        QTest::newRow("sbAccel") << "sbAccel" << 0 << 50000 << 2000;
        QTest::newRow("sbDecel") << "sbDecel" << 0 << 50000 << 2000;
        QTest::newRow("sbCurPos") << "sbCurPos" << -1000000000 << 1000000000 << 0;
        QTest::newRow("sbFinPos") << "sbFinPos" << 0 << 100000000 << 0;
        QTest::newRow("sbCurSpeed") << "sbCurSpeed" << -1000000 << 1000000 << 0;
        QTest::newRow("sbLargeInc") << "sbLargeInc" << 0 << 1000000 << 5000;
        QTest::newRow("sbSmallInc") << "sbSmallInc" << 0 << 500000 << 1000;
        QTest::newRow("sbBIN1Steps") << "sbBIN1Steps" << -100000000 << 100000000 << -1000;
        QTest::newRow("sbBIN2Steps") << "sbBIN2Steps" << -100000000 << 100000000 << 1000;
        QTest::newRow("hsReqSpeed") << "hsReqSpeed" << 0 << 100 << 0;
        QTest::newRow("sbReqSpeed") << "sbReqSpeed" << 0 << 100000000 << 0;
        QTest::newRow("vsPWM_A") << "vsPWM_A" << -100 << 100 << 0;
        QTest::newRow("vsPWM_B") << "vsPWM_B" << -100 << 100 << 0;
        QTest::newRow("sbPWM_A") << "sbPWM_A" << -100 << 100 << 0;
        QTest::newRow("sbPWM_B") << "sbPWM_B" << -100 << 100 << 0;
        QTest::newRow("dialPWMFreq") << "dialPWMFreq" << 10 << 100000 << 20000;
        QTest::newRow("sbPWMFreq") << "sbPWMFreq" << 10 << 100000 << 20000;
    }
    void ranges()
    {
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QWidget *w = widget(name);
        QVERIFY(w);
        // Properties are read by name through the meta-object, so one loop serves every widget
        // class in the table.
        QCOMPARE(w->property("minimum").toInt(), minimum);
        QCOMPARE(w->property("maximum").toInt(), maximum);
        QCOMPARE(w->property("value").toInt(), value);
    }

    // Each row lists minimum, maximum, decimals, single step and start value; the three currents
    // share 0 to 6 with one decimal in steps of 0.1.
    void doubleSpinBoxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("value");
        QTest::newRow("dsbFSCurrent") << "dsbFSCurrent" << 0.0 << 6.0 << 1 << 0.1 << 0.0;
        QTest::newRow("dsbIdleCurrent") << "dsbIdleCurrent" << 0.0 << 6.0 << 1 << 0.1 << 0.0;
        QTest::newRow("dsbReducedCurrent") << "dsbReducedCurrent" << 0.0 << 6.0 << 1 << 0.1 << 0.0;
        QTest::newRow("dsbBlankingTime") << "dsbBlankingTime" << 0.02 << 5.12 << 2 << 0.02 << 2.56;
        QTest::newRow("dsbMixedDecayTime") << "dsbMixedDecayTime" << 0.5 << 128.0 << 1 << 0.5 << 0.5;
        QTest::newRow("dsbFixedOffTime") << "dsbFixedOffTime" << 0.5 << 128.0 << 1 << 0.5 << 0.5;
    }
    void doubleSpinBoxes()
    {
        QFETCH(QString, name);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, decimals);
        QFETCH(double, step);
        QFETCH(double, value);
        auto *box = widget<QDoubleSpinBox>(name);
        QVERIFY(box);
        // QCOMPARE compares doubles fuzzily, so values such as 0.02 and 5.12 match despite binary
        // rounding.
        QCOMPARE(box->minimum(), minimum);
        QCOMPARE(box->maximum(), maximum);
        QCOMPARE(box->decimals(), decimals);
        QCOMPARE(box->singleStep(), step);
        QCOMPARE(box->value(), value);
    }

    // QDoubleSpinBox rounds a set value to its own decimals: 1.26 in a one-decimal box becomes 1.3
    // and 2.04 becomes 2.0, while the two-decimal blanking box keeps 0.06 and rounds 1.234 to
    // 1.23.
    void roundingToTheBoxDecimals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("entered");
        QTest::addColumn<double>("kept");
        QTest::newRow("full-scale current rounds up") << "dsbFSCurrent" << 1.26 << 1.3;
        QTest::newRow("idle current rounds down") << "dsbIdleCurrent" << 2.04 << 2.0;
        QTest::newRow("reduced current") << "dsbReducedCurrent" << 0.77 << 0.8;
        QTest::newRow("mixed decay time") << "dsbMixedDecayTime" << 12.34 << 12.3;
        QTest::newRow("fixed off time") << "dsbFixedOffTime" << 7.77 << 7.8;
        QTest::newRow("blanking time keeps two decimals") << "dsbBlankingTime" << 0.06 << 0.06;
        QTest::newRow("blanking time rounds the third") << "dsbBlankingTime" << 1.234 << 1.23;
    }
    void roundingToTheBoxDecimals()
    {
        // This case changes the value of a shared widget, so it works on a fresh form.
        freshForm();
        QFETCH(QString, name);
        QFETCH(double, entered);
        QFETCH(double, kept);
        auto *box = widget<QDoubleSpinBox>(name);
        QVERIFY(box);
        box->setValue(entered);
        QCOMPARE(box->value(), kept);
    }

    void typedDecimalsAreLimited()
    {
        freshForm();
        // Typing cannot add a second decimal to a one-decimal box.
        ui->dsbFSCurrent->selectAll();
        // The validator refuses the keystroke that would add a second decimal, so "2.37" stops at
        // "2.3" and Return commits 2.3.
        QTest::keyClicks(ui->dsbFSCurrent, QStringLiteral("2.37"));
        QTest::keyClick(ui->dsbFSCurrent, Qt::Key_Return);
        QCOMPARE(ui->dsbFSCurrent->value(), 2.3);
        // The form disables the advanced setup group, and a disabled group's children take no key
        // input, so the group is enabled before typing into the blanking time box.
        ui->gbAdvancedDriverSetup->setEnabled(true);
        ui->dsbBlankingTime->selectAll();
        // This box has two decimals, so all of "0.06" is kept.
        QTest::keyClicks(ui->dsbBlankingTime, QStringLiteral("0.06"));
        QTest::keyClick(ui->dsbBlankingTime, Qt::Key_Return);
        QCOMPARE(ui->dsbBlankingTime->value(), 0.06);
    }

    void i2cAddressShowsHexadecimal()
    {
        // The address is shown in base 16 after a 0x prefix, so the start value 74 reads as 0x4a;
        // lowering the text makes the check independent of hex digit case.
        QCOMPARE(ui->sbI2CAddress->displayIntegerBase(), 16);
        QCOMPARE(ui->sbI2CAddress->prefix(), QStringLiteral("0x"));
        QCOMPARE(ui->sbI2CAddress->text().toLower(), QStringLiteral("0x4a"));
    }

    void i2cAddressRefusesValuesOutsideItsRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        // Typing replaces the selected digits one key at a time. For "80", the 8 gives 0x8, which
        // lies in 1 to 127, and the 0 would make 0x80, which is 128, so it is refused and 8 stays.
        // "ff" likewise stops at 0xf, which is 15.
        QTest::newRow("0x80 is refused at its last digit") << QStringLiteral("80") << 0x8;
        QTest::newRow("0xff is refused at its last digit") << QStringLiteral("ff") << 0xf;
        // A lone 0 is below the minimum of 1, so Return leaves the start value 74 in place.
        QTest::newRow("0x0 is not taken") << QStringLiteral("0") << 74;
        QTest::newRow("0x7f, the highest address") << QStringLiteral("7f") << 127;
        QTest::newRow("0x1, the lowest address") << QStringLiteral("1") << 1;
    }
    void i2cAddressRefusesValuesOutsideItsRange()
    {
        freshForm();
        QFETCH(QString, typed);
        QFETCH(int, value);
        ui->sbI2CAddress->selectAll(); // the digits, not the prefix
        QTest::keyClicks(ui->sbI2CAddress, typed);
        QTest::keyClick(ui->sbI2CAddress, Qt::Key_Return);
        QCOMPARE(ui->sbI2CAddress->value(), value);
    }

    // setValue clamps instead of refusing: 200 becomes the maximum 127 and 0 becomes the minimum
    // 1.
    void i2cAddressClampsSetValues()
    {
        freshForm();
        ui->sbI2CAddress->setValue(200);
        QCOMPARE(ui->sbI2CAddress->value(), 127);
        ui->sbI2CAddress->setValue(0);
        QCOMPARE(ui->sbI2CAddress->value(), 1);
    }

    void checkedAtStart()
    {
        const QStringList expected = {"cbAutoUpdate", "cbAutoUpdatePos", "cbEnableEndSwitch", "cbNCTypeEndSwitch",
                                      "cbAutoUpdatePWMs"};
        QStringList checked;
        // Looks at every checkable button, check boxes and radio buttons alike; both lists are
        // sorted before comparing, so findChildren order does not matter and the checked set must
        // match exactly.
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            if (button->isCheckable() && button->isChecked())
                checked << button->objectName();
        checked.sort();
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        // No radio button is in the expected list, so none of the mode indicators starts checked.
        QCOMPARE(checked, sortedExpected);
        // A checkable group box is not a QAbstractButton, so the DC motor group's checked state is
        // tested here on its own.
        QVERIFY(ui->gbPWMControl->isCheckable());
        QVERIFY(!ui->gbPWMControl->isChecked());
    }

    void disabledAtStart()
    {
        // Widgets the form itself disables (children of a disabled group are not listed).
        QStringList expected = {"cbInpBootloaderOverride", "cbInpSleep", "cbInpStep", "cbInpDir", "cbInpBin1",
                                "cbInpBin2", "cbInpEndSwitch", "rbMode", "rbMode_2", "rbMode_3", "rbMode_4",
                                "rbMode_5", "rbMode_6", "cbAutoApplyChanges", "gbAdvancedDriverSetup", "label_30",
                                "cbAutoResetFaultsOnEnableToggle", "btnTestBIN1", "btnTestBIN2", "dialStepSpeed"};
        // Qt sets WA_ForceDisabled only on a widget disabled explicitly, not on one that is
        // disabled because a parent is; that is what separates the widgets the form disables from
        // their descendants.
        QStringList disabled;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // The tab bars' own scroll buttons are not part of the form.
            if (w->testAttribute(Qt::WA_ForceDisabled) && !qobject_cast<QTabBar *>(w->parentWidget()))
                disabled << w->objectName();
        }
        disabled.sort();
        expected.sort();
        QCOMPARE(disabled, expected);
        // An unchecked checkable group disables what it holds.
        QVERIFY(!ui->btnSetPWM->isEnabled());
        QVERIFY(ui->gbFWUpdate->isEnabled());
    }

    void texts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("expected");
        // Each helper adds a row for one property, text, title or toolTip, and names the row after
        // the widget and the property, so one widget can have both a text row and a tool tip row.
        const auto text = [](const char *name, const QString &value) {
            QTest::newRow(qPrintable(QStringLiteral("%1 text").arg(QLatin1String(name))))
                << QString::fromLatin1(name) << QByteArray("text") << value;
        };
        const auto title = [](const char *name, const QString &value) {
            QTest::newRow(qPrintable(QStringLiteral("%1 title").arg(QLatin1String(name))))
                << QString::fromLatin1(name) << QByteArray("title") << value;
        };
        const auto tip = [](const char *name, const QString &value) {
            QTest::newRow(qPrintable(QStringLiteral("%1 tool tip").arg(QLatin1String(name))))
                << QString::fromLatin1(name) << QByteArray("toolTip") << value;
        };
        // status display
        tip("lcdVoltage", rich(QStringLiteral("Zerode60 driver supply voltage")));
        text("lblAiTq_8", QStringLiteral("Voltage / V"));
        tip("lcdTemperature", rich(QStringLiteral("Zerode60 driver temperature")));
        text("lblAiTq_9", QStringLiteral("Temperature / degC"));
        text("lblDriverStatus", QStringLiteral("Driver status"));
        text("lblFaultsStatus", QStringLiteral("No faults detected"));
        tip("frm", QStringLiteral("Driver status"));
        tip("frmStatus", QStringLiteral("Driver status"));
        // status page
        title("groupBox_7", QStringLiteral("Input statuses"));
        tip("groupBox_7", QStringLiteral("Input pin statuses"));
        text("cbInpBootloaderOverride", QStringLiteral("Booloader override"));
        text("cbInpSleep", QStringLiteral("Enable axis / SLEEP"));
        text("cbInpStep", QStringLiteral("Step IN / AIN1"));
        text("cbInpDir", QStringLiteral("Dir IN / AIN2"));
        text("cbInpBin1", QStringLiteral("BIN1"));
        text("cbInpBin2", QStringLiteral("BIN2"));
        text("cbInpEndSwitch", QStringLiteral("End switch"));
        title("groupBox_8", QStringLiteral("Mode"));
        tip("groupBox_8", QStringLiteral("Driver mode"));
        text("rbMode", QStringLiteral("Default (ext Step/Dir)"));
        text("rbMode_2", QStringLiteral("Step/Dir"));
        text("rbMode_3", QStringLiteral("DC motor (2x)"));
        text("rbMode_4", QStringLiteral("Trajectory"));
        text("rbMode_5", QStringLiteral("BINx Up/Down"));
        text("rbMode_6", QStringLiteral("Speed / Auto run mode"));
        text("btnSetDefault", QStringLiteral("Set"));
        text("btnRunStop", QStringLiteral("Run"));
        tip("btnRunStop", rich(QStringLiteral("Enable/disable driver. Driver can not be disabled in Zerode60 "
                                              "application if enabled externally.")));
        // firmware page
        text("btnGetDeviceInfo", QStringLiteral("Get device info"));
        text("btnRestart", QStringLiteral("Restart"));
        tip("btnRestart", QStringLiteral("Restart driver to manually update firmware"));
        title("gbFWUpdate", QStringLiteral("Firmware update"));
        text("btnFullUpdate", QStringLiteral("Full update"));
        tip("btnFullUpdate", QStringLiteral("Manual firmware update"));
        tip("pbUploadStatus", QStringLiteral("Firmware update progress status"));
        // driver setup
        title("groupBox_3", QStringLiteral("Basic driver setup"));
        text("btnReadDrvValues", QStringLiteral("Read values from driver"));
        // The two paragraphs are written as separate pieces; the first piece keeps its trailing
        // space inside its paragraph.
        tip("btnReadDrvValues", rich({QStringLiteral("Read driver settings. Settings are "),
                                      QStringLiteral("auto loaded when driver conencted to USB")}));
        text("btnWriteDrvValues", QStringLiteral("Write values to driver"));
        tip("btnWriteDrvValues", rich(QStringLiteral("Confirm and upload new settigns to driver.")));
        text("pbLoadSettings", QStringLiteral("Load settings from file"));
        tip("pbLoadSettings", rich(QStringLiteral("Load settings from a specified file. ")));
        text("pbSaveSettings", QStringLiteral("Save settings to file"));
        tip("pbSaveSettings", QStringLiteral("Save settings to specified file. "));
        text("cbAutoApplyChanges", QStringLiteral("Auto apply changes on change"));
        text("cbEnableAdvancedDriverSetup", QStringLiteral("Enable advanced driver setup"));
        // The empty middle paragraph is written out in full here; rich would produce the same text
        // from an empty piece.
        tip("cbEnableAdvancedDriverSetup",
            QStringLiteral("<html><head/><body><p>Enable advanced driver setup controls. </p><p><br/></p><p>Please "
                           "note: changing advanced settings</p><p>may result in permanent Zerode60 driver</p>"
                           "<p>failure.</p></body></html>"));
        tip("cbConfigurations", QStringLiteral("Select configuration settings"));
        tip("cbStepMode", QStringLiteral("Select step mode"));
        tip("dsbFSCurrent", QStringLiteral("Set full-scalle current"));
        tip("dsbIdleCurrent", rich({QStringLiteral("Set idle current (driver current if more than "),
                                    QStringLiteral("10s no activity on STEP or DIR inputs)")}));
        tip("dsbReducedCurrent",
            rich({QStringLiteral("Driver current if temperature"), QStringLiteral("above temperature limit")}));
        tip("sbTempLimit", QStringLiteral("Set temperature limit"));
        tip("leDriverName", QStringLiteral("Set driver name"));
        tip("sbI2CAddress", QStringLiteral("Set driver I2C address"));
        text("cbDCMotorMode", QStringLiteral("DC motor mode"));
        tip("cbDCMotorMode", QStringLiteral("Enable/disable DC motor control mode"));
        text("cbEnableBINxUpDown", QStringLiteral("Enable BINx buttons"));
        tip("cbEnableBINxUpDown", rich(QStringLiteral("Enable/disable standalone mode using BINx buttons")));
        text("cbEnableAutoRun", QStringLiteral("Enable Auto run"));
        tip("cbEnableAutoRun", rich(QStringLiteral("Enable/disable standalone mode using BINx buttons")));
        title("gbAdvancedDriverSetup", QStringLiteral("Advanced driver setup"));
        tip("cbPredriverSpeed", QStringLiteral("Select predriver speed mode"));
        tip("cbDecayMode", QStringLiteral("Select decay mode"));
        tip("cbAdaptiveBlanking", rich({QStringLiteral("Set adaptive blanking mode"),
                                        QStringLiteral("(Recommended OFF mode "),
                                        QStringLiteral("if step mode less than 64 micro steps)")}));
        tip("dsbBlankingTime", QStringLiteral("Set blanking time"));
        tip("hsBlankingTime", QStringLiteral("Set blanking time"));
        tip("dsbMixedDecayTime", QStringLiteral("Set mixed decay time"));
        tip("hsMixedDecayTime", QStringLiteral("Set mixed decay time"));
        tip("dsbFixedOffTime", QStringLiteral("Set fixed off time"));
        tip("hsFixedOffTime", QStringLiteral("Set fixed off time"));
        text("lblTon", QStringLiteral("0us"));
        text("lblTblank", QStringLiteral("0us"));
        text("lblToff", QStringLiteral("0us"));
        text("lblTdecay", QStringLiteral("0us"));
        title("groupBox_4", QStringLiteral("Faults"));
        text("btnResetFaults", QStringLiteral("Reset faults"));
        tip("btnResetFaults", QStringLiteral("Reset all faults"));
        text("cbAutoResetFaultsOnEnableToggle", QStringLiteral("Auto reset on Enable ON toggle"));
        tip("pteFaults", QStringLiteral("Falut status notes"));
        // step control
        title("gbStepMode", QStringLiteral("Step control"));
        tip("dialMaxStepSpeed", QStringLiteral("Maximal speed dial button"));
        text("lblMaxStepSpeed", QStringLiteral("100"));
        tip("lblMaxStepSpeed", QStringLiteral("Maximal speed"));
        tip("hsStepSpeed", QStringLiteral("Speed slider"));
        text("lblFrequency", QStringLiteral("0"));
        tip("lblFrequency", QStringLiteral("Actual speed"));
        text("lblPR", QStringLiteral("."));
        text("btnSetFrequency", QStringLiteral("Set frequency"));
        tip("btnSetFrequency", rich({QStringLiteral("Manually set speed "), QStringLiteral("if auto update disabled")}));
        text("btnStopStepDir", QStringLiteral("Stop"));
        tip("btnStopStepDir",
            rich({QStringLiteral("Set speed to zero and switch driver to default mode "),
                  QStringLiteral("(STEP and DIR inputs ready to tahe signal from external controller)")}));
        text("cbAutoUpdate", QStringLiteral("Auto update"));
        tip("cbAutoUpdate", QStringLiteral("Auto update speed value on change"));
        text("cbAutoStop", QStringLiteral("Auto stop"));
        tip("cbAutoStop",
            rich({QStringLiteral("Set speed to zero on mouse up "), QStringLiteral("while moving speed slider")}));
        // auto control
        tip("vsFinPos", QStringLiteral("Position slider"));
        title("gbSpeedProfile", QStringLiteral("Speed profile"));
        tip("gbSpeedProfile", QStringLiteral("Trajectory speed profile settings"));
        text("lblTrajCalcTickRate", QStringLiteral("0"));
        text("cbAutoUpdatePos", QStringLiteral("Auto update"));
        text("btnWriteTraj", QStringLiteral("Send data"));
        text("btnClearPosGraph", QStringLiteral("Clear chart"));
        tip("btnClearPosGraph", QStringLiteral("Clear position control chart"));
        title("gbPositionControl", QStringLiteral("Position control"));
        text("btnZeroCurPos", QStringLiteral("Set zero"));
        tip("btnZeroCurPos", rich(QStringLiteral("Set current position to zero.")));
        text("btnStopTraj", QStringLiteral("Stop"));
        text("cbEnableEndSwitch", QStringLiteral("Enable end switch/Run-Stop"));
        text("cbNCTypeEndSwitch", QStringLiteral("NC type switch"));
        text("btnLargDec", QStringLiteral("<<"));
        text("btnSmallDec", QStringLiteral("<"));
        text("btnSmallInc", QStringLiteral(">"));
        text("btnLargInc", QStringLiteral(">>"));
        text("btnTestBIN1", QStringLiteral("Test BIN1"));
        text("btnTestBIN2", QStringLiteral("Test BIN2"));
        text("cbEnableBINxButtonsPosCtrl", QStringLiteral("Enable BINx buttons"));
        tip("hsReqSpeed", QStringLiteral("Speed slider"));
        text("lblAutoRunActualSpeed", QStringLiteral("0"));
        text("cbEnableAutoRunPosCtrl", QStringLiteral("Enable Auto run"));
        text("cbInvDirection", QStringLiteral("Invert direction"));
        // DC motor control
        title("gbPWMControl", QStringLiteral("Enable DC motor control"));
        text("btnSetPWM", QStringLiteral("Set PWMs"));
        text("btnStopPWM", QStringLiteral("Stop"));
        text("cbAutoUpdatePWMs", QStringLiteral("Auto update"));
        // log charts
        text("btnClearTempLog", QStringLiteral("Clear Temperature Log Data"));
    }
    void texts()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        QFETCH(QString, expected);
        QWidget *w = widget(name);
        QVERIFY(w);
        // The property name comes from the row, so this single comparison covers button text,
        // group box titles and tool tips alike.
        QCOMPARE(w->property(property.constData()).toString(), expected);
    }

    // Each row pairs a control with the exact text of its caption label.
    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("cbConfigurations") << "cbConfigurations" << "Configuration";
        QTest::newRow("cbStepMode") << "cbStepMode" << "Step mode";
        QTest::newRow("dsbFSCurrent") << "dsbFSCurrent" << "Full-scale current";
        QTest::newRow("dsbIdleCurrent") << "dsbIdleCurrent" << "Idle current";
        QTest::newRow("dsbReducedCurrent") << "dsbReducedCurrent" << "Reduced current";
        QTest::newRow("sbTempLimit") << "sbTempLimit" << "Temperature limit";
        QTest::newRow("leDriverName") << "leDriverName" << "Driver name";
        QTest::newRow("sbI2CAddress") << "sbI2CAddress" << "I2C address";
        QTest::newRow("cbPredriverSpeed") << "cbPredriverSpeed" << "Predriver speed";
        QTest::newRow("cbDecayMode") << "cbDecayMode" << "Decay mode";
        QTest::newRow("cbAdaptiveBlanking") << "cbAdaptiveBlanking" << "Adaptive blanking";
        QTest::newRow("dsbBlankingTime") << "dsbBlankingTime" << "Blanking time";
        QTest::newRow("dsbMixedDecayTime") << "dsbMixedDecayTime" << "Mixed decay time";
        QTest::newRow("dsbFixedOffTime") << "dsbFixedOffTime" << "Fixed off time";
        QTest::newRow("sbPosLimitUpper") << "sbPosLimitUpper" << "Upper limit";
        QTest::newRow("sbPosLimitLower") << "sbPosLimitLower" << "Lower limit";
        QTest::newRow("sbVmax") << "sbVmax" << "Max speed";
        QTest::newRow("sbAccel") << "sbAccel" << "Acceleration";
        QTest::newRow("sbDecel") << "sbDecel" << "Deceleration";
        QTest::newRow("sbCurPos") << "sbCurPos" << "Current position";
        QTest::newRow("sbFinPos") << "sbFinPos" << "Final position";
        QTest::newRow("sbCurSpeed") << "sbCurSpeed" << "Current speed";
        QTest::newRow("sbLargeInc") << "sbLargeInc" << "Large inc";
        QTest::newRow("sbSmallInc") << "sbSmallInc" << "Small inc";
        QTest::newRow("sbBIN1Steps") << "sbBIN1Steps" << "BIN1 steps";
        QTest::newRow("sbBIN2Steps") << "sbBIN2Steps" << "BIN2 steps";
        QTest::newRow("sbReqSpeed") << "sbReqSpeed" << "Requested speed";
    }
    void captions()
    {
        // Each caption is the label whose buddy is the control.
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QWidget *control = widget(name);
        QVERIFY(control);
        QStringList found;
        // Scans every label for one whose buddy is this control; the result must be exactly that
        // one caption, so a second label pointing at the same control fails too.
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->buddy() == control)
                found << label->text();
        QCOMPARE(found, QStringList{caption});
    }

    // These labels are found by text alone, counted across the whole form: "A" appears three
    // times, "us" three times, and the channel captions are written vertically with a newline
    // after each letter.
    void otherLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("ampere units") << "A" << 3;
        QTest::newRow("temperature unit") << QStringLiteral("°C") << 1;
        QTest::newRow("time units") << "us" << 3;
        QTest::newRow("max speed caption") << "Max speed (steps/s)" << 1;
        QTest::newRow("speed caption") << "Speed (steps/s)" << 1;
        QTest::newRow("PWM heading") << "PWM / %" << 1;
        QTest::newRow("frequency heading") << "PWM frequency ( Hz)" << 1;
        QTest::newRow("channel A, one letter per line") << "C\nh\na\nn\nn\ne\nl\n \nA" << 1;
        QTest::newRow("channel B, one letter per line") << "C\nh\na\nn\nn\ne\nl\n \nB" << 1;
    }
    void otherLabels()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        int found = 0;
        for (QLabel *label : window->findChildren<QLabel *>())
            found += label->text() == text ? 1 : 0;
        // The count must be exact, so an extra label with the same text fails as well as a missing
        // one.
        QCOMPARE(found, count);
    }

    void comboItemsOfTheForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        // Only these two combo boxes get items from the form; the expected list also fixes their
        // order.
        QTest::newRow("predriver speed") << "cbPredriverSpeed" << QStringList{"Fast", "Medium", "Slow", "Slowest"};
        QTest::newRow("adaptive blanking") << "cbAdaptiveBlanking" << QStringList{"OFF", "ON"};
        // Filled at start-up and by the configuration list, not by the form.
        QTest::newRow("step mode") << "cbStepMode" << QStringList{};
        QTest::newRow("decay mode") << "cbDecayMode" << QStringList{};
        QTest::newRow("configurations") << "cbConfigurations" << QStringList{};
    }
    void comboItemsOfTheForm()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        auto *combo = widget<QComboBox>(name);
        QVERIFY(combo);
        QStringList actual;
        // Item texts are collected in index order, so an empty combo gives an empty list and
        // matches the rows that expect none.
        for (int i = 0; i < combo->count(); ++i)
            actual << combo->itemText(i);
        QCOMPARE(actual, items);
    }

    void widgetSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");
        // Each row holds a property name and an expected value in a QVariant whose type picks the
        // comparison below; enum properties are stored as int, for example int(Qt::Horizontal).
        const auto row = [](const char *name, const char *property, const QVariant &value) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(property))))
                << QString::fromLatin1(name) << QByteArray(property) << value;
        };
        row("lcdVoltage", "digitCount", 4);
        row("lcdVoltage", "mode", int(QLCDNumber::Dec));
        row("lcdVoltage", "value", 12.3);
        row("lcdTemperature", "digitCount", 4);
        row("lcdTemperature", "value", 12.3);
        // frmStatus fills its background, so the palette checked in faultBoxPalette is painted.
        row("frmStatus", "autoFillBackground", true);
        row("tabMainTab", "documentMode", true);
        row("tabMainTab", "iconSize", QSize(16, 16));
        row("tabNavigation", "documentMode", true);
        row("leDriverName", "maxLength", 32);
        row("hsBlankingTime", "orientation", int(Qt::Horizontal));
        row("hsMixedDecayTime", "orientation", int(Qt::Horizontal));
        row("hsFixedOffTime", "orientation", int(Qt::Horizontal));
        row("label_30", "scaledContents", true);
        // Minimum and maximum size are equal, which pins the label to 220×150.
        row("label_30", "minimumSize", QSize(220, 150));
        row("label_30", "maximumSize", QSize(220, 150));
        row("pteRegistersValues", "readOnly", true);
        row("pteRegistersValues", "minimumHeight", 100);
        row("pteRegistersValues", "maximumHeight", 100);
        row("pteFaults", "readOnly", true);
        row("pteFaults", "frameShape", int(QFrame::NoFrame));
        row("pteFaults", "maximumHeight", 46);
        row("dialMaxStepSpeed", "pageStep", 100);
        row("dialMaxStepSpeed", "notchesVisible", true);
        row("dialMaxStepSpeed", "notchTarget", 100.0);
        row("hsStepSpeed", "orientation", int(Qt::Horizontal));
        row("hsStepSpeed", "tickPosition", int(QSlider::TicksBothSides));
        row("dialStepSpeed", "pageStep", 10);
        row("dialStepSpeed", "notchesVisible", true);
        row("dialStepSpeed", "notchTarget", 20.0);
        row("vsFinPos", "orientation", int(Qt::Vertical));
        // The current position and current speed boxes are read-only, while the final position box
        // takes input.
        row("sbCurPos", "readOnly", true);
        row("sbCurSpeed", "readOnly", true);
        row("sbFinPos", "readOnly", false);
        row("hsReqSpeed", "orientation", int(Qt::Horizontal));
        row("hsReqSpeed", "pageStep", 5);
        row("hsReqSpeed", "tickPosition", int(QSlider::TicksBothSides));
        row("gbPWMControl", "checkable", true);
        row("vsPWM_A", "orientation", int(Qt::Vertical));
        row("vsPWM_B", "orientation", int(Qt::Vertical));
        row("dialPWMFreq", "pageStep", 100);
        row("dialPWMFreq", "notchesVisible", true);
        row("dialPWMFreq", "notchTarget", 100.0);
        row("ptePWMValues", "readOnly", true);
        row("ptePWMValues", "minimumHeight", 100);
        row("ptePWMValues", "maximumHeight", 100);
        row("pteLog", "readOnly", false);
        row("pteFWLog", "readOnly", false);
        row("pteAbout", "readOnly", false);
        row("pteAbout", "minimumHeight", 50);
        row("pteAbout", "maximumHeight", 80);
        row("lblLogo", "scaledContents", true);
        row("lblLogo", "minimumSize", QSize(500, 80));
        row("lblLogo", "maximumSize", QSize(500, 200));
        row("lblVisitUs", "textFormat", int(Qt::RichText));
        row("lblVisitUs", "openExternalLinks", true);
        row("lblLogo_2", "scaledContents", true);
        row("lblLogo_2", "maximumSize", QSize(635, 461));
    }
    void widgetSettings()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        QWidget *w = widget(name);
        QVERIFY(w);
        // The read value has to be valid, so a misspelled property name fails instead of comparing
        // against a default.
        const QVariant actual = w->property(property.constData());
        QVERIFY2(actual.isValid(), property.constData());
        // Switches on the expected value's type and converts the actual value to the same type;
        // enum properties such as orientation come back as their enum type and are converted to
        // int.
        switch (expected.userType()) {
        case QMetaType::Bool:
            QCOMPARE(actual.toBool(), expected.toBool());
            break;
        case QMetaType::Int:
            QCOMPARE(actual.toInt(), expected.toInt());
            break;
        case QMetaType::Double:
            QCOMPARE(actual.toDouble(), expected.toDouble());
            break;
        case QMetaType::QSize:
            QCOMPARE(actual.toSize(), expected.toSize());
            break;
        // Any other expected type fails loudly, so a row cannot silently pass unchecked.
        default:
            QFAIL("no comparison for this type");
        }
    }

    void alignments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("horizontal");
        // lblTon is the only label here aligned right; the others are centred horizontally.
        QTest::newRow("lblTon") << "lblTon" << int(Qt::AlignRight);
        QTest::newRow("lblTblank") << "lblTblank" << int(Qt::AlignHCenter);
        QTest::newRow("lblToff") << "lblToff" << int(Qt::AlignHCenter);
        QTest::newRow("lblTdecay") << "lblTdecay" << int(Qt::AlignHCenter);
        QTest::newRow("lblMaxStepSpeed") << "lblMaxStepSpeed" << int(Qt::AlignHCenter);
        QTest::newRow("lblFrequency") << "lblFrequency" << int(Qt::AlignHCenter);
        QTest::newRow("lblPR") << "lblPR" << int(Qt::AlignHCenter);
        QTest::newRow("label_12") << "label_12" << int(Qt::AlignHCenter);
        QTest::newRow("lblVisitUs") << "lblVisitUs" << int(Qt::AlignHCenter);
    }
    void alignments()
    {
        QFETCH(QString, name);
        QFETCH(int, horizontal);
        auto *label = widget<QLabel>(name);
        QVERIFY(label);
        // Only the horizontal bits are compared, so for example AlignRight | AlignVCenter masks
        // down to AlignRight and vertical alignment never matters.
        const int horizontalFlags = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify;
        QCOMPARE(int(label->alignment()) & horizontalFlags, horizontal);
    }

    void speedProfileTitleAlignedLeft()
    {
        // A bit test, so other alignment flags on the title do not affect the result.
        QVERIFY(ui->gbSpeedProfile->alignment() & Qt::AlignLeft);
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pointSize");
        QTest::newRow("lblDriverStatus") << "lblDriverStatus" << 10;
        QTest::newRow("lblFaultsStatus") << "lblFaultsStatus" << 10;
        QTest::newRow("lblMaxStepSpeed") << "lblMaxStepSpeed" << 12;
        QTest::newRow("lblFrequency") << "lblFrequency" << 12;
    }
    void fonts()
    {
        QFETCH(QString, name);
        QFETCH(int, pointSize);
        QWidget *w = widget(name);
        QVERIFY(w);
        // Each label must be bold and have the given point size; for example, the two status lines
        // are 10 pt.
        QVERIFY(w->font().bold());
        QCOMPARE(w->font().pointSize(), pointSize);
    }

    void runStopButtonIsLarge()
    {
        // A lower bound only, so a taller button still passes.
        QVERIFY(ui->btnRunStop->minimumHeight() >= 90);
    }

    void faultBoxPalette()
    {
        // The red box keeps a red window colour in every colour group; its base colour is white
        // while active or inactive but red when disabled.
        const QPalette p = ui->frmStatus->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(p.color(group, QPalette::Window), QColor(255, 0, 0, 255));
            QCOMPARE(p.color(group, QPalette::Base), QColor(255, 255, 255, 255));
        }
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Window), QColor(255, 0, 0, 255));
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Base), QColor(255, 0, 0, 255));
    }

    void modeIndicatorsAreExclusive()
    {
        freshForm();
        // Checking the second indicator must clear the first, so at most one mode shows at a time.
        ui->rbMode_3->setChecked(true);
        ui->rbMode_6->setChecked(true);
        QVERIFY(!ui->rbMode_3->isChecked());
        QVERIFY(ui->rbMode_6->isChecked());
    }

    void missingPicturesLeaveTheLabelsEmpty()
    {
        // The shared form was set up where there are no pictures.
        for (QLabel *label : {ui->lblLogo, ui->label_30, ui->lblLogo_2})
            QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
        // An icon whose file was not found reports no sizes.
        QVERIFY(window->windowIcon().availableSizes().isEmpty());
    }

    void picturesLoadFromTheWorkingDirectory()
    {
        // A second temporary directory holds the copies, so the shared directory stays empty for
        // the other cases.
        QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        QDir::setCurrent(pictures.path());
        copyPictures();
        // The form is rebuilt while the picture directory is current, then the shared directory is
        // made current again before this function's temporary directory is removed; pictures
        // already loaded stay in memory.
        freshForm();
        QDir::setCurrent(dir->path());
        // pixmap returns the picture as loaded, so these are the files' own sizes; scaledContents
        // only affects how the label paints it.
        QCOMPARE(ui->lblLogo->pixmap(Qt::ReturnByValue).size(), QSize(500, 140));
        QCOMPARE(ui->label_30->pixmap(Qt::ReturnByValue).size(), QSize(220, 150));
        QCOMPARE(ui->lblLogo_2->pixmap(Qt::ReturnByValue).size(), QSize(635, 461));
        QVERIFY(!window->windowIcon().isNull());
        // The icon file has to provide both 16×16 and 32×32 images.
        QVERIFY(window->windowIcon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(window->windowIcon().availableSizes().contains(QSize(32, 32)));
    }
};

// QTEST_MAIN supplies main and creates the application object that the widgets need before any
// slot runs.
QTEST_MAIN(TestMainWindowForm)
#include "test_mainwindow_form.moc"
