// Saves a picture of the main window for each page of the main tab widget.
// Usage (from the run directory): zerode60_screenshots OUTPUT_DIR [--simulate[=BOARD]]
// The options are the program's own (a simulated board for the demo). Run by
// scripts/screenshots.sh; the window is shown on whatever display the platform
// provides (Xvfb there) and grabs itself, page by page. Questions of the link
// are answered with Cancel, so nothing waits for a person.
#include "app_globals.h"
#include "demo_mode.h"
#include "mainwindow.h"
#include "sim_board.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScreen>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QDir>
#include <QEventLoop>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

namespace {

/// Lets the event loop run for @p ms milliseconds, so that layouts settle and the window is painted.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString fileStem(const QString &title)
{
    return title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The program's name, so that its per-user data folder is the program's.
    QCoreApplication::setApplicationName(QStringLiteral("zerode60"));
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: zerode60_screenshots OUTPUT_DIR [--simulate[=BOARD]] [--log-in-data-folder]\n";
        return 2;
    }
    const QDir out(arguments.takeAt(1));
    DemoMode demo;
    if (!demo.parse(arguments)) {
        err << demo.errorText() << "\n";
        return 2;
    }
    demo.attach(ZerodeDrv);
    if (!out.exists() && !QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << "\n";
        return 1;
    }

    // A second simulated board on the bench, listed after the demo board.
    if (SimHidBackend *bench = demo.simulatedBackend()) {
        SimBoard::Serial serial = SimBoard::DefaultSerial;
        serial.back() ^= 0x01;
        auto second = std::make_shared<SimBoard>(nullptr, serial, "sim:zerode60-2");
        second->rename("Bench B");
        bench->addDevice(second);
    }

    MainWindow window;
    window.show();
    // Long enough for a simulated board to be found, identified and streaming.
    settle(demo.board() == DemoMode::Board::None ? 500 : 2000);
    auto *chooser = window.findChild<QComboBox *>(QStringLiteral("cbBoard"));
    if (!chooser) {
        err << "board chooser not found\n";
        return 1;
    }
    if (demo.simulatedBackend() && chooser->count() > 1) {
        // Each simulated board picked once, as a user would, so that the chooser knows both names.
        const int first = chooser->currentIndex();
        chooser->setCurrentIndex(first == 0 ? 1 : 0);
        settle(1000);
        chooser->setCurrentIndex(first);
        settle(1000);
    }
    if (ZerodeDrv.Connected && !ZerodeDrv.Info.BootloaderMode) {
        // A move under way, started as a user would, so the position chart and
        // the mode indicators have something to show.
        if (auto *target = window.findChild<QSpinBox *>(QStringLiteral("sbFinPos")))
            target->setValue(20000);
        settle(3000);
    }

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabMainTab"));
    auto *sideTabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget_2"));
    if (!tabs || !sideTabs) {
        err << "main tab widget not found\n";
        return 1;
    }
    const auto save = [&](const QString &name) {
        settle(150);
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (!window.grab().save(path)) {
            err << "cannot write " << path << "\n";
            return false;
        }
        err << path << "\n";
        return true;
    };

    bool ok = true;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // The driver setup with the board's values and the timing calculator.
        const bool driverSetup = tabs->widget(i)->objectName() == QLatin1String("tabDriverSetup");
        window.ShowHideAdvancedControls(driverSetup);
        if (auto *advanced = window.findChild<QCheckBox *>(QStringLiteral("cbEnableAdvancedDriverSetup")))
            advanced->setChecked(driverSetup);
        if (auto *calculator = window.findChild<QPlainTextEdit *>(QStringLiteral("pteRegistersValues"))) {
            calculator->moveCursor(QTextCursor::Start);
            calculator->horizontalScrollBar()->setValue(0);
        }
        ok = save(QStringLiteral("%1-%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(fileStem(tabs->tabText(i)))) && ok;
    }
    // The status column's second page, and the driver setup with the advanced controls shown.
    sideTabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    window.ShowHideAdvancedControls(true);
    ok = save(QStringLiteral("09-firmware-and-advanced-controls")) && ok;

    // The board chooser open: its list is a window of its own, so the screen is taken.
    sideTabs->setCurrentIndex(0);
    window.ShowHideAdvancedControls(false);
    chooser->showPopup();
    settle(300);
    const QRect area = window.frameGeometry();
    const QString chooserPath = out.filePath(QStringLiteral("10-board-chooser.png"));
    if (window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(chooserPath))
        err << chooserPath << "\n";
    else
        ok = false;
    chooser->hidePopup();
    return ok ? 0 : 1;
}
