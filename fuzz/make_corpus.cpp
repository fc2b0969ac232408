// Writes the seed corpora of the fuzz targets: the reports, commands and
// configuration strings a real session between the link and the simulated
// board exchanges. Usage: fuzz_make_corpus <corpus folder> (scripts/fuzz.sh
// --seeds runs it into fuzz/corpus).

#include "fuzz_support.h"

#include "configuration_list.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

/// The simulated backend, keeping every complete input report the link reads.
class RecordingBackend : public HidBackend
{
public:
    SimHidBackend bus;
    QList<QByteArray> inputs;

    HidDeviceList enumerate(std::uint16_t v, std::uint16_t p) override { return bus.enumerate(v, p); }
    HidHandle *openPath(const std::string &path) override { return bus.openPath(path); }
    int setNonblocking(HidHandle *d, int n) override { return bus.setNonblocking(d, n); }
    int read(HidHandle *d, unsigned char *data, std::size_t length) override
    {
        const int n = bus.read(d, data, length);
        if (n == Report::InSize)
            inputs.append(QByteArray(reinterpret_cast<const char *>(data), n));
        return n;
    }
    int write(HidHandle *d, const unsigned char *data, std::size_t length) override
    {
        return bus.write(d, data, length);
    }
    void close(HidHandle *d) override { bus.close(d); }
    bool reachesRealBoards() const override { return bus.reachesRealBoards(); }
};

/// A link on a simulated board, both on one manual clock.
struct Session {
    std::shared_ptr<ManualSimClock> clock = std::make_shared<ManualSimClock>();
    ManualLinkClock linkClock{clock};
    RecordingBackend backend;
    std::shared_ptr<SimBoard> board = std::make_shared<SimBoard>(clock);
    ZerodeDRV link{&backend};

    explicit Session(bool bootLoader)
    {
        link.Clock = &linkClock;
        if (bootLoader)
            board->loadFlash(board->flash(), false);
        board->unplug();
        board->plug();
        backend.bus.addDevice(board);
    }
    ~Session()
    {
        if (link.Connected)
            link.DisconnectDevice(); // the link leaves its board open when it goes
    }

    /// Receive ticks for @p ms of board time.
    void run(int ms)
    {
        for (int i = 0; i < ms && link.Connected; ++i) {
            clock->advanceMs(1);
            board->sync();
            while (link.Connected && board->queuedInputReports() > 0)
                link.USBRXTimerHandler();
        }
    }
};

QString folder;
int written = 0;
/// The signature-polling state of fuzz_dispatch, and how many states it has.
constexpr char UpdateState = 3;
constexpr char DispatchStates = 4;
/// A real-time report of the application session, for mixing into other seeds.
QByteArray realTimeReport;

