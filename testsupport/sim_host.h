#pragma once

// A host for tests and fuzz targets of the simulated board: one SimBoard on a
// manual clock behind the simulated HID backend, opened like the program opens
// it, with commands scrambled by the program's own scrambler.

#include "byte_order.h"
#include "report_codec.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <functional>
#include <memory>

struct SimHost {
    using Fill = std::function<void(unsigned char *)>;

    std::shared_ptr<ManualSimClock> clock = std::make_shared<ManualSimClock>();
    SimHidBackend backend;
    std::shared_ptr<SimBoard> board;
    HidHandle *handle = nullptr;
    quint32 key = 0;       ///< key the commands are scrambled with
    std::uint8_t random = 0x3C;

    explicit SimHost(const SimBoard::Serial &serial = SimBoard::DefaultSerial)
    {
        board = std::make_shared<SimBoard>(clock, serial);
        backend.addDevice(board);
        key = board->key();
        open();
    }
    ~SimHost()
    {
        if (handle)
            backend.close(handle);
    }

    /// Opens the board if it is listed; false otherwise.
    bool open()
    {
        if (handle)
            backend.close(handle);
        handle = nullptr;
        for (const HidDeviceInfo &d : backend.enumerate(0, 0))
            if (d.path == board->identity().path)
                handle = backend.openPath(d.path);
        return handle != nullptr;
    }

    /// Sends command @p code with the bytes @p fill puts into the 65-byte buffer;
    /// the write's result.
    int send(unsigned char code, const Fill &fill = {})
    {
        std::array<unsigned char, Report::OutSize> out{};
        out[Report::Out::Command] = code;
        if (fill)
            fill(out.data());
        scrambleOutReport(out.data(), key, random++);
        return backend.write(handle, out.data(), out.size());
    }

    /// Every input report waiting now.
    QList<QByteArray> readAll()
    {
        QList<QByteArray> reports;
        unsigned char in[Report::InBufferSize];
        while (backend.read(handle, in, sizeof in) > 0)
            reports.append(QByteArray(reinterpret_cast<const char *>(in), Report::InSize));
        return reports;
    }

    void advanceMs(int ms)
    {
        clock->advanceMs(ms);
        board->sync();
    }

    /// Reads and drops every waiting input report; at most one queue's worth,
    /// so a board that keeps answering cannot hold the host.
    void drain()
    {
        unsigned char in[Report::InBufferSize];
        int guard = SimHidDevice::DefaultQueueCapacity + 1;
        while (handle && guard-- > 0 && backend.read(handle, in, sizeof in) > 0) {
        }
    }

    /// Moves the clock @p ms times by 1 ms, draining the input after each step
    /// when @p read (a host that never reads lets the board's queue fill).
    void run(int ms, bool read)
    {
        for (int i = 0; i < ms; ++i) {
            advanceMs(1);
            if (read)
                drain();
        }
    }

    /// Moves the clock 1 ms at a time, for at most @p maxMs, until a report with
    /// response code @p code can be read; an empty array when none came.
    QByteArray awaitReply(unsigned char code, int maxMs = 100)
    {
        for (int ms = 0; ms <= maxMs; ++ms) {
            for (const QByteArray &r : readAll())
                if (static_cast<unsigned char>(r.at(Report::In::ResponseCode)) == code)
                    return r;
            advanceMs(1);
        }
        return {};
    }

    /// Moves the clock 1 ms at a time until the board is listed again and opened.
    bool awaitReconnect(int maxMs)
    {
        for (int ms = 0; ms <= maxMs; ++ms) {
            if (open())
                return true;
            clock->advanceMs(1);
        }
        return false;
    }

    /// Command 0xB1 with a trajectory and the given mode bits and flags.
    int sendTrajectory(qint32 finalPosition, qint32 maxSpeed, qint32 maxAccel, qint32 maxDecel,
                       unsigned char modeBits = 0, unsigned char flags = 0, qint32 bin1Steps = 0,
                       qint32 bin2Steps = 0, qint32 requestedSpeed = 0)
    {
        namespace L = Report::TrajectoryCmd;
        return send(Report::Cmd::WriteTrajectory, [=](unsigned char *d) {
            d[L::ModeBits] = modeBits;
            Bytes::putLe32(d + L::FinalPosition, static_cast<quint32>(finalPosition));
            Bytes::putLe32(d + L::MaxSpeed, static_cast<quint32>(maxSpeed));
            Bytes::putLe32(d + L::MaxAccel, static_cast<quint32>(maxAccel));
            Bytes::putLe32(d + L::MaxDecel, static_cast<quint32>(maxDecel));
            d[L::Flags] = flags;
            Bytes::putLe32(d + L::BIN1Steps, static_cast<quint32>(bin1Steps));
            Bytes::putLe32(d + L::BIN2Steps, static_cast<quint32>(bin2Steps));
            Bytes::putLe32(d + L::RequestedSpeed, static_cast<quint32>(requestedSpeed));
        });
    }

    /// The board's real-time report as it stands now.
    QByteArray realTime()
    {
        board->sync();
        return board->realTimeReport();
    }
};

inline unsigned char byteAt(const QByteArray &r, int position)
{
    return static_cast<unsigned char>(r.at(position));
}

inline const unsigned char *raw(const QByteArray &r)
{
    return reinterpret_cast<const unsigned char *>(r.constData());
}
