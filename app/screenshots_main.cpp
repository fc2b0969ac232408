// Saves a picture of the main window for each page of the main tab widget.
// Usage (from the run directory): zerode60_screenshots OUTPUT_DIR
// Run by scripts/screenshots.sh; the window is shown on whatever display the
// platform provides (Xvfb there) and grabs itself, page by page.
#include "app_globals.h"
#include "mainwindow.h"
#include "zerodedrv.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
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
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: zerode60_screenshots OUTPUT_DIR\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << "\n";
        return 1;
    }

    MainWindow window;
    window.show();
    settle(500);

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
        ok = save(QStringLiteral("%1-%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(fileStem(tabs->tabText(i)))) && ok;
    }
    // The status column's second page, and the driver setup with the advanced controls shown.
    sideTabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    window.ShowHideAdvancedControls(true);
    ok = save(QStringLiteral("09-firmware-and-advanced-controls")) && ok;
    return ok ? 0 : 1;
}
