// The status panel following a simulated board: title and firmware lines,
// faults and the red box, driver status, mode indicators, the enable input
// and Run/Stop, and what an unplug leaves behind.
#include "board_texts.h"
#include "board_window.h"
#include "carried_firmware.h"
#include "sim_firmware.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

// Most slots start from healthyBoard, which keeps the window and board the slot before left while
// they stay connected and streaming. The slots therefore run on shared state.
// titleAndFirmwareLines replaces the window, and a lost connection makes healthyBoard build a
// fresh one.
class TestStatusPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardWindow> f;

    /// A window connected to a fresh board.
    bool freshBoard()
    {
        // The old window is destroyed before the new one is made, so two windows never exist at
        // the same time.
        f.reset();
        f = std::make_unique<BoardWindow>();
        return f->connect();
    }
    /// The window and board of the test before, while still connected (a
    /// connection takes a few hundred milliseconds of the link's waiting);
    /// the board powered, enabled and without faults.
    bool healthyBoard()
    {
        // Reuse needs a window, an open link and a streaming board. !f is tested first, so f is
        // never dereferenced while empty. Any failed condition falls back to a new connection.
        if (!f || !ZerodeDrv.Connected || !f->board->streaming())
            return freshBoard();
        // This undoes what earlier slots may have changed. 24 V is above the motor-power threshold
        // (the faults rows use 5 V for below it), the enable input is set and the faults are
        // reset.
        f->board->setSupplyVoltage(24.0);
        f->board->setInput(SimBoard::Enable, true);
        f->widget<QPushButton>("btnResetFaults")->click();
        // One streamed report lets the window see the restored board before the checks below.
        f->stream();
        // Both sides must agree: the board has no faults, and the driver's real-time copy shows
        // power and zero fault flags.
        return f->board->faults() == 0 && ZerodeDrv.RT.MotorPowerAvailable && ZerodeDrv.RT.FaultFlags == 0;
    }

    QStringList faultLines() const
    {
        const QString text = f->widget<QPlainTextEdit>("pteFaults")->toPlainText();
        // Splitting an empty QString yields one empty entry, so an empty pane is returned as an
        // empty list instead.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    // isHidden reads the widget's own hide flag. That flag stays meaningful while the top-level
    // window is never shown, unlike isVisible.
    bool redBoxShown() const { return !f->widget<QWidget>("frmStatus")->isHidden(); }

private slots:
    void cleanupTestCase() { f.reset(); }

    void titleAndFirmwareLines_data()
    {
        // Each row prepares a flash image of the given version and validity. It names the mode
        // byte and the firmware-group state expected after connecting.
        QTest::addColumn<int>("apHigh");
        QTest::addColumn<int>("apLow");
        QTest::addColumn<bool>("applicationValid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("firmwareUpdateEnabled");
        QTest::addColumn<bool>("upToDate");
        // The board's own flash decides what it runs and what it reports.
        QTest::newRow("application, up to date")
            << CarriedFirmware::version().high << CarriedFirmware::version().low << true << int(SimBoard::ApplicationModeByte)
            << false << true;
        // Here the low version is one below the carried one and there is no valid mark. The board
        // reports BootloaderMode, and the title and Sig line show signature 0.
        QTest::newRow("boot loader, older application not valid")
            << CarriedFirmware::version().high << CarriedFirmware::version().low - 1 << false
            << int(Report::InfoReply::BootloaderMode) << true << false;
    }
    void titleAndFirmwareLines()
    {
        QFETCH(int, apHigh);
        QFETCH(int, apLow);
        QFETCH(bool, applicationValid);
        QFETCH(int, mode);
        QFETCH(bool, firmwareUpdateEnabled);
        QFETCH(bool, upToDate);

        f.reset();
        f = std::make_unique<BoardWindow>();
        // Unplugging around loadFlash makes the board start again from the new flash when it is
        // plugged back in.
        f->board->unplug();
        f->board->loadFlash(SimFirmware::flashImage(apHigh, apLow), applicationValid);
        f->board->plug();
        // The form starts with the group enabled; a board takes that over.
        f->widget<QGroupBox>("gbFWUpdate")->setEnabled(!firmwareUpdateEnabled);
        QVERIFY(f->connect());

        const SimUsbIdentity &id = f->board->identity();
        const int signature = applicationValid ? 1 : 0;
        // Each version byte prints as two uppercase hex digits and the mode as two. A high byte
        // 0x01 and low byte 0x0A therefore show as 0x010A.
        QCOMPARE(f->window->windowTitle(),
                 AppTitle + " - " + id.product + ". Serial: " + id.serialNumber
                     + QString::asprintf("; BL: 0x%02X%02X, AP: 0x%02X%02X, %02X, %d", SimBoard::BootLoaderVersionHigh,
                                         SimBoard::BootLoaderVersionLow, apHigh, apLow, mode, signature));
        QCOMPARE(f->widget<QGroupBox>("gbFWUpdate")->isEnabled(), firmwareUpdateEnabled);
        QVERIFY(f->widget<QLCDNumber>("lcdVoltage")->isEnabled());
        QVERIFY(f->widget<QLCDNumber>("lcdTemperature")->isEnabled());
        // upToDate picks between the two AP lines. The split below compares all four lines in
        // order, so an extra or missing line fails.
        const QStringList expectedLines = {
            QString::asprintf("BLver: 0x%02X%02X", SimBoard::BootLoaderVersionHigh, SimBoard::BootLoaderVersionLow),
            upToDate ? QString::asprintf("AP: 0x%02X%02X, FW OK", apHigh, apLow)
                     : QString::asprintf("AP: 0x%02X%02X - Update needed", apHigh, apLow),
            QString::asprintf("Mode: %02X", mode),
            QString::asprintf("Sig: %d", signature),
        };
        QCOMPARE(f->widget<QPlainTextEdit>("pteFWLog")->toPlainText().split(QLatin1Char('\n')), expectedLines);
    }

    void unplugFallsBackAndKeepsTheValues()
    {
        QVERIFY(healthyBoard());
        // Several reports are streamed because the displays follow filtered values. For the same
        // reason, the checks below ask only for lower bounds, not for 19 and 47.
        f->board->setSupplyVoltage(19.0);
        f->board->setTemperature(47.0);
        f->stream(6);
        auto *voltage = f->widget<QLCDNumber>("lcdVoltage");
        auto *temperature = f->widget<QLCDNumber>("lcdTemperature");
        const double shownVoltage = voltage->value();
        const double shownTemperature = temperature->value();
        QVERIFY(shownVoltage > 10.0);
        QVERIFY(shownTemperature > 30.0);
        // The text is saved so it can be compared unchanged after the unplug.
        const QString firmwareLines = f->widget<QPlainTextEdit>("pteFWLog")->toPlainText();
        // As a board in its boot loader leaves it.
        f->widget<QGroupBox>("gbFWUpdate")->setEnabled(true);

        f->board->unplug();
        ZerodeDrv.USBRXTimerHandler(); // the failed read closes the link
        QVERIFY(!ZerodeDrv.Connected);

        QCOMPARE(f->window->windowTitle(), AppTitle + " - No device connected");
        QVERIFY(!voltage->isEnabled());
        QVERIFY(!temperature->isEnabled());
        // The displays are disabled yet keep the last values, which are compared exactly against
        // what they showed before.
        QCOMPARE(voltage->value(), shownVoltage);
        QCOMPARE(temperature->value(), shownTemperature);
        // The last board's firmware lines stay, and so does the group.
        QCOMPARE(f->widget<QPlainTextEdit>("pteFWLog")->toPlainText(), firmwareLines);
        QVERIFY(f->widget<QGroupBox>("gbFWUpdate")->isEnabled());
    }

    void faults_data()
    {
        QTest::addColumn<int>("earlierFaults");
        QTest::addColumn<int>("faults");
        QTest::addColumn<double>("supplyVolts");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("redBox");
        // The summary prints the fault byte in uppercase hex without padding: over-temperature
        // alone is 0x1, and with channel A over-current it is 0x3. The pane gets one line per set
        // flag, in a fixed order.
        const QString overTemperature = "Device has entered overtemperature shutdown.";
        const QString overCurrentA = "Channel A overcurrent shutdown. Please check wireing or possible short circuit.";
        QTest::newRow("over-temperature and channel A over-current")
            << 0 << (SimBoard::OverTemperature | SimBoard::OverCurrentA) << 24.0 << "Fault no. 0x3 detected"
            << QStringList{overTemperature, overCurrentA} << true;
        QTest::newRow("over-temperature alone") << 0 << int(SimBoard::OverTemperature) << 24.0
                                                << "Fault no. 0x1 detected" << QStringList{overTemperature} << true;
        QTest::newRow("supply voltage too low") << 0 << int(SimBoard::LowSupplyVoltage) << 24.0
                                                << "Fault no. 0x20 detected"
                                                << QStringList{"Power supply voltage too low."} << true;
        QTest::newRow("every fault") << 0 << 0x3F << 24.0 << "Fault no. 0x3F detected"
                                     << QStringList{overTemperature, overCurrentA,
                                                    "Channel B overcurrent shutdown. Please check wireing or possible short circuit.",
                                                    "Channel A predriver fault. Please check driver settings.",
                                                    "Channel B predriver fault. Please check driver settings.",
                                                    "Power supply voltage too low."}
                                     << true;
        // With no flags, the summary reads Driver OK, the pane has one line and the red box is
        // hidden.
        QTest::newRow("no faults") << 0 << 0 << 24.0 << "Driver OK" << QStringList{"No faults detected!"} << false;
        // Without motor power the pane and the box stay as the report before left them.
        QTest::newRow("no motor power after faults")
            << (SimBoard::OverTemperature | SimBoard::OverCurrentA) << 0 << 5.0 << "No motor power available."
            << QStringList{overTemperature, overCurrentA} << true;
        // Under the same 5 V, a clean earlier report leaves the no-fault line and no red box.
        QTest::newRow("no motor power after none")
            << 0 << 0 << 5.0 << "No motor power available." << QStringList{"No faults detected!"} << false;
    }
    void faults()
    {
        QFETCH(int, earlierFaults);
        QFETCH(int, faults);
        QFETCH(double, supplyVolts);
        QFETCH(QString, summary);
        QFETCH(QStringList, lines);
        QFETCH(bool, redBox);
        QVERIFY(healthyBoard());
        // The earlier faults are streamed first, so the pane and box show them before the report
        // under test.
        f->board->injectFault(static_cast<unsigned char>(earlierFaults));
        f->stream();

        f->board->injectFault(static_cast<unsigned char>(faults));
        f->board->setSupplyVoltage(supplyVolts);
        f->stream();

        // Motor power follows the supply alone: the 24 V rows have it and the 5 V rows do not,
        // whatever faults are injected.
        QCOMPARE(ZerodeDrv.RT.MotorPowerAvailable, supplyVolts >= SimBoard::MinMotorVoltage);
        QCOMPARE(f->widget<QLabel>("lblFaultsStatus")->text(), summary);
        QCOMPARE(faultLines(), lines);
        QCOMPARE(redBoxShown(), redBox);
        if (ZerodeDrv.RT.MotorPowerAvailable) {
            // With power, the driver line is the text for the board's driver state.
            QCOMPARE(f->widget<QLabel>("lblDriverStatus")->text(), BoardTexts::driverState(f->board->driverState()));
        } else {
            // The board latches the low-voltage fault when its supply drops.
            QVERIFY(ZerodeDrv.RT.FaultFlags != 0);
            // Without power, the driver line is cleared rather than showing a state.
            QCOMPARE(f->widget<QLabel>("lblDriverStatus")->text(), QString());
        }
    }

    // The indicators carry the mode names the command-line tool prints too.
    void modeIndicatorsNameTheModes()
    {
        // This slot reads f as the slot before left it, without calling healthyBoard, and checks
        // only widget texts and BoardTexts. Indicator i stands for mode i + 1.
        const char *names[] = {"rbMode", "rbMode_2", "rbMode_3", "rbMode_4", "rbMode_5", "rbMode_6"};
        const QStringList texts = {"Default (ext Step/Dir)", "Step/Dir", "DC motor (2x)", "Trajectory",
                                   "BINx Up/Down", "Speed / Auto run mode"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(f->widget<QRadioButton>(names[i])->text(), texts.at(i));
            QCOMPARE(BoardTexts::driverMode(i + 1), texts.at(i));
        }
        // Mode 0 has no name and is printed with its number.
        QCOMPARE(BoardTexts::driverMode(0), QStringLiteral("Unknown mode (0)"));
    }

    void driverStatusLine_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        // States 0 to 5 have texts; each row sends its state in one report.
        QTest::newRow("0") << 0 << "No motor power available";
        QTest::newRow("1") << 1 << "Driver Disabled (Sleep)";
        QTest::newRow("2") << 2 << "Driver Active";
        QTest::newRow("3") << 3 << "Driver IDLE";
        QTest::newRow("4") << 4 << "Driver Overheated";
        QTest::newRow("5") << 5 << "Driver in PWM mode";
        // A state the table has no text for is named, not read past the table.
        QTest::newRow("6") << 6 << "Unknown driver state (6)";
        QTest::newRow("255") << 255 << "Unknown driver state (255)";
    }
    void driverStatusLine()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QVERIFY(healthyBoard());
        // The report carries the given state byte. Checking motor power rules out the no-power
        // path, which would clear the line instead of naming the state.
        f->send(Edit::byte(Report::RtReport::DriverState, static_cast<unsigned char>(state)));
        QVERIFY(ZerodeDrv.RT.MotorPowerAvailable);
        QCOMPARE(f->widget<QLabel>("lblDriverStatus")->text(), text);
    }

    void modeIndicators_data()
    {
        QTest::addColumn<int>("earlierMode");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("checked");
        // Each row's earlier mode differs from the one under test, so the check proves the checked
        // indicator moved.
        QTest::newRow("1") << 4 << 1 << "rbMode";
        QTest::newRow("2") << 1 << 2 << "rbMode_2";
        QTest::newRow("3") << 2 << 3 << "rbMode_3";
        QTest::newRow("4") << 6 << 4 << "rbMode_4";
        QTest::newRow("5") << 3 << 5 << "rbMode_5";
        QTest::newRow("6") << 5 << 6 << "rbMode_6";
        // No mode at all changes nothing.
        QTest::newRow("0 after 3") << 3 << 0 << "rbMode_3";
        QTest::newRow("0 after 6") << 6 << 0 << "rbMode_6";
    }
    void modeIndicators()
    {
        QFETCH(int, earlierMode);
        QFETCH(int, mode);
        QFETCH(QString, checked);
        QVERIFY(healthyBoard());
        f->send(Edit::byte(Report::RtReport::DriverMode, static_cast<unsigned char>(earlierMode)));
        // The two reports arrive in order; a 0 byte in the second must leave the first one's
        // indicator checked.
        f->send(Edit::byte(Report::RtReport::DriverMode, static_cast<unsigned char>(mode)));
        QStringList checkedIndicators;
        const QString names[] = {"rbMode", "rbMode_2", "rbMode_3", "rbMode_4", "rbMode_5", "rbMode_6"};
        for (const QString &name : names)
            if (f->window->findChild<QRadioButton *>(name)->isChecked())
                checkedIndicators << name;
        // Comparing against a one-name list fails when no indicator, or more than one, is checked.
        QCOMPARE(checkedIndicators, QStringList{checked});
    }

    // Each input pin lights its own indicator and no other.
    void inputIndicators_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("indicator");
        namespace RT = Report::RtReport;
        // Each row sends its constant as the whole input byte.
        QTest::newRow("boot-loader override") << int(RT::BootloaderOverride) << "cbInpBootloaderOverride";
        QTest::newRow("enable") << int(RT::Enable) << "cbInpSleep";
        QTest::newRow("step") << int(RT::Step) << "cbInpStep";
        QTest::newRow("dir") << int(RT::Dir) << "cbInpDir";
        QTest::newRow("BIN1") << int(RT::Bin1) << "cbInpBin1";
        QTest::newRow("BIN2") << int(RT::Bin2) << "cbInpBin2";
        QTest::newRow("end switch") << int(RT::EndSwitch) << "cbInpEndSwitch";
    }
    void inputIndicators()
    {
        QFETCH(int, bit);
        QFETCH(QString, indicator);
        QVERIFY(healthyBoard());
        f->send(Edit::byte(Report::RtReport::InputBits, static_cast<unsigned char>(bit)));
        const char *all[] = {"cbInpBootloaderOverride", "cbInpSleep", "cbInpStep", "cbInpDir",
                             "cbInpBin1", "cbInpBin2", "cbInpEndSwitch"};
        for (const char *name : all)
            QCOMPARE(f->widget<QCheckBox>(name)->isChecked(), indicator == QLatin1String(name));
    }

    void readOutsShowTheReport()
    {
        QVERIFY(healthyBoard());
        f->send([](unsigned char *r) {
            // Position is stored big-endian as the 32-bit two's complement of -98765, and the spin
            // box must show it signed again.
            Bytes::putBe32(r + Report::RtReport::Position, static_cast<quint32>(-98765));
            Bytes::putBe32(r + Report::RtReport::Speed, 4321);
            // The tick count is little-endian: bytes 0x34 then 0x12 make 0x1234 = 4660, and the
            // label shows 4660 × 20 = 93200.
            r[Report::RtReport::TickCount] = 0x34;
            r[Report::RtReport::TickCount + 1] = 0x12;
        });
        QCOMPARE(f->widget<QSpinBox>("sbCurPos")->value(), -98765);
        QCOMPARE(f->widget<QSpinBox>("sbCurSpeed")->value(), 4321);
        QCOMPARE(f->widget<QLabel>("lblTrajCalcTickRate")->text(), QStringLiteral("TCT rate: 93200"));
        // One decimal on the displays.
        const double shown = f->widget<QLCDNumber>("lcdTemperature")->value();
        // The display must show the filtered value rounded to one decimal through the same format,
        // e.g. 23.46 as 23.5.
        QCOMPARE(shown, QString::asprintf("%0.1f", ZerodeDrv.RT.TemperatureFiltered).toDouble());
        QCOMPARE(f->widget<QLCDNumber>("lcdVoltage")->value(),
                 QString::asprintf("%0.1f", ZerodeDrv.RT.SupplyVoltageFiltered).toDouble());
    }

    // Each display must show every value from -99.9 to 199.9 whole: no
    // digit and no sign may be lost, so no two values may look alike on it.
    void displaysShowEveryValueWhole()
    {
        QVERIFY(healthyBoard());
        // The window is sized, shown and exposed so that grab renders the displays at a real size;
        // the size check guards against empty grabs.
        f->window->resize(900, 640);
        f->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->window.get()));
        auto *voltage = f->widget<QLCDNumber>("lcdVoltage");
        auto *temperature = f->widget<QLCDNumber>("lcdTemperature");
        QVERIFY(!voltage->size().isEmpty() && !temperature->size().isEmpty());
        const auto rendering = [](QWidget *w) {
            const QImage image = w->grab().toImage();
            // The raw pixels of each grab serve as the hash key for what the display shows.
            return QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
        };
        QHash<QByteArray, double> voltageShows, temperatureShows;
        // Looping over integer tenths gives exactly 3001 values, -99.9 to 199.9, without
        // accumulating floating-point error.
        for (int tenths = -999; tenths <= 1999; ++tenths) {
            const double value = tenths / 10.0;
            // The filtered values are set directly and DisplayRTData is called, skipping the
            // board, so each value is drawn once.
            ZerodeDrv.RT.SupplyVoltageFiltered = value;
            ZerodeDrv.RT.TemperatureFiltered = value;
            f->window->DisplayRTData();
            const QByteArray v = rendering(voltage);
            const QByteArray t = rendering(temperature);
            // A grab already in the hash means two values look alike; the message names both.
            QVERIFY2(!voltageShows.contains(v), qPrintable(QStringLiteral("voltage %1 looks like %2")
                                                               .arg(value).arg(voltageShows.value(v))));
            QVERIFY2(!temperatureShows.contains(t), qPrintable(QStringLiteral("temperature %1 looks like %2")
                                                                   .arg(value).arg(temperatureShows.value(t))));
            voltageShows.insert(v, value);
            temperatureShows.insert(t, value);
        }
        f->window->hide();
    }

    void enableInputDrivesSleepAndRunStop_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("buttonBefore");
        QTest::addColumn<QString>("buttonAfter");
        // The board's state wins over what the button said.
        QTest::newRow("enabled") << true << "Run" << "Stop";
        QTest::newRow("enabled, button already Stop") << true << "Stop" << "Stop";
        QTest::newRow("disabled") << false << "Stop" << "Run";
        QTest::newRow("disabled, button already Run") << false << "Run" << "Run";
    }
    void enableInputDrivesSleepAndRunStop()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, buttonBefore);
        QFETCH(QString, buttonAfter);
        QVERIFY(healthyBoard());
        // The input is first set to the opposite level and streamed, so the change under test is a
        // real change.
        f->board->setInput(SimBoard::Enable, !enabled);
        f->stream();
        auto *sleep = f->widget<QCheckBox>("cbInpSleep");
        auto *runStop = f->widget<QPushButton>("btnRunStop");
        // cbInpSleep mirrors the enable input's level and is checked while the input is set.
        QCOMPARE(sleep->isChecked(), !enabled);

        f->board->setInput(SimBoard::Enable, enabled);
        // The text is forced after the input changes but before the report, so only the report can
        // make it match buttonAfter.
        runStop->setText(buttonBefore);
        f->stream();
        QCOMPARE(f->board->driverEnabled(), enabled);
        QCOMPARE(sleep->isChecked(), enabled);
        QCOMPARE(runStop->text(), buttonAfter);
    }
};

// QTEST_MAIN runs the private slots in declaration order, which the shared window in f depends on.
QTEST_MAIN(TestStatusPanel)
#include "test_status_panel.moc"
