#pragma once

// The main window on the program's device link, with one simulated board (or
// more) on a manual clock: the boards only move when a test moves the clock,
// so every real-time report the window sees is one the test asked for.

#include "app_globals.h"
#include "byte_order.h"
#include "mainwindow.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"
#include "sim_hid.h"
#include "zerodedrv.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct BoardWindow {
    /// The bus the link is left on between tests: no board on it.
    static SimHidBackend &emptyBus()
    {
        static SimHidBackend bus;
        return bus;
    }

    std::shared_ptr<ManualSimClock> clock = std::make_shared<ManualSimClock>();
    /// The link's busy waits (settle delays, reply windows) pass on a clock of
    /// their own, at once and without moving the boards.
    ManualLinkClock linkWaits{std::make_shared<ManualSimClock>()};
    SimHidBackend backend;
    std::shared_ptr<SimBoard> board = std::make_shared<SimBoard>(clock);
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;

    /// The window is made with the board plugged in but not yet found; the
    /// board answers at once, so nothing waits on the manual clock.
    BoardWindow()
    {
        board->setReplyLatencyUs(0);
        board->setTransferTimeUs(0);
        backend.addDevice(board);
        ZerodeDrv.SetHidBackend(&backend);
        ZerodeDrv.Clock = &linkWaits;
        QDir::setCurrent(dir.path());
        window = std::make_unique<MainWindow>();
    }

    ~BoardWindow()
    {
        window.reset();
        if (ZerodeDrv.Connected)
            ZerodeDrv.DisconnectDevice();
        ZerodeDrv.SetHidBackend(&emptyBus());
        // The next window finds no board chosen and an empty board list.
        ZerodeDrv.SerialFilter.clear();
        ZerodeDrv.USBEnumTimerHandler();
        ZerodeDrv.Clock = nullptr;
        QDir::setCurrent(QDir::tempPath());
    }

    /// One enumeration tick: the link finds, identifies and opens the board
    /// and asks for its values (and, from the application, its stream). Their
    /// replies are then read, so the next report read is a real-time one.
    bool connect()
    {
        ZerodeDrv.USBEnumTimerHandler();
        drain();
        return ZerodeDrv.Connected;
    }

    /// Plugs another board into the bus, on the same clock and answering at
    /// once as the first does: its serial number is the default one with the
    /// last byte @p serialEnd, @p path its place on the bus, @p name its custom name.
    std::shared_ptr<SimBoard> plugBoard(unsigned char serialEnd, const std::string &path, const QByteArray &name)
    {
        SimBoard::Serial serial = SimBoard::DefaultSerial;
        serial.back() = serialEnd;
        auto another = std::make_shared<SimBoard>(clock, serial, path);
        another->setReplyLatencyUs(0);
        another->setTransferTimeUs(0);
        another->rename(name);
        backend.addDevice(another);
        return another;
    }

    /// The board the link has open; the first board while none is.
    SimBoard &boardInUse() const
    {
        for (const auto &device : backend.devices())
            if (device->isOpen())
                if (auto *open = dynamic_cast<SimBoard *>(device.get()))
                    return *open;
        return *board;
    }

    /// Receive ticks until the board in use has nothing more waiting.
    void drain()
    {
        SimBoard &inUse = boardInUse();
        inUse.sync();
        while (ZerodeDrv.Connected && inUse.queuedInputReports() > 0)
            ZerodeDrv.USBRXTimerHandler();
    }

    /// Lets the board run, a millisecond at a time, until it has sent
    /// @p count more real-time reports, and shows each one. Gives up on a
    /// board that stays silent for a second.
    void stream(int count = 1)
    {
        SimBoard &inUse = boardInUse();
        for (int shown = 0, silentMs = 0; shown < count && ZerodeDrv.Connected && silentMs < 1000; ++silentMs) {
            clock->advanceMs(1);
            inUse.sync();
            for (; inUse.queuedInputReports() > 0 && ZerodeDrv.Connected; ++shown, silentMs = 0)
                ZerodeDrv.USBRXTimerHandler();
        }
    }

    /// Shows @p count real-time reports made of the board's report of now
    /// with @p edit applied: for states the board itself never gets into.
    void send(const std::function<void(unsigned char *)> &edit, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            QByteArray report = board->realTimeReport();
            edit(reinterpret_cast<unsigned char *>(report.data()));
            board->queueInputReport(report);
            drain();
        }
    }

    template <typename T = QWidget>
    T *widget(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
};

/// Report edits for BoardWindow::send.
namespace Edit {

inline std::function<void(unsigned char *)> byte(int position, unsigned char value)
{
    return [=](unsigned char *r) { r[position] = value; };
}

/// A temperature of @p celsius in the report's 1/8 degree steps.
inline std::function<void(unsigned char *)> temperature(double celsius)
{
    return [=](unsigned char *r) { Bytes::putBe16(r + Report::RtReport::Temperature, std::uint32_t(celsius * 8)); };
}

/// Driver mode @p mode with the motion generator at @p position, moving at @p speed.
inline std::function<void(unsigned char *)> motion(int mode, qint32 position, qint32 speed)
{
    return [=](unsigned char *r) {
        r[Report::RtReport::DriverMode] = static_cast<unsigned char>(mode);
        Bytes::putBe32(r + Report::RtReport::Position, static_cast<quint32>(position));
        Bytes::putBe32(r + Report::RtReport::Speed, static_cast<quint32>(speed));
    };
}

} // namespace Edit
