// How fast the board simulator is, so that benchmarks of the program measure
// the program: the cost of one report through the simulated backend and board,
// whether a 1 ms stream and 1000 writes per second are kept up with in real
// time, and the cost of catching up after a long pause.
#include "byte_order.h"
#include "report_codec.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <array>
#include <cstdio>
#include <memory>

namespace {

double seconds(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

struct Host {
    SimHidBackend backend;
    std::shared_ptr<SimBoard> board;
    HidHandle *handle = nullptr;
    std::uint8_t random = 1;

    explicit Host(std::shared_ptr<SimClock> clock)
    {
        board = std::make_shared<SimBoard>(std::move(clock));
        backend.addDevice(board);
        handle = backend.openPath(board->identity().path);
    }
    ~Host() { backend.close(handle); }

    void send(unsigned char code)
    {
        std::array<unsigned char, Report::OutSize> out{};
        out[Report::Out::Command] = code;
        scrambleOutReport(out.data(), board->key(), random++);
        backend.write(handle, out.data(), out.size());
    }
    int readAll()
    {
        unsigned char in[Report::InBufferSize];
        int n = 0;
        while (backend.read(handle, in, sizeof in) > 0)
            ++n;
        return n;
    }
};

void reportCost()
{
    // No link timing: what the simulator itself costs per report.
    Host host(std::make_shared<MonotonicSimClock>());
    host.board->setTransferTimeUs(0);
    host.board->setReplyLatencyUs(0);
    host.board->setStreamPeriodMs(1);
    host.send(Report::Cmd::EnableRTStream);
    constexpr int Reports = 200000;
    QElapsedTimer t;
    t.start();
    int replies = 0;
    for (int i = 0; i < Reports; ++i) {
        host.send(i % 2 ? Report::Cmd::ReadDriverValues : Report::Cmd::SetHome);
        replies += host.readAll();
    }
    const double s = seconds(t);
    std::printf("report cost:   %d writes (+%d input reports read) in %.3f s: %.0f writes/s, %.2f us per write\n",
                Reports, replies, s, Reports / s, s * 1e6 / Reports);
}

void realTimeStream()
{
    // Default link timing (1 report per ms), 1 ms stream, read every millisecond for 2 s.
    Host host(std::make_shared<MonotonicSimClock>());
    host.board->setStreamPeriodMs(1);
    host.send(Report::Cmd::EnableRTStream);
    QElapsedTimer t;
    t.start();
    int received = 0;
    qint64 nextRead = 0;
    while (t.elapsed() < 2000) {
        if (t.nsecsElapsed() / 1000 >= nextRead) {
            received += host.readAll();
            nextRead += 1000;
        }
    }
    received += host.readAll();
    std::printf("1 ms stream:   %d reports in %.3f s (%.0f/s), %d dropped by the input queue\n", received,
                seconds(t), received / seconds(t), host.board->droppedInputReports());
}

void thousandWritesPerSecond()
{
    // Default link timing: every write holds the caller for one 1 ms transfer.
    Host host(std::make_shared<MonotonicSimClock>());
    QElapsedTimer t;
    t.start();
    constexpr int Writes = 2000;
    for (int i = 0; i < Writes; ++i)
        host.send(Report::Cmd::SetHome);
    const double s = seconds(t);
    std::printf("1 ms transfer: %d writes in %.3f s (%.0f/s), %d decoded by the board\n", Writes, s, Writes / s,
                int(host.board->commandsWithCode(Report::Cmd::SetHome).size()));
}

void catchUp()
{
    // The board computes lazily: one host access after an hour of silence, with a move running.
    auto clock = std::make_shared<ManualSimClock>();
    Host host(clock);
    host.send(Report::Cmd::EnableRTStream);
    clock->advanceMs(3600 * 1000);
    QElapsedTimer t;
    t.start();
    host.board->sync();
    std::printf("catch-up:      1 hour of board time (3.6 M ticks) in %.3f s\n", seconds(t));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    reportCost();
    realTimeStream();
    thousandWritesPerSecond();
    catchUp();
    return 0;
}
