#pragma once

// zerode60-cli run in-process: simulated boards on a manual clock, the tool's
// standard streams as strings.

#include "cli_tool.h"
#include "report_codec.h"
#include "report_layout.h"
#include "sim_board.h"
#include "sim_clock.h"
#include "sim_hid.h"

#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QtTest>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CliResult {
    int code = -1;
    QStringList out;
    QStringList err;
};

/// Simulated boards on a manual clock, and the tool run on them. The clock
/// moves only while the tool waits for the board (its pauses and the link's
/// busy waits).
struct CliBench {
    std::shared_ptr<ManualSimClock> clock = std::make_shared<ManualSimClock>();
    /// The link's busy waits pass on the manual clock too, so a run costs no real time.
    ManualLinkClock linkClock{clock};
    SimHidBackend usb;
    /// Boards the tool made for --simulate.
    std::vector<std::shared_ptr<SimBoard>> demoBoards;
    int rtReportsDecoded = 0;
    /// What the user types on standard input, and which standard streams are terminals.
    QString input;
    bool inTerminal = false;
    bool errTerminal = false;

    std::shared_ptr<SimBoard> quick(std::shared_ptr<SimBoard> board)
    {
        // Answers at once, so that the link's own busy waits never wait on the manual clock.
        board->setReplyLatencyUs(0);
        board->setTransferTimeUs(0);
        return board;
    }

    std::shared_ptr<SimBoard> plug(unsigned char serialByte = 0x01, const std::string &path = "sim:bench-1")
    {
        SimBoard::Serial serial = SimBoard::DefaultSerial;
        serial[0] = serialByte;
        auto board = quick(std::make_shared<SimBoard>(clock, serial, path));
        usb.addDevice(board);
        return board;
    }

    CliResult run(const QStringList &arguments)
    {
        QString out, err, in = input;
        QTextStream outStream(&out), errStream(&err), inStream(&in);
        CliEnvironment env;
        env.out = &outStream;
        env.err = &errStream;
        env.in = &inStream;
        env.inIsTerminal = inTerminal;
        env.errIsTerminal = errTerminal;
        env.usb = &usb;
        env.linkClock = &linkClock;
        env.makeDemoBoard = [this](DemoBoard::Kind kind) {
            demoBoards.push_back(quick(DemoBoard::make(kind, clock)));
            return demoBoards.back();
        };
        env.elapsedMs = [this] { return clock->nowUs() / 1000; };
        env.wait = [this](int ms) { clock->advanceMs(ms); };
        CliResult result;
        {
            CliTool tool(env);
            QSignalSpy decoded(&tool.link(), &ZerodeDRV::newRTDataAvailable);
            result.code = tool.run(QStringList{QStringLiteral("zerode60-cli")} + arguments);
            // The closing disconnect announces the zeroed values as well.
            rtReportsDecoded = decoded.count() - (tool.link().Connected ? 0 : 1);
        }
        result.out = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.err = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return result;
    }

    /// Lets the board run for @p ms.
    void runBoard(SimBoard &board, int ms)
    {
        clock->advanceMs(ms);
        board.sync();
    }

    /// Sends command @p code to @p board on a handle of its own, with the
    /// bytes @p fill puts into the report: for board states set up without the tool.
    void command(SimBoard &board, unsigned char code, const std::function<void(unsigned char *)> &fill)
    {
        HidHandle *handle = usb.openPath(board.identity().path);
        QVERIFY(handle);
        std::array<unsigned char, Report::OutSize> out{};
        out[Report::Out::Command] = code;
        fill(out.data());
        scrambleOutReport(out.data(), board.key(), 0x5A);
        QCOMPARE(usb.write(handle, out.data(), out.size()), int(out.size()));
        usb.close(handle);
        board.sync();
    }
};
