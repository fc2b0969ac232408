// MainWindow without a board: start-up, the advanced controls and F12, the
// About page link, the first log line, Run/Stop with no board, destruction.
#include "app_globals.h"
#include "logger.h"
#include "mainwindow.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Same stamp pattern as the logger tests; capture 1 is the message.
const QRegularExpression stamped(QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2}\. \d{2}:\d{2}:\d{2} (.*)$)"));

/// Warnings of connect-by-name seen while a window was being built.
QStringList connectByNameWarnings;
// The handler that was active before recordConnectByName, restored once the window is built.
QtMessageHandler previousHandler = nullptr;

// Records only messages that mention connectSlotsByName, then passes every message on to the
// earlier handler, so normal output is kept.
void recordConnectByName(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("connectSlotsByName")))
        connectByNameWarnings << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

/// The advanced controls: hidden unless F12 shows them.
const QStringList advancedWidgets = {"pteRegistersValues", "ptePWMValues", "lblTrajCalcTickRate",
                                     "cbAutoResetFaultsOnEnableToggle", "btnTestBIN1", "btnTestBIN2"};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    SimHidBackend backend; // no board is ever plugged in
    std::unique_ptr<QTemporaryDir> dir;
    // Reset in cleanup before the directory, so anything the window writes there happens while the
    // directory still exists.
    std::unique_ptr<MainWindow> window;

    // Returns null, after a warning naming the widget, when the window has no child of type T with
    // that name.
    template <typename T = QWidget>
    T *widget(const QString &name) const
    {
        T *w = window->findChild<T *>(name);
        if (!w)
            qWarning("no widget %s", qPrintable(name));
        return w;
    }

    // Builds the window in the current working directory, so the log file and the release pictures
    // are taken from the per-case directory.
    void newWindow() { window.reset(new MainWindow); }

    // Writes a solid picture, 12 pixels high and of the given width, to release/Logo.png, the file
    // the visitUs cases vary.
    static void writeLogo(int width)
    {
        QVERIFY(QDir().mkpath(QStringLiteral("release")));
        QImage logo(width, 12, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QVERIFY(logo.save(QStringLiteral("release/Logo.png")));
    }

    void pressKey(int key, bool autoRepeat = false, bool *accepted = nullptr)
    {
        // Sends the event directly rather than through QTest so that its accepted flag can be read
        // after delivery.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(window.get(), &event);
        if (accepted)
            *accepted = event.isAccepted();
    }

private slots:
    // Runs once, before any window exists.
    void initTestCase()
    {
        // The program's link must never reach real USB devices here.
        ZerodeDrv.SetHidBackend(&backend);
    }

    // Every case gets a fresh, empty working directory; most also get a window built there.
    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        QDir::setCurrent(dir->path());
        // Cases with these prefixes build the window themselves, after setting up their
        // conditions, so no window exists when they begin.
        const QByteArray test = QTest::currentTestFunction();
        if (!test.startsWith("connectByName") && !test.startsWith("visitUs") && !test.startsWith("destroying")
            && !test.startsWith("logFile"))
            newWindow();
    }
    void cleanup()
    {
        window.reset();
        // The driver flag and DeveloperMode outlive the window, so they are reset here to keep
        // them from carrying into the next case.
        ZerodeDrv.RT.DriverEnabled = false;
        DeveloperMode = false;
        QDir::setCurrent(QDir::tempPath());
        dir.reset();
    }

    void connectByNameFindsASignalForEverySlot()
    {
        connectByNameWarnings.clear();
        // The handler is swapped in only around construction, so only warnings raised while the
        // window is built are recorded.
        previousHandler = qInstallMessageHandler(recordConnectByName);
        newWindow();
        qInstallMessageHandler(previousHandler);
        QVERIFY2(connectByNameWarnings.isEmpty(), qPrintable(connectByNameWarnings.join(QLatin1Char('\n'))));
        // And the slots are really wired: a click reaches its slot.
        widget<QPushButton>(QStringLiteral("btnRunStop"))->click();
        // With the driver not enabled, one click switches the button to Stop, which proves the
        // slot ran.
        QCOMPARE(widget<QPushButton>(QStringLiteral("btnRunStop"))->text(), QStringLiteral("Stop"));
    }

    void titleSaysNoDevice()
    {
        QCOMPARE(AppTitle, QStringLiteral("Zerode60 0.63"));
        // With no board plugged in, the title is AppTitle followed by the no-device suffix.
        QCOMPARE(window->windowTitle(), QStringLiteral("Zerode60 0.63 - No device connected"));
    }

    void displaysStartDisabled()
    {
        QVERIFY(!widget(QStringLiteral("lcdVoltage"))->isEnabled());
        QVERIFY(!widget(QStringLiteral("lcdTemperature"))->isEnabled());
    }

    void hiddenAtStart()
    {
        // Exactly these named widgets are hidden by start-up (pages behind
        // their tab and the widgets' own internals aside).
        QStringList expected = advancedWidgets + QStringList{"frmStatus", "dialStepSpeed"};
        QStringList hidden;
        // isHidden reports only a widget's own hidden flag, so children of a hidden frame are
        // listed only if they are hidden themselves.
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const QString name = w->objectName();
            // Skips unnamed widgets, qt_ internals, and children of a tab bar or a stack, whose
            // hidden state follows the current tab.
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || qobject_cast<QTabBar *>(w->parentWidget())
                || qobject_cast<QStackedWidget *>(w->parentWidget()))
                continue;
            if (w->isHidden())
                hidden << name;
        }
        // Both lists are sorted, so the order from findChildren does not matter.
        hidden.sort();
        expected.sort();
        QCOMPARE(hidden, expected);
    }

    void statusLinesStayVisibleOverTheHiddenFaultBox()
    {
        QVERIFY(widget(QStringLiteral("frmStatus"))->isHidden());
        // isVisibleTo checks visibility relative to the window, which works before the window is
        // shown.
        QVERIFY(widget(QStringLiteral("lblDriverStatus"))->isVisibleTo(window.get()));
        QVERIFY(widget(QStringLiteral("lblFaultsStatus"))->isVisibleTo(window.get()));
    }

    void advancedControlsStartOff()
    {
        QVERIFY(!DeveloperMode);
        auto *autoApply = widget<QCheckBox>(QStringLiteral("cbAutoApplyChanges"));
        QVERIFY(!autoApply->isEnabled());
        QVERIFY(!autoApply->isChecked());
        // 6.0 is the ceiling outside developer mode; F12 raises two of these to 15.0.
        QCOMPARE(widget<QDoubleSpinBox>(QStringLiteral("dsbFSCurrent"))->maximum(), 6.0);
        QCOMPARE(widget<QDoubleSpinBox>(QStringLiteral("dsbIdleCurrent"))->maximum(), 6.0);
        QCOMPARE(widget<QDoubleSpinBox>(QStringLiteral("dsbReducedCurrent"))->maximum(), 6.0);
    }

    void comboBoxesFilledAtStartUp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("step mode") << "cbStepMode"
                                   << QStringList{"Full-step", "Half step", "1/4 step", "1/8 step", "1/16 step",
                                                  "1/32 step", "1/64 step", "1/128 step", "1/256 step"};
        QTest::newRow("decay mode")
            << "cbDecayMode"
            << QStringList{"0-Force slow decay at all times",
                           "1-Slow decay for increasing current, mixed decay for decreasing current (indexer mode only)",
                           "2-Force fast decay at all times", "3-Use mixed decay at all times",
                           "4-Slow decay for increasing current, auto mixed decay for decreasing current (indexer "
                           "mode only)",
                           "5-Use auto mixed decay at all times"};
    }
    void comboBoxesFilledAtStartUp()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        auto *combo = widget<QComboBox>(name);
        QStringList actual;
        // Collects every item text in order, so both missing entries and extra entries fail the
        // comparison.
        for (int i = 0; i < combo->count(); ++i)
            actual << combo->itemText(i);
        QCOMPARE(actual, items);
    }

    void aboutPaneHoldsTheTitleAndTheLogFile()
    {
        // Exactly two lines: the title, then the absolute path of log.txt in the working
        // directory.
        const QStringList about = widget<QPlainTextEdit>(QStringLiteral("pteAbout"))->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(about, QStringList({AppTitle, QStringLiteral("Log file: ") + QDir(dir->path()).filePath("log.txt")}));
        QCOMPARE(widget<QLabel>(QStringLiteral("lblVisitUs"))->textFormat(), Qt::RichText);
    }

    void logFileElsewhereWhenTheWorkingDirectoryCannotTakeIt()
    {
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        // On platforms that honour XDG_DATA_HOME, this points the application data location into
        // dataHome; the expected path then adds the application name and log.txt.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        QVERIFY(QDir().mkdir(QStringLiteral("log.txt"))); // a folder where the file would go
        newWindow();
        // Unset right after construction, so only the window's start-up sees the variable.
        qunsetenv("XDG_DATA_HOME");
        const QString logFile = dataHome.path() + QLatin1Char('/') + QCoreApplication::applicationName() + "/log.txt";

        // The run starts as usual, and the next entry says where the log is.
        const QStringList pane = widget<QPlainTextEdit>(QStringLiteral("pteLog"))->toPlainText().split(QLatin1Char('\n'));
        // The start line comes first and the location notice second; the notice names both the
        // fallback path and the refused working directory.
        QVERIFY(pane.size() >= 2);
        QCOMPARE(stamped.match(pane.at(0)).captured(1), QStringLiteral("Application started: Zerode60 0.63"));
        QCOMPARE(stamped.match(pane.at(1)).captured(1),
                 QStringLiteral("Log file: %1 (the working directory %2 cannot take it)").arg(logFile, QDir::currentPath()));
        QFile file(logFile);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // The fallback file holds exactly the pane's lines, so the first entry was not lost when
        // the location changed.
        QCOMPARE(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), pane);
        QVERIFY(widget<QPlainTextEdit>(QStringLiteral("pteAbout"))->toPlainText().endsWith(QStringLiteral("Log file: ") + logFile));
    }

    void firstLogLine()
    {
        const QString expected = QStringLiteral("Application started: Zerode60 0.63");
        const QStringList pane = widget<QPlainTextEdit>(QStringLiteral("pteLog"))->toPlainText().split(QLatin1Char('\n'));
        const QRegularExpressionMatch paneMatch = stamped.match(pane.first());
        QVERIFY2(paneMatch.hasMatch(), qPrintable(pane.first()));
        QCOMPARE(paneMatch.captured(1), expected);

        QFile file(QStringLiteral("log.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // readLine keeps the newline, which chopped(1) removes before the comparison with the
        // pane's first line.
        const QString firstFileLine = QString::fromUtf8(file.readLine()).chopped(1);
        QCOMPARE(firstFileLine, pane.first());
    }

    void linkWritesToTheWindowLog()
    {
        // An entry written through the link's LogLine reaches the window's pane after a stamp,
        // hence the leading space in the check.
        ZerodeDrv.LogLine(QStringLiteral("from the link"));
        const QString pane = widget<QPlainTextEdit>(QStringLiteral("pteLog"))->toPlainText();
        QVERIFY(pane.endsWith(QLatin1String(" from the link")));
    }

    void visitUsLink_data()
    {
        QTest::addColumn<int>("logoWidth"); // 0: no file, -1: a file that is no picture
        QTest::addColumn<QString>("site");
        // Only a readable picture exactly 2000 pixels wide selects SecondWebSite; one pixel either
        // side, no file, or an unreadable file leaves MakerWebSite.
        QTest::newRow("logo exactly 2000 wide") << 2000 << MainWindow::SecondWebSite;
        QTest::newRow("logo 1999 wide") << 1999 << MainWindow::MakerWebSite;
        QTest::newRow("logo 2001 wide") << 2001 << MainWindow::MakerWebSite;
        QTest::newRow("no logo file") << 0 << MainWindow::MakerWebSite;
        QTest::newRow("unreadable logo file") << -1 << MainWindow::MakerWebSite;
    }
    void visitUsLink()
    {
        QFETCH(int, logoWidth);
        QFETCH(QString, site);
        QVERIFY(MainWindow::MakerWebSite != MainWindow::SecondWebSite);
        // The form's own picture, so that keeping it can be seen.
        QVERIFY(QDir().mkpath(QStringLiteral("release")));
        // The form's default picture is copied into place so that, without a usable Logo.png, the
        // logo label can be seen keeping its 500 by 140 picture.
        QVERIFY(QFile::copy(QStringLiteral(ZERODE_RESOURCES_DIR "/release/ZerodeLogo.png"),
                            QStringLiteral("release/ZerodeLogo.png")));
        if (logoWidth > 0) {
            writeLogo(logoWidth);
        } else if (logoWidth < 0) {
            QFile broken(QStringLiteral("release/Logo.png"));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("not a picture");
        }
        newWindow();

        const QString text = widget<QLabel>(QStringLiteral("lblVisitUs"))->text();
        QVERIFY2(text.contains(QStringLiteral("<p>Visit us at: <a href=\"https://%1\">").arg(site)), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("underline")));
        QVERIFY(text.contains(QLatin1String("color:#0000ff")));
        // A single paragraph shows the link markup is set once, not appended.
        QCOMPARE(text.count(QLatin1String("<p>")), 1);
        const QSize logo = widget<QLabel>(QStringLiteral("lblLogo"))->pixmap(Qt::ReturnByValue).size();
        // A valid logo of any width replaces the picture at its own size; otherwise the 500 by 140
        // default stays.
        QCOMPARE(logo, logoWidth > 0 ? QSize(logoWidth, 12) : QSize(500, 140));
    }

    void f12ShowsThenHidesTheAdvancedControls()
    {
        auto *autoApply = widget<QCheckBox>(QStringLiteral("cbAutoApplyChanges"));
        auto *fullScale = widget<QDoubleSpinBox>(QStringLiteral("dsbFSCurrent"));
        auto *idle = widget<QDoubleSpinBox>(QStringLiteral("dsbIdleCurrent"));
        auto *reduced = widget<QDoubleSpinBox>(QStringLiteral("dsbReducedCurrent"));

        QTest::keyClick(window.get(), Qt::Key_F12);
        QVERIFY(DeveloperMode);
        for (const QString &name : advancedWidgets)
            QVERIFY2(!widget(name)->isHidden(), qPrintable(name));
        QVERIFY(autoApply->isEnabled());
        QVERIFY(!autoApply->isChecked());
        QCOMPARE(fullScale->maximum(), 15.0);
        QCOMPARE(idle->maximum(), 15.0);
        // The reduced-current ceiling stays at 6.0 even in developer mode.
        QCOMPARE(reduced->maximum(), 6.0);

        // Values above 6.0 are set here so that leaving the mode shows whether they get clamped.
        autoApply->setChecked(true);
        fullScale->setValue(12.5);
        idle->setValue(9.0);
        reduced->setValue(4.0);

        QTest::keyClick(window.get(), Qt::Key_F12);
        QVERIFY(!DeveloperMode);
        for (const QString &name : advancedWidgets)
            QVERIFY2(widget(name)->isHidden(), qPrintable(name));
        QVERIFY(!autoApply->isEnabled());
        QVERIFY(!autoApply->isChecked());
        // Leaving the mode lowers both ceilings back to 6.0, which clamps 12.5 and 9.0 down to
        // 6.0; 4.0 is already in range and is kept.
        QCOMPARE(fullScale->maximum(), 6.0);
        QCOMPARE(idle->maximum(), 6.0);
        QCOMPARE(fullScale->value(), 6.0);
        QCOMPARE(idle->value(), 6.0);
        QCOMPARE(reduced->value(), 4.0);
    }

    void otherKeysAreIgnored_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F11") << int(Qt::Key_F11);
        QTest::newRow("letter") << int(Qt::Key_A);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    void otherKeysAreIgnored()
    {
        QFETCH(int, key);
        // Starts as true, so the check proves that the window left the event unaccepted.
        bool accepted = true;
        pressKey(key, false, &accepted);
        QVERIFY(!accepted);
        QVERIFY(!DeveloperMode);
        QVERIFY(widget(QStringLiteral("pteRegistersValues"))->isHidden());
    }

    void runStopWithoutBoard_data()
    {
        QTest::addColumn<bool>("driverEnabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logLine");
        // Without a board the click follows RT.DriverEnabled: an enabled driver is stopped and an
        // asleep one is run, each case logging its own line.
        QTest::newRow("driver enabled: stop it") << true << "Run" << "Stopping driver (Sleep).";
        QTest::newRow("driver asleep: run it") << false << "Stop" << "Enabling driver (out of Sleep).";
    }
    void runStopWithoutBoard()
    {
        QFETCH(bool, driverEnabled);
        QFETCH(QString, text);
        QFETCH(QString, logLine);
        QVERIFY(!ZerodeDrv.Connected);
        auto *button = widget<QPushButton>(QStringLiteral("btnRunStop"));
        // The placeholder text shows that the click itself set the label.
        button->setText(QStringLiteral("?"));
        ZerodeDrv.RT.DriverEnabled = driverEnabled;
        button->click();
        QCOMPARE(button->text(), text);
        const QStringList pane = widget<QPlainTextEdit>(QStringLiteral("pteLog"))->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(stamped.match(pane.last()).captured(1), logLine);
    }

    void layoutFitsTheMinimumWindow_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("advanced controls hidden") << false;
        QTest::newRow("advanced controls shown") << true;
    }
    void layoutFitsTheMinimumWindow()
    {
        QFETCH(bool, advanced);
        // Sets the advanced controls' state before the window is first shown and laid out.
        window->ShowHideAdvancedControls(advanced);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // 900 by 640 is the size the window opens at, and every page has to fit it.
        QCOMPARE(window->size(), QSize(900, 640));
        QVERIFY(window->centralWidget()->minimumSizeHint().width() <= 900);
        QVERIFY(window->centralWidget()->minimumSizeHint().height() <= 640);
        // Every page title shows without scrolling the tab bar.
        for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                // Lets the layout settle for the newly selected page before the tab bar is
                // measured.
                QApplication::processEvents();
                QVERIFY2(tabs->tabBar()->sizeHint().width() <= tabs->tabBar()->width(), qPrintable(tabs->objectName()));
            }
        }
        // No widget on any page is squeezed below the size it needs.
        auto *mainTabs = widget<QTabWidget>(QStringLiteral("tabMainTab"));
        for (int i = 0; i < mainTabs->count(); ++i) {
            mainTabs->setCurrentIndex(i);
            QApplication::processEvents();
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                // The need is the minimum size hint raised to the minimum size, then capped by the
                // maximum size. For example, a hint of 80x20 with a minimum of 100x0 and no cap
                // needs 100x20.
                const QSize need = w->minimumSizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
                QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                         qPrintable(QStringLiteral("%1 on page %2").arg(w->objectName(), mainTabs->tabText(i))));
            }
        }
    }

    void destroyingTheWindowDetachesTheLogger()
    {
        newWindow();
        // The window's logger is attached to the link while the window exists.
        QVERIFY(ZerodeDrv.Log);
        window.reset();
        // Destroying the window clears the link's Log pointer.
        QCOMPARE(ZerodeDrv.Log, static_cast<Logger *>(nullptr));
        ZerodeDrv.LogLine(QStringLiteral("after the window")); // must not reach a deleted logger
        QFile file(QStringLiteral("log.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The line written after destruction must not reach the file either.
        QVERIFY(!file.readAll().contains("after the window"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
