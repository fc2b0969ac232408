#pragma once

#include "sim_board.h"
#include "sim_hid.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <deque>
#include <memory>

class QTextStream;

/// The device side of a USB bus as a gadget board sees it: it joins and
/// leaves the bus, and exchanges reports through one endpoint node.
class GadgetPort
{
public:
    virtual ~GadgetPort() = default;
    /// Joins the bus with @p deviceRelease as the device's release number
    /// (bcdDevice); false when that failed.
    virtual bool attach(quint16 deviceRelease) = 0;
    /// Leaves the bus; the endpoint closes.
    virtual void detach() = 0;
    /// The endpoint as a non-blocking file descriptor, -1 while there is none:
    /// each read gives one output report (without report ID), each write sends
    /// one input report.
    virtual int endpoint() = 0;
};

/// A simulated board on the device side of a real USB stack: what the host
/// writes to the endpoint is fed to the board, its replies and real-time
/// stream are written back, and each time the board leaves or rejoins the
/// bus (restart, power cut, replug) the port does the same, so the host sees
/// a real disconnect and a new enumeration.
///
/// The board is reached through its own simulated HID seam, as the program
/// reaches it in the tests. Every command it receives and every departure and
/// return is written to the record, one line each, with the board's time in ms:
///     "   812.4 application: 0x80 write driver values: registers 0x619 ..."
///     "  1250.0 off the bus"
class GadgetBoard
{
public:
    /// Runs @p board (plugged in) behind @p port and writes the record to @p record.
    GadgetBoard(std::shared_ptr<SimBoard> board, GadgetPort &port, QTextStream &record);
    ~GadgetBoard();
    GadgetBoard(const GadgetBoard &) = delete;
    GadgetBoard &operator=(const GadgetBoard &) = delete;

    /// Waits at most @p timeoutMs for the host, then passes reports both ways
    /// and follows the board on and off the bus. False once the port could
    /// not be joined (the record says so); the board is then of no use.
    bool step(int timeoutMs);
    /// The cable is pulled: the board loses power and leaves the bus.
    void unplug();
    /// The cable is plugged in again: the board powers up and joins the bus.
    void plug();
    /// The board is on the bus.
    bool attached() const { return onBus; }

private:
    bool follow();
    void receive(int fd);
    void collect();
    void send(int fd);
    void recordCommands();
    void note(qint64 atUs, const QString &text);

    std::shared_ptr<SimBoard> sim;
    SimHidBackend bus;
    HidHandle *handle = nullptr;
    GadgetPort &port;
    QTextStream &out;
    bool onBus = false;
    bool failed = false;
    /// Input reports not yet taken by the endpoint, oldest first.
    std::deque<QByteArray> outgoing;
};
