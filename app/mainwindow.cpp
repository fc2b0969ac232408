// Construction of the main window, its start-up wiring and its destruction.
#include "mainwindow.h"

#include "app_globals.h"
#include "compact_tab_style.h"
#include "logger.h"
#include "ui_mainwindow.h"
#include "zerodedrv.h"

#include <QPixmap>
#include <QStringList>

const QString MainWindow::MakerWebSite = QStringLiteral("www.dovido.com");
const QString MainWindow::SecondWebSite = QStringLiteral("www.zerode.com");

namespace {

/// Items of cbStepMode; the item index is the StepMode setting.
const QStringList StepModeTexts = {
    QStringLiteral("Full-step"), QStringLiteral("Half step"),  QStringLiteral("1/4 step"),
    QStringLiteral("1/8 step"),  QStringLiteral("1/16 step"),  QStringLiteral("1/32 step"),
    QStringLiteral("1/64 step"), QStringLiteral("1/128 step"), QStringLiteral("1/256 step"),
};

/// Items of cbDecayMode; the item index is the DecayMode setting.
const QStringList DecayModeTexts = {
    QStringLiteral("0-Force slow decay at all times"),
    QStringLiteral("1-Slow decay for increasing current, mixed decay for decreasing current (indexer mode only)"),
    QStringLiteral("2-Force fast decay at all times"),
    QStringLiteral("3-Use mixed decay at all times"),
    QStringLiteral("4-Slow decay for increasing current, auto mixed decay for decreasing current (indexer mode only)"),
    QStringLiteral("5-Use auto mixed decay at all times"),
};

QString visitUsText(const QString &site)
{
    return QStringLiteral("<html><head/><body><p>Visit us at: <a href=\"https://%1\">"
                          "<span style=\" text-decoration: underline; color:#0000ff;\">%1</span></a></p></body></html>")
        .arg(site);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    // The form: every widget, its texts, the start pages and connect-by-name.
    ui->setupUi(this);
    CompactTabStyle::apply(ui->tabMainTab->tabBar());
    CompactTabStyle::apply(ui->tabNavigation->tabBar());

    setWindowTitle(AppTitle + QStringLiteral(" - No device connected"));

    // The displays come alive with the first real-time data. Their four
    // digit places must hold "105.3" and "-12.0" whole: the decimal point is
    // drawn between digits instead of taking a place of its own.
    ui->lcdVoltage->setEnabled(false);
    ui->lcdTemperature->setEnabled(false);
    ui->lcdVoltage->setSmallDecimalPoint(true);
    ui->lcdTemperature->setSmallDecimalPoint(true);

    ui->pteAbout->appendPlainText(AppTitle);
    ui->lblVisitUs->setTextFormat(Qt::RichText);
    LoadLogoAndLink();

    // The link announces new board data; the window shows it.
    connect(&ZerodeDrv, &ZerodeDRV::newDriverInfoAvailable, this, &MainWindow::UpdateMainWindowDriverInfo,
            Qt::DirectConnection);
    connect(&ZerodeDrv, &ZerodeDRV::newRTDataAvailable, this, &MainWindow::DisplayRTData, Qt::DirectConnection);

    ui->frmStatus->hide();
    ui->dialStepSpeed->hide();

    // From here on the board is searched for.
    ZerodeDrv.StartUSBTimers();

    DeveloperMode = false;
    ShowHideAdvancedControls(false);

    PosLogClock.start();
    TempLogClock.start();

    Log = new Logger(this, QStringLiteral("log.txt"), ui->pteLog);
    ZerodeDrv.Log = Log;
    Log->write(QStringLiteral("Application started: ") + AppTitle);

    ui->cbStepMode->clear();
    ui->cbStepMode->addItems(StepModeTexts);
    ui->cbDecayMode->clear();
    ui->cbDecayMode->addItems(DecayModeTexts);

    // Last: the charts, and the pages the window opens on.
    InitCharts();
}

MainWindow::~MainWindow()
{
    // The link outlives the window: it must not write to the logger that the
    // base class is about to delete with the other child objects.
    if (ZerodeDrv.Log == Log)
        ZerodeDrv.Log = nullptr;
    delete ui;
}

void MainWindow::LoadLogoAndLink()
{
    QPixmap logo;
    // A missing or unreadable file leaves the form's picture; a null pixmap is 0 wide.
    if (logo.load(QStringLiteral("release/Logo.png")))
        ui->lblLogo->setPixmap(logo);
    ui->lblVisitUs->setText(visitUsText(logo.width() == LogoWidthForSecondSite ? SecondWebSite : MakerWebSite));
}
