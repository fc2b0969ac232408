#pragma once

#include "driver_settings.h"
#include "hid_backend.h"
#include "link_clock.h"
#include "report_layout.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <random>
#include <string>

class Logger;
class QTimer;
class UserPrompt;

/// The device link: finds and opens the Zerode60 board, owns the report
/// transport and holds every piece of board state as public members.
/// The program has one instance (see app/); tests make their own with a
/// simulated HID backend. Everything runs on the GUI thread.
class ZerodeDRV : public QObject
{
    Q_OBJECT
public:
    /// @param backend the HID seam; null selects the platform's hidapi backend.
    explicit ZerodeDRV(HidBackend *backend = nullptr);
    ~ZerodeDRV() override;

    /// Replaces the HID seam; only while no board is open (demo mode, tests).
    void SetHidBackend(HidBackend *backend);
    /// The HID seam in use (the platform's is initialised on first use).
    HidBackend &Hid() const { return hid ? *hid : platformHidBackend(); }

    // ---- link state -------------------------------------------------------
    HidHandle *HidDevice = nullptr;
    HidDeviceList DeviceList;
    QString ManufacturerName;
    QString ProductName;
    QString SerialNumber;
    bool Connected = false;
    bool DeviceFound = false;
    bool ReplyReceived = false;
    int TransferBusy = 0; ///< 111 while a blocking request runs
    int LastHidResult = 0;
    quint32 ReportKey = 0;
    QTimer *EnumTimer = nullptr;
    QTimer *RxTimer = nullptr;
    Logger *Log = nullptr;
    /// Message boxes and questions; the window installs its own, the default
    /// records them and answers Cancel.
    UserPrompt *Prompt = nullptr;
    /// Time of the busy waits; null (the default) is real time.
    LinkClock *Clock = nullptr;
    unsigned char OutReport[Report::OutSize] = {};
    unsigned char InReport[Report::InBufferSize] = {};

    // ---- driver settings --------------------------------------------------
    DrvSettingsRecord DrvSettings;
    DriverRegistersRecord DriverRegisters;
    TrajectorySettingsRecord TrajectorySettings;
    // Timing calculator tables, indexed by DTIME, TDRIVE and IDRIVE.
    double DeadTimeNs[4] = {};
    double GateChargeNc = 0.0;
    double DriveTimeNs[4] = {};
    double DriveCurrentMa[4] = {};

    // ---- device information -------------------------------------------------
    int BLVersionHigh = 0;
    int BLVersionLow = 0;
    int APVersionHigh = 0;
    int APVersionLow = 0;
    int Mode = 0;
    bool BootloaderMode = false;
    bool SignatureValid = false;
    bool FirmwareUpToDate = false;
    QString SerialText;

    // ---- real-time data ---------------------------------------------------
    double SupplyVoltage = 0.0;
    double Temperature = 0.0;
    double MotorCurrent = 0.0;
    double SupplyVoltageFiltered = 0.0;
    double TemperatureFiltered = 0.0;
    bool MotorPowerAvailable = false;
    bool DriverEnabled = false;
    bool InBootloaderOverride = false;
    bool InStep = false;
    bool InDir = false;
    bool InBin1 = false;
    bool InBin2 = false;
    bool InEndSwitch = false;
    int FaultFlags = 0;
    int DriverMode = 0;
    int DriverState = 0;
    int TrajCalcTickRate = 0;
    // The current position and speed are kept in TrajectorySettings.
    double VoltageHistory[5] = {}; ///< newest first
    double TemperatureHistory[5] = {};

    // ---- step generator -------------------------------------------------------
    qint32 SpeedMagnitude = 0;
    qint32 SpeedDirection = 0;
    qint32 StepPeriod = 0;

    // ---- connection lifecycle ---------------------------------------------
    /// Wires both timers and starts the 200 ms enumeration timer.
    void StartUSBTimers();
    /// Opens the first matching board; called by the enumeration tick.
    void ConnectDevice();
    /// Closes the board after a failed read or write.
    void DisconnectDevice();
    /// Busy-waits without processing events.
    void DelayMs(int ms);
    /// Milliseconds on Clock, or on the real clock when none is installed.
    qint64 ElapsedMs();
    /// Writes one entry to the log, if a logger is set.
    void LogLine(const QString &text);

