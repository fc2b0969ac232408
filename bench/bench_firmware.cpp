// How long the full firmware update takes against a board that takes one report
// per millisecond, and what the program itself spends per upload block.
//
// The simulated board runs on real time with its default link timing: every
// report occupies the link for 1 ms, a reply follows its request after 1 ms.
// The lower bound of an update is then one millisecond per report written
// (erase 6, blocks 768, signature requests 6, mark and restart 2), the six
// mandated 20 ms waits before reading a signature, and the six replies.
// The program's time per block is the time between two progress signals
// minus the time spent inside the HID backend (the write that waits for the
// link); it is busy CPU time, since nothing else runs on the thread.
// The simulated link keeps one report per millisecond only on a machine with
// a core to spare (bench_sim shows its rate); the time spent inside the link
// and outside it are shown apart, so that a slow machine shows as link time,
// and the program's own share stays visible.
#include "report_layout.h"
#include "sim_board.h"
#include "sim_firmware.h"
#include "zerodedrv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

/// The simulated backend, timing every call made into it.
class TimedBackend : public HidBackend
{
public:
    SimHidBackend sim;
    QElapsedTimer clock;
    qint64 insideNs = 0;
    int writes = 0;

    TimedBackend() { clock.start(); }

    HidDeviceList enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        return sim.enumerate(vendorId, productId);
    }
    HidHandle *openPath(const std::string &path) override { return sim.openPath(path); }
    int setNonblocking(HidHandle *device, int nonblock) override { return sim.setNonblocking(device, nonblock); }
    int read(HidHandle *device, unsigned char *data, std::size_t length) override
    {
        const qint64 t = clock.nsecsElapsed();
        const int n = sim.read(device, data, length);
        insideNs += clock.nsecsElapsed() - t;
        return n;
    }
    int write(HidHandle *device, const unsigned char *data, std::size_t length) override
    {
        const qint64 t = clock.nsecsElapsed();
        const int n = sim.write(device, data, length);
        insideNs += clock.nsecsElapsed() - t;
        ++writes;
        return n;
    }
    void close(HidHandle *device) override { sim.close(device); }
    bool reachesRealBoards() const override { return sim.reachesRealBoards(); }
};

struct Run {
    double totalMs = 0;
    double boundMs = 0;
    double insideMs = 0; ///< in the HID backend, i.e. the simulated link
    int writes = 0;
    bool marked = false;
    std::vector<double> blockUs; ///< program time of each block but the last
};

constexpr int SignatureWaits = 6;
constexpr double SignatureWaitMs = 20.0;
constexpr double LinkMsPerReport = 1.0;

Run runOnce()
{
    TimedBackend backend;
    auto board = std::make_shared<SimBoard>(); // real time, 1 ms per report
    backend.sim.addDevice(board);
    // An outdated application, the board held in its boot loader.
    board->loadFlash(SimFirmware::flashImage(0x01, 0x08), true);
    board->setInput(SimBoard::BootloaderOverride, true);
    board->unplug();
    board->plug();
    board->setInput(SimBoard::BootloaderOverride, false);

    ZerodeDRV link(&backend);
    link.USBEnumTimerHandler(); // connects; the default prompt answers the question with Cancel
    Run run;
    if (!link.Connected || !link.Info.BootloaderMode) {
        std::fprintf(stderr, "the simulated board did not come up in its boot loader\n");
        return run;
    }

    qint64 lastWall = -1, lastInside = 0;
    QObject::connect(&link, &ZerodeDRV::newFWProgressValueAvailable, [&] {
        const qint64 wall = backend.clock.nsecsElapsed();
        if (lastWall >= 0)
            run.blockUs.push_back(double((wall - lastWall) - (backend.insideNs - lastInside)) / 1000.0);
        lastWall = wall;
        lastInside = backend.insideNs;
    });

    const int writesBefore = backend.writes;
    const qint64 insideBefore = backend.insideNs;
    QElapsedTimer total;
    total.start();
    run.marked = link.FullFirmwareUpdate();
    run.totalMs = double(total.nsecsElapsed()) / 1e6;
    run.writes = backend.writes - writesBefore;
    run.insideMs = double(backend.insideNs - insideBefore) / 1e6;
    run.boundMs = run.writes * LinkMsPerReport + SignatureWaits * SignatureWaitMs + SignatureWaits * LinkMsPerReport;
    return run;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::size_t(p * double(v.size() - 1))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Runs = 3;
    std::printf("Full firmware update against the simulated board at one report per millisecond\n");
    std::printf("%-4s %8s %8s %8s %7s %6s %8s %8s | program per block, us: %6s %5s %5s %7s\n", "run",
                "total ms", "bound ms", "vs bound", "reports", "marked", "link ms", "other ms", "median", "mean", "p99",
                "max");
    bool allMarked = true;
    for (int i = 1; i <= Runs; ++i) {
        const Run r = runOnce();
        double mean = 0;
        for (double us : r.blockUs)
            mean += us;
        mean = r.blockUs.empty() ? 0.0 : mean / double(r.blockUs.size());
        const double maxUs = r.blockUs.empty() ? 0.0 : *std::max_element(r.blockUs.begin(), r.blockUs.end());
        std::printf("%-4d %8.1f %8.1f %+7.1f%% %7d %6s %8.1f %8.1f | %29.2f %5.2f %5.2f %7.2f\n", i, r.totalMs,
                    r.boundMs, r.boundMs > 0 ? 100.0 * (r.totalMs - r.boundMs) / r.boundMs : 0.0, r.writes,
                    r.marked ? "yes" : "NO", r.insideMs, r.totalMs - r.insideMs, percentile(r.blockUs, 0.5), mean,
                    percentile(r.blockUs, 0.99), maxUs);
        allMarked = allMarked && r.marked;
    }
    std::printf("link ms: time inside the simulated link (ideal: one ms per report); other ms: the six 20 ms\n"
                "waits and the program itself. Targets: total within 5 %% of the bound, under 5 us of program\n"
                "time per block.\n");
    return allMarked ? 0 : 1;
}
