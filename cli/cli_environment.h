#pragma once

#include "demo_board.h"

#include <QtGlobal>
#include <functional>
#include <memory>

class HidBackend;
class LinkClock;
class QTextStream;
class SimBoard;

/// Where the command-line tool meets the world. main() fills it with the
/// process's streams, hidapi, real time and Ctrl+C; tests with string streams,
/// simulated boards and a manual clock, so that every command runs in-process.
struct CliEnvironment {
    /// Standard output (results) and standard error (errors, and log lines with -v).
    QTextStream *out = nullptr;
    QTextStream *err = nullptr;
    /// Standard input, where a question asked on the terminal is answered; may be null.
    QTextStream *in = nullptr;
    /// Standard input is a terminal (questions may be asked) / standard error
    /// is one (a progress bar may be drawn).
    bool inIsTerminal = false;
    bool errIsTerminal = false;
    /// The HID seam real boards are reached through; null: the platform's hidapi.
    HidBackend *usb = nullptr;
    /// Makes the board of --simulate (DemoBoard::make on real time by default).
    std::function<std::shared_ptr<SimBoard>(DemoBoard::Kind)> makeDemoBoard;
    /// The time of the link's busy waits; null: real time.
    LinkClock *linkClock = nullptr;
    /// Milliseconds since an arbitrary start.
    std::function<qint64()> elapsedMs;
    /// Lets @p ms pass while nothing is waiting to be read.
    std::function<void(int ms)> wait;
    /// True once the user asked the tool to stop (Ctrl+C); may be empty.
    std::function<bool()> stopRequested;
};
