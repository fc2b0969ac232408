#pragma once

#include "board_records.h"
#include "carried_firmware.h"
#include "driver_limits.h"
#include "driver_settings.h"
#include "hidapi_backend.h"
#include "link_clock.h"
#include "pwm_settings.h"
#include "report_layout.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

class Logger;
class QTimer;
class UserPrompt;

/// One board of the list the link offers to choose from (ZerodeDRV::Boards).
struct ListedBoard {
    /// Whether the board can be taken.
    enum class Presence {
        Attached,   ///< listed on the bus (or in use)
        Unopenable, ///< listed, but opening it failed; it is retried quietly
        Missing,    ///< the chosen board, not listed now
    };
    QString Serial;     ///< USB serial-number string
    QString Name;       ///< custom name read from this board during the run; empty until then
    bool InUse = false; ///< the board the link holds open
    bool Chosen = false; ///< the board SerialFilter names
    Presence State = Presence::Attached;

    bool operator==(const ListedBoard &other) const
    {
        return Serial == other.Serial && Name == other.Name && InUse == other.InUse && Chosen == other.Chosen
            && State == other.State;
    }
};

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
    /// When not empty, only the board whose USB serial-number string equals
    /// this is announced and opened: how a caller picks one of several boards
    /// (the command-line tool's -d, the window's board chooser through ChooseBoard).
    QString SerialFilter;
    QString ProductName;
    QString SerialNumber;
    bool Connected = false;
    bool DeviceFound = false;
    bool ReplyReceived = false; ///< the latest device-information request was answered; a driver-values write clears it
    int TransferBusy = 0; ///< 111 while a blocking request runs
    int LastHidResult = 0;
    quint32 ReportKey = 0;
    QTimer *EnumTimer = nullptr;
    QTimer *RxTimer = nullptr;
    /// Intervals of the enumeration tick and of the receive tick while a board is open.
    static constexpr int EnumIntervalMs = 200;
    static constexpr int RxIntervalMs = 10;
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

    // ---- board records ------------------------------------------------------
    /// The latest device-information reply; kept across disconnects.
    DeviceInfo Info;
    /// The latest real-time report. A disconnect zeroes the voltage,
    /// temperature and current; the rest keeps its last values.
    RTData RT;

    // ---- step generator -------------------------------------------------------
    qint32 SpeedMagnitude = 0;
    qint32 SpeedDirection = 0;
    qint32 StepPeriod = 0;

    // ---- DC-motor PWM -------------------------------------------------------
    PwmSettingsRecord PwmSettings;

    // ---- connection lifecycle ---------------------------------------------
    /// Wires both timers and starts the 200 ms enumeration timer.
    void StartUSBTimers();
    /// Opens the first matching board; called by the enumeration tick.
    void ConnectDevice();
    /// Closes the board after a failed read or write.
    void DisconnectDevice();
    /// The Zerode60 boards listed now, in list order, whatever SerialFilter
    /// says; the board in use is not among them. Logs nothing, opens nothing.
    HidDeviceList FindBoards();
    /// The Zerode60 boards as of the latest enumeration tick, one per serial
    /// number, ordered by it: every listed board, the board in use among them,
    /// and the chosen board while it is missing. Names are those read from the
    /// boards during this run. boardsChanged announces every change.
    const std::vector<ListedBoard> &Boards() const { return boardList; }
    /// Takes the board with USB serial number @p serial from now on, across
    /// its unplugging and replugging, and no other. A different board in use is
    /// disconnected (nothing is sent to it: a motion it runs goes on), then the
    /// chosen one is connected at once if it is listed. An empty @p serial goes
    /// back to taking the first board listed.
    void ChooseBoard(const QString &serial);
    /// Busy-waits without processing events.
    void DelayMs(int ms);
    /// Microseconds on Clock, or on the real clock when none is installed.
    qint64 ElapsedUs();
    /// Writes one entry to the log, if a logger is set.
    void LogLine(const QString &text);

    // ---- transport ----------------------------------------------------------
    /// Writes OutReport, scrambled with ReportKey in a copy: OutReport keeps the
    /// plain bytes, with byte 63 cleared after the send. Bytes written, or 0
    /// when nothing was sent.
    int SendReport();
    /// One receive step while a board is open: reads at most one report and
    /// dispatches it by its response code. Returns the bytes read (0: nothing
    /// waiting); a failed read closes the board and gives a negative count, as
    /// does a call while no board is open.
    int pollOnce();
    /// How a wait for a reply ended.
    enum class Reply { Answered, Silent, LinkLost };
    /// Reads reports for up to @p ms on Clock until a complete one satisfies
    /// @p isReply; it is then in InReport. Every other report read is dropped.
    /// A failed read closes the board: LinkLost.
    Reply waitForReply(const std::function<bool(const unsigned char *report)> &isReply, int ms);
    /// Replies taken since the link was made, by response code: each complete
    /// report the receive step dispatched, and each device-information reply
    /// (under Report::Resp::DeviceInfo, whatever code it carried).
    int RepliesReceived(unsigned char responseCode) const { return replyCounts[responseCode]; }

    // ---- commands -----------------------------------------------------------
    int EnableDriver();
    int DisableDriver();
    int StopTrajectory();
    int SetHome();
    /// Command 0x86: the board clears its latched faults (the next real-time
    /// report shows what is left). Logs nothing. Returns the bytes sent.
    int ResetFaults();
    /// Command 0x90: runs the step generator at @p speed steps/s (0: default
    /// mode); returns the speed the integer timer period really gives.
    int SetStepSpeed(int speed);
    /// Command 0xB1: sends the trajectory, speed-mode and BINx values of
    /// TrajectorySettings with the BINx and auto-run mode flags.
    int WriteTrajectory();
    /// Works out the PWM period, actual frequency and forward/reverse duties
    /// of PwmSettings from its duties and requested frequency.
    void CalculatePWMTimers();
    /// Command 0xB0: sends the PWM period and the four duties of PwmSettings.
    int WritePWMSettings();
    /// Command 0xB4: the board acts as if the BINx button
    /// TrajectorySettings.TestButtonIndex (1 or 2) was pressed; the index is then reset to 0.
    int TestBINxButton();
    /// The speed the board's step timer really runs for @p requestedSpeed
    /// steps/s in speed mode (its sign kept); 0 for 0 and for speeds beyond
    /// the timer rate, which would leave no whole timer period.
    static qint64 AutoRunActualSpeed(qint64 requestedSpeed);

    // ---- device information -------------------------------------------------
    /// Blocking 0x01 request: identifies the board, sets the scrambling key,
    /// checks the firmware and reads the driver values and name. Returns 0.
    int GetDeviceInfo();

    // ---- firmware maintenance ---------------------------------------------
    /// Info.SerialText of a board restarted for an update: when it comes back in its
    /// boot loader the update starts without a second question.
    QString PendingUpdateSerial;
    /// The flash image boards are brought to (FlashMap::Size bytes): the
    /// build's carried image. Its application header gives the version the
    /// board's is compared with; a test may carry another image.
    const unsigned char *CarriedImage = CarriedFirmware::Image;
    /// Whether CarriedImage may go into the board in use.
    enum class ImageWrite {
        Allowed,        ///< a real image, or a simulated board
        StandInAllowed, ///< the stand-in into a board that may be real, as the environment allows
        StandInRefused, ///< the stand-in into a board that may be real
    };
    /// The one rule for the stand-in image (StandInImage): it never goes into
    /// a board reached through a backend of real boards
    /// (HidBackend::reachesRealBoards), where it would leave the board running
    /// random bytes, unless the environment variable
    /// ZERODE60_ALLOW_STAND_IN_FIRMWARE is 1 (test rigs that present a
    /// simulated board through the platform's HID stack). The firmware check,
    /// the full update and the erase, program and mark commands follow it.
    ImageWrite CarriedImageWrite() const;
    /// Logged instead of a question or an update that StandInRefused forbids;
    /// the command-line tool prints it as its error.
    static constexpr const char *StandInRefusal =
        "This build carries no firmware image for the board: firmware update skipped.";
    /// How a full update ended, for callers that follow it without the log.
    enum class UpdateOutcome { NotRun, Marked, LostDuringErase, LostDuringUpload, VerifyFailed, Refused };
    /// The outcome of the latest FullFirmwareUpdate, or Refused when the
    /// firmware check or the update refused to write the carried image
    /// (NotRun until either happens).
    UpdateOutcome LastUpdateOutcome = UpdateOutcome::NotRun;
    /// 128 × sector + subsector of the upload block being sent (256..1023).
    int FWProgressValue = FlashMap::ApplicationStart / FlashMap::BlockSize;
    /// Command 0x02: the application restarts into the boot loader, the boot
    /// loader into a valid application. Returns the bytes sent.
    int RestartDevice();
    /// Rewrites the application sectors with the carried image: erase, upload,
    /// compare every sector's signature, and only when all six match mark the
    /// application valid (0x05) and restart the board. True when it was marked.
    /// A failed write, an unplug or a silent board ends it with its log line and
    /// leaves the board in its boot loader with the application invalid.
    /// Refused, with StandInRefusal logged and nothing sent, as CarriedImageWrite says.
    bool FullFirmwareUpdate();
    /// Boot-loader commands 0x03, 0x04 (the carried image's 32 bytes at
    /// @p address), 0x05 (command code only) and 0x06; each returns the bytes
    /// sent. The first three send nothing (0) where CarriedImageWrite refuses.
    int EraseSector(int sector);
    int WriteFlashBlock(int address);
    int WriteSignature();
    int ReadSectorSignature(int sector);
    /// The flash signature of sector @p nSector of the image @p Flash (FlashMap::Size bytes).
    static uint CalculateCRC(int nSector, const unsigned char *Flash);
    /// Decodes the 0x01 reply in InReport into Info, starts RT's temperature
    /// average from the reading it carries and sets ReportKey from its serial number.
    void DecodeDeviceInfo();

    // ---- real-time data ---------------------------------------------------
    /// Decodes the 0xA0 report in InReport into RT; the speed mode (driver
    /// mode 6) sets DrvSettings.AutoRunMode, which it never clears.
    void DecodeRTData();

    // ---- driver settings --------------------------------------------------
    /// Recomputes DriverRegisters from DrvSettings.
    void SettingsToRegisters();
    /// Recomputes the register-carried fields of DrvSettings from DriverRegisters.
    void RegistersToSettings();
    /// Encodes the settings and sends them (0x80); refused while TransferBusy.
    /// Also refused, with a log line and a message, while no step mode or no
    /// decay mode is selected (after a settings file without them): the
    /// registers have no meaning then. False when refused.
    bool WriteDriverValues();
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
    /// Writes DrvSettings and TrajectorySettings to the settings file @p path
    /// (INI). False when the file could not be written.
    bool SaveSettingsFile(const QString &path);
    /// Reads the settings file @p path into DrvSettings and TrajectorySettings;
    /// missing or unreadable keys give their defaults. The driver values are
    /// taken as the Driver setup tab holds them (DriverLimits::asShown), the
    /// full-scale and idle current up to @p currentMaximum, so the window and
    /// the command-line tool write the same registers for the same file.
    void LoadSettingsFile(const QString &path, double currentMaximum = DriverLimits::Current.maximum);

