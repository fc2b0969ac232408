// Construction of the main window, its start-up wiring and its destruction.
#include "mainwindow.h"

#include "app_globals.h"
#include "board_texts.h"
#include "compact_tab_style.h"
#include "logger.h"
#include "run_files.h"
#include "ui_mainwindow.h"
#include "user_prompt.h"
#include "zerodedrv.h"

#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <utility>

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
    ApplyDriverLimits();
    ShowPictures();
    CompactTabStyle::apply(ui->tabMainTab->tabBar());
    CompactTabStyle::apply(ui->tabNavigation->tabBar());
    AddBoardChooser();

    setWindowTitle(AppTitle + QStringLiteral(" - No device connected"));

    // The mode indicators carry the board's mode names, as the command-line tool prints them.
    QRadioButton *const modeIndicators[] = {ui->rbMode,   ui->rbMode_2, ui->rbMode_3,
                                            ui->rbMode_4, ui->rbMode_5, ui->rbMode_6};
    for (int i = 0; i < BoardTexts::DriverModeCount; ++i)
        modeIndicators[i]->setText(BoardTexts::driverMode(i + 1));

    // The position read-outs change with every real-time report. Filling
    // their own background, they are repainted alone, without their group
    // box beneath them: a tenth of what a report costs the window.
    ui->sbCurPos->setAutoFillBackground(true);
    ui->sbCurSpeed->setAutoFillBackground(true);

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

    // The trajectory record starts from the position controls' form values.
    ZerodeDrv.TrajectorySettings.FinalPosition = 0;
    TrajDataChanged();

    // The link announces new board data; the window shows it.
    connect(&ZerodeDrv, &ZerodeDRV::newDriverInfoAvailable, this, &MainWindow::UpdateMainWindowDriverInfo,
            Qt::DirectConnection);
    connect(&ZerodeDrv, &ZerodeDRV::newRTDataAvailable, this, &MainWindow::DisplayRTData, Qt::DirectConnection);
    connect(&ZerodeDrv, &ZerodeDRV::newFWProgressValueAvailable, this, &MainWindow::UpdateFWProgressBar,
            Qt::DirectConnection);
    connect(&ZerodeDrv, &ZerodeDRV::newDriverValuesAvailable, this, &MainWindow::DisplayDrvValues,
            Qt::DirectConnection);
    connect(&ZerodeDrv, &ZerodeDRV::boardsChanged, this, &MainWindow::ShowBoards, Qt::DirectConnection);
    ShowBoards();

    ui->frmStatus->hide();
    ui->dialStepSpeed->hide();

    // From here on the board is searched for.
    ZerodeDrv.StartUSBTimers();

    DeveloperMode = false;
    ShowHideAdvancedControls(false);

    PosLogClock.start();
    TempLogClock.start();

    const RunFiles::LogLocation logFile = RunFiles::chooseLogLocation();
    Log = new Logger(this, logFile.fileName, ui->pteLog);
    ZerodeDrv.Log = Log;
    Log->write(QStringLiteral("Application started: ") + AppTitle);
    if (logFile.workingDirectoryRefused)
        Log->write(QStringLiteral("Log file: %1 (the working directory %2 cannot take it)")
                       .arg(logFile.absolutePath, QDir::currentPath()));
    ui->pteAbout->appendPlainText(QStringLiteral("Log file: ") + logFile.absolutePath);

    ui->cbStepMode->clear();
    ui->cbStepMode->addItems(StepModeTexts);
    ui->cbDecayMode->clear();
    ui->cbDecayMode->addItems(DecayModeTexts);

    InitConfigurations();

    ControlValues2DrvSettings();
    ListValues();
    ConnectToValueChanged(true);
    // The Driver setup tab's mode switches, like their twins of the Auto
    // control tab (connected by name), go to ModeSwitchChanged.
    for (QCheckBox *box : {ui->cbEnableBINxUpDown, ui->cbEnableAutoRun})
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) { ModeSwitchChanged(box, checked); });

    ConnectToPWMValueChanged(true);
    ControlValues2PWMSettings();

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

void MainWindow::ShowPictures()
{
    // The form names its pictures relative to the working directory, which
    // holds them only when the program runs from its own folder.
    const std::pair<QLabel *, QString> pictures[] = {
        {ui->lblLogo, QStringLiteral("release/ZerodeLogo.png")},
        {ui->label_30, QStringLiteral("release/DecayModes2.png")},
        {ui->lblLogo_2, QStringLiteral("release/Connection diagram.png")},
    };
    for (const auto &[label, name] : pictures) {
        const QString path = RunFiles::findRequired(name);
        if (!path.isEmpty())
            label->setPixmap(QPixmap(path));
    }
    const QString icon = RunFiles::findRequired(QStringLiteral("Zerode-IFU-Graphics2.ico"));
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));
}

void MainWindow::LoadLogoAndLink()
{
    QPixmap logo;
    // A missing or unreadable file leaves the form's picture; a null pixmap is 0 wide.
    const QString logoFile = RunFiles::find(QStringLiteral("release/Logo.png"));
    if (!logoFile.isEmpty() && logo.load(logoFile))
        ui->lblLogo->setPixmap(logo);
    ui->lblVisitUs->setText(visitUsText(logo.width() == LogoWidthForSecondSite ? SecondWebSite : MakerWebSite));
}

void MainWindow::ReportWiringFailure(const QString &text)
{
    if (ZerodeDrv.Prompt)
        ZerodeDrv.Prompt->information(QStringLiteral("Error connecting slot/signals"), text);
    if (Log) // the trajectory controls are first wired before the logger exists
        Log->write(text);
}