void save(const QString &target, const QByteArray &bytes)
{
    const QString dir = folder + QLatin1Char('/') + target;
    QDir().mkpath(dir);
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QFile file(dir + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        ++written;
    else
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

QByteArray withHeader(char header, const QList<QByteArray> &parts)
{
    QByteArray bytes(1, header);
    for (const QByteArray &p : parts)
        bytes += p;
    return bytes;
}

QList<QByteArray> withCode(const QList<QByteArray> &reports, unsigned char code)
{
    QList<QByteArray> list;
    for (const QByteArray &r : reports)
        if (static_cast<unsigned char>(r.at(Report::In::ResponseCode)) == code)
            list.append(r);
    return list;
}

/// Output reports as records of the board target: control byte (no further
/// scrambling, replies read, 5 ms) and the 65 bytes as written.
QByteArray boardRecords(char header, const QList<QByteArray> &outputs, unsigned char control = 5)
{
    QByteArray bytes(1, header);
    for (const QByteArray &o : outputs)
        bytes += char(control) + o.left(Report::OutSize);
    return bytes;
}

QByteArray plainCommand(unsigned char code, int sector = 0, int subsector = 0)
{
    QByteArray out(Report::OutSize, '\0');
    out[Report::Out::Command] = char(code);
    out[Report::FlashCmd::Sector] = char(sector);
    out[Report::FlashCmd::Subsector] = char(subsector);
    return out;
}

void applicationSession()
{
    Session s(false);
    s.link.USBEnumTimerHandler();
    const QList<QByteArray> connectInputs = s.backend.inputs;
    s.run(100);
    s.link.EnableDriver();
    s.link.SetStepSpeed(1000);
    s.run(50);
    s.link.TrajectorySettings.FinalPosition = 5000;
    s.link.TrajectorySettings.MaxSpeed = 4000;
    s.link.TrajectorySettings.MaxAccel = 20000;
    s.link.TrajectorySettings.MaxDecel = 20000;
    s.link.WriteTrajectory();
    s.run(100);
    s.link.DrvSettings.TemperatureLimit = 70;
    s.link.WriteDriverValues();
    s.link.SaveDriverValues();
    s.link.SetDriverName(QStringLiteral("Bench axis 1"));
    s.link.ReadDriverValues();
    s.link.ReadDriverName();
    s.run(50);
    s.link.StopTrajectory();
    s.link.SetHome();
    s.link.DisableDriver();
    s.run(50);
    const QList<QByteArray> inputs = s.backend.inputs;

    const QList<QByteArray> info = withCode(connectInputs, Report::Resp::DeviceInfo);
    const QList<QByteArray> values = withCode(inputs, Report::Resp::DriverValues);
    const QList<QByteArray> other = withCode(inputs, Report::Resp::OtherSettings);
    const QList<QByteArray> names = withCode(inputs, Report::Resp::DriverName);
    const QList<QByteArray> realTime = withCode(inputs, Report::Resp::RTData);
    if (!realTime.isEmpty())
        realTimeReport = realTime.first();

    // Receive dispatch: the session's reports after the connect, in the
    // streaming state; the connect's own reports while identifying.
    save(QStringLiteral("fuzz_dispatch"), withHeader(0, inputs.mid(connectInputs.size(), 24)));
    save(QStringLiteral("fuzz_dispatch"), withHeader(0, values + other + names));
    save(QStringLiteral("fuzz_dispatch"), withHeader(2, connectInputs));

    // Decoders, one record per report.
    if (!info.isEmpty())
        save(QStringLiteral("fuzz_decode"), QByteArray(1, 0) + info.first());
    QByteArray rt;
    for (const QByteArray &r : realTime.mid(0, 6))
        rt += char(1) + r;
    save(QStringLiteral("fuzz_decode"), rt);
    if (!values.isEmpty())
        save(QStringLiteral("fuzz_decode"), QByteArray(1, 2) + values.last());
    if (!other.isEmpty())
        save(QStringLiteral("fuzz_decode"), QByteArray(1, 3) + other.last());

    // Configuration strings the program makes of the board's values.
    save(QStringLiteral("fuzz_config_string"), (QStringLiteral("Driver values;") + s.link.SettingsToText()).toUtf8());
    s.link.DrvSettings.FullScaleCurrent = 6.0;
    s.link.DrvSettings.PWMMode = true;
    save(QStringLiteral("fuzz_config_string"), (QStringLiteral("Custom settings;") + s.link.SettingsToText()).toUtf8());

    // The board's decoder: the commands of the session as written (scrambled).
    const QList<QByteArray> &outputs = s.board->receivedReports();
    const int half = outputs.size() / 2;
    save(QStringLiteral("fuzz_sim_board"), boardRecords(0, outputs.mid(0, half)));
    save(QStringLiteral("fuzz_sim_board"), boardRecords(0, outputs.mid(half)));
}

void bootLoaderSession()
{
    Session s(true);
    s.link.USBEnumTimerHandler();
    s.run(50);
    const QList<QByteArray> inputs = s.backend.inputs;
    save(QStringLiteral("fuzz_dispatch"), withHeader(1, inputs));
    if (!inputs.isEmpty())
        save(QStringLiteral("fuzz_decode"), QByteArray(1, 0) + inputs.first());

    // The boot loader's commands, plain and with the scrambling bit of the
    // board target set: identify, read a signature, erase, program, mark, restart.
    QList<QByteArray> flash = s.board->receivedReports();
    flash << plainCommand(Report::Cmd::ReadSectorSignature, 2) << plainCommand(Report::Cmd::EraseSector, 2)
          << plainCommand(Report::Cmd::WriteFlashBlock, 2, 0) << plainCommand(Report::Cmd::WriteSignature)
          << plainCommand(Report::Cmd::ReadSectorSignature, 2) << plainCommand(Report::Cmd::Restart);
    save(QStringLiteral("fuzz_sim_board"), boardRecords(1, flash));
    save(QStringLiteral("fuzz_sim_board"), boardRecords(1, flash.mid(1), 0x85));

    // A full update: the six signature replies, one per request (all match),
    // with the last one corrupted, and two per request behind a real-time report.
    s.backend.inputs.clear();
    s.link.FullFirmwareUpdate();
    const QList<QByteArray> signatures = s.backend.inputs;
    save(QStringLiteral("fuzz_dispatch"), withHeader(UpdateState, signatures));
    if (!signatures.isEmpty()) {
        QList<QByteArray> corrupted = signatures;
        QByteArray &last = corrupted.last();
        last[Report::SignatureReply::Signature] = static_cast<char>(last.at(Report::SignatureReply::Signature) ^ 0x01);
        save(QStringLiteral("fuzz_dispatch"), withHeader(UpdateState, corrupted));
    }
    if (!realTimeReport.isEmpty()) {
        QList<QByteArray> pairs;
        for (const QByteArray &reply : signatures)
            pairs << realTimeReport << reply;
        save(QStringLiteral("fuzz_dispatch"), withHeader(UpdateState + DispatchStates, pairs));
    }
}

/// Settings files as the window saves them: the two presets (the I2C spin box
/// holds at least 1), one holding only the trajectory group, one without StepMode.
void settingsFiles()
{
    QTemporaryDir dir;
    Session s(false);
    s.link.LoadSettingsFile(dir.filePath(QStringLiteral("none.kss"))); // every key's default
    const auto fileBytes = [&](const QString &name, const std::function<void(QSettings &)> &edit) {
        const QString path = dir.filePath(name);
        s.link.SaveSettingsFile(path);
        if (edit) {
            QSettings settings(path, QSettings::IniFormat);
            edit(settings);
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const QString &preset : ConfigurationList::PresetStrings) {
        s.link.ApplyConfigurationString(preset);
        s.link.DrvSettings.I2CAddress = 1;
        s.link.DrvSettings.DriverName = QStringLiteral("Bench axis 1");
        save(QStringLiteral("fuzz_settings_file"), fileBytes(preset.section(QLatin1Char(';'), 0, 0), nullptr));
    }
    s.link.TrajectorySettings.MaxSpeed = 4000;
    s.link.TrajectorySettings.BIN1Steps = -250;
    save(QStringLiteral("fuzz_settings_file"), fileBytes(QStringLiteral("trajectory.kss"), [](QSettings &f) {
             f.remove(QStringLiteral("DriverSettings"));
         }));
    save(QStringLiteral("fuzz_settings_file"), fileBytes(QStringLiteral("nostep.kss"), [](QSettings &f) {
             f.remove(QStringLiteral("DriverSettings/StepMode"));
         }));

    // Values beyond every control's range, above and below (a file edited by
    // hand): the fuzzer starts from the far ends of every field.
    DrvSettingsRecord &d = s.link.DrvSettings;
    d.StepMode = 8;
    d.DecayMode = 5;
    d.TemperatureLimit = 300;
    d.AdaptiveBlanking = 2;
    d.PredriverSpeed = 7;
    d.FullScaleCurrent = 1e6;
    d.IdleCurrent = 20.0;
    d.ReducedCurrent = 255.0;
    d.BlankingTime = 1e9;
    d.MixedDecayTime = 300.0;
    d.FixedOffTime = 129.0;
    d.I2CAddress = 255;
    d.PWMMode = d.BINxButtonsMode = d.AutoRunMode = true;
    save(QStringLiteral("fuzz_settings_file"), fileBytes(QStringLiteral("high.kss"), nullptr));
    d.StepMode = 0;
    d.DecayMode = 0;
    d.TemperatureLimit = -40;
    d.AdaptiveBlanking = -1;
    d.PredriverSpeed = -2;
    d.FullScaleCurrent = -1.0;
    d.IdleCurrent = -1e300;
    d.ReducedCurrent = 0.001;
    d.BlankingTime = -5.0;
    d.MixedDecayTime = 0.0;
    d.FixedOffTime = -1e9;
    d.I2CAddress = 0;
    d.PWMMode = d.BINxButtonsMode = d.AutoRunMode = false;
    save(QStringLiteral("fuzz_settings_file"), fileBytes(QStringLiteral("low.kss"), nullptr));
}

} // namespace

int main(int argc, char **argv)
{
    FuzzSupport::start();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    applicationSession();
    bootLoaderSession();
    settingsFiles();
    for (const char *preset : {"Default configuration;3;2.2;1.0;85;0.5;1;5;1.0;0;0.5;15.0;0;0",
                               "Low temp configuration;3;2.2;1.0;45;0.5;1;5;1.0;0;0.5;15.0;0;0"})
        save(QStringLiteral("fuzz_config_string"), QByteArray(preset));
    std::printf("%d seed files written to %s\n", written, argv[1]);
    return 0;
}