signals:
    void newDriverInfoAvailable();
    void newDriverValuesAvailable();
    void newRTDataAvailable();
    /// Before each upload block is sent; FWProgressValue tells which.
    void newFWProgressValueAvailable();
    /// Boards() changed: a board came or went, was opened or closed, was
    /// chosen, or its name became known.
    void boardsChanged();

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
    /// Decides after each device-information read whether the board's firmware
    /// needs updating; where CarriedImageWrite refuses, it logs StandInRefusal
    /// instead of asking.
    void CheckFirmware();
    /// Fills the registers, I2C address and mode flags from a 0x81 reply.
    void Buffer2DriverRegisters();
    /// Fills the board-kept trajectory fields from a 0x87 reply.
    void Buffer2OtherSettings();
    /// Median-of-five style smoothing of RT's voltage and temperature, which
    /// DecodeRTData applies to every report.
    void VM_T_Filter();

private:
    /// A request that waits for the board: sets TransferBusy and stops the
    /// receive tick on entry. On every exit of the outermost request (the
    /// device-information request holds the reads and the update it starts)
    /// the busy mark is cleared and the tick runs again if the board is still open.
    class BlockingRequest
    {
    public:
        explicit BlockingRequest(ZerodeDRV &link);
        ~BlockingRequest();
        BlockingRequest(const BlockingRequest &) = delete;
        BlockingRequest &operator=(const BlockingRequest &) = delete;

    private:
        ZerodeDRV &link;
    };

    /// A Zerode60 board by its USB identity alone.
    bool IsBoard(const HidDeviceInfo &device) const;
    /// A board this link may take: a Zerode60 board that passes SerialFilter.
    bool IsZerodeDevice(const HidDeviceInfo &device) const;
    void EnumerateDevices();
    /// Rebuilds Boards() from DeviceList and the link state; announces a change.
    void RefreshBoards();
    void ShowError(const QString &title, const QString &text);
    void DecodeDriverName();
    void DispatchInReport();

    HidBackend *hid;
    UserPrompt *defaultPrompt;
    std::string openPath; // path of the board in use, hidden from the enumeration
    std::set<std::string> unopenedPaths; // listed boards that could not be opened: retried quietly
    std::map<QString, QString> knownNames; // custom names read during the run, by USB serial number
    std::vector<ListedBoard> boardList;
    QElapsedTimer realClock; // started on construction
    std::minstd_rand scrambleRandom; // never seeded: the same sequence in every run
    std::array<int, 256> replyCounts{};
    int requestDepth = 0; // BlockingRequests in force
};