    // ---- transport ----------------------------------------------------------
    /// Scrambles and writes OutReport; bytes written, or 0 when nothing was sent.
    int SendReport();

    // ---- commands -----------------------------------------------------------
    int EnableDriver();
    int DisableDriver();
    int StopTrajectory();
    int SetHome();
    /// Command 0x90: runs the step generator at @p speed steps/s (0: default
    /// mode); returns the speed the integer timer period really gives.
    int SetStepSpeed(int speed);
    /// Command 0xB1: sends the trajectory, speed-mode and BINx values of
    /// TrajectorySettings with the BINx and auto-run mode flags.
    int WriteTrajectory();

    // ---- device information -------------------------------------------------
    /// Blocking 0x01 request: identifies the board, sets the scrambling key,
    /// checks the firmware and reads the driver values and name. Returns 0.
    int GetDeviceInfo();

    /// Decodes the 0x01 reply in InReport into the device information and
    /// sets ReportKey from its serial number.
    void DecodeDeviceInfo();

    // ---- real-time data ---------------------------------------------------
    /// Decodes the 0xA0 report in InReport into the real-time members.
    void DecodeRTData();

    // ---- driver settings --------------------------------------------------
    /// Recomputes DriverRegisters from DrvSettings.
    void SettingsToRegisters();
    /// Recomputes the register-carried fields of DrvSettings from DriverRegisters.
    void RegistersToSettings();
    /// Encodes the settings and sends them (0x80); refused while TransferBusy.
    void WriteDriverValues();
    /// Command 0x82: the board stores its values permanently. Returns the bytes sent.
    int SaveDriverValues();
    /// Command 0xC0: sets the board's custom name (at most 61 UTF-8 bytes
    /// sent, never ending in a partial character) and DriverName. Returns the bytes sent.
    int SetDriverName(const QString &name);
    /// Requests driver values (0x81 twice) and other settings (0x88 twice).
    void ReadDriverValues();
    /// Requests the driver name (0xC1 twice).
    void ReadDriverName();
    /// The 13-field settings text.
    QString SettingsToText() const;
    /// The register dump.
    QString RegistersToText() const;
    /// Applies a configuration string (an entry name, ";", the settings text)
    /// to DrvSettings. A string with fewer than 14 columns changes nothing and
    /// gives false.
    bool ApplyConfigurationString(const QString &text);

signals:
    void newDriverInfoAvailable();
    void newDriverValuesAvailable();
    void newRTDataAvailable();
    void newFWProgressValueAvailable();

public slots:
    /// One enumeration tick (every 200 ms).
    void USBEnumTimerHandler();
    /// One receive tick (every 10 ms while open): reads and dispatches one report.
    void USBRXTimerHandler();
    /// Command 0xA0: the board starts its real-time stream.
    void EnableRTStream();
    /// Scrambles a 65-byte output buffer in place with key @p nKey.
    void EncodeData(unsigned char *data, uint nKey);
    /// Reads and discards every waiting input report.
    void ClearHIDReadBuffer();
    /// Decides after each device-information read whether the board's firmware needs updating.
    void CheckFirmware();
    /// Fills the registers, I2C address and mode flags from a 0x81 reply.
    void Buffer2DriverRegisters();
    /// Fills the board-kept trajectory fields from a 0x87 reply.
    void Buffer2OtherSettings();
    /// Median-of-five style smoothing of voltage and temperature.
    void VM_T_Filter();

private:
    bool IsZerodeDevice(const HidDeviceInfo &device) const;
    void EnumerateDevices();
    void ShowError(const QString &title, const QString &text);
    void DecodeDriverName();
    void DispatchInReport();

    HidBackend *hid;
    UserPrompt *defaultPrompt;
    std::string openPath; // path of the board in use, hidden from the enumeration
    std::string unopenedPath; // a listed board that could not be opened: retried quietly
    QElapsedTimer realClock; // started on construction
    std::minstd_rand scrambleRandom; // never seeded: the same sequence in every run
};
