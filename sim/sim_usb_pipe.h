#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <map>

class SimHidDevice;

/// The USB connection of a simulated board, apart from its firmware: the time
/// reports take to cross it, the input reports on their way to the host, and
/// the faults a test injects into it (lost replies, mislabelled signature
/// replies, damaged flash blocks, power cuts). SimBoard owns one and offers its
/// knobs as its own; all times are board time in microseconds.
class SimUsbPipe
{
public:
    // ---- timing -------------------------------------------------------------
    /// Real-time stream period (default 20 ms).
    void setStreamPeriodMs(int ms);
    /// Time from the arrival of a request to its reply being sent (default 1 ms).
    void setReplyLatencyUs(qint64 us) { replyLatency = qMax<qint64>(0, us); }
    /// Time one report occupies the link, in each direction (default 1000 us, the
    /// full-speed limit of one report per millisecond; 0 = no limit). A write
    /// returns only after its transfer time.
    void setTransferTimeUs(qint64 us) { transferTime = qMax<qint64>(0, us); }
    /// Time the board stays off the USB after a restart (default 300 ms).
    void setRestartTimeMs(int ms) { restartTime = qMax<qint64>(0, ms) * 1000; }

    qint64 streamPeriodUs() const { return streamPeriod; }
    qint64 transferTimeUs() const { return transferTime; }
    qint64 restartTimeUs() const { return restartTime; }

    // ---- fault injection ------------------------------------------------------
    /// The next @p count replies to command @p command are not sent (-1: all of them).
    void dropReplies(unsigned char command, int count = -1) { replyDrops[command] = count; }
    void stopDroppingReplies() { replyDrops.clear(); }
    /// Signature requests for @p requested are answered as if for @p reported
    /// (the reply's sector byte), until cleared.
    void answerSignatureAs(int requested, int reported) { signatureAs[requested] = reported; }
    void clearSignatureAnswers() { signatureAs.clear(); }
    /// The next @p times programmings of block @p subsector of @p sector store a damaged byte.
    void corruptProgrammedBlock(int sector, int subsector, int times = 1);
    /// Power is cut after the board has handled @p count more commands with code
    /// @p command (a named phase: 0x04 counts programmed blocks, 0x03 erased
    /// sectors, ...). With @p replugAfterMs >= 0 it is plugged in again that much later.
    void unplugAfterCommands(unsigned char command, int count, int replugAfterMs = -1);
    /// Power is cut @p inMs after @p nowUs; with @p replugAfterMs >= 0 it comes back that much later.
    void scheduleUnplug(qint64 nowUs, int inMs, int replugAfterMs = -1);

    // ---- the board's side -------------------------------------------------------
    /// Empties the pipe; the link is free from @p t on (power off, firmware start).
    void reset(qint64 t);
    /// Sends the reply to request @p request, made at @p t, unless it is to be dropped.
    void sendReply(unsigned char request, const QByteArray &reply, qint64 t);
    /// Sends a report not before @p notBefore, behind those already on the link.
    void sendReport(const QByteArray &report, qint64 notBefore);
    /// Whether the link is booked a whole stream period ahead of @p t.
    bool fullAt(qint64 t) const { return linkFreeAt - t >= streamPeriod; }
    /// Hands the reports that have crossed the link by @p t to the input queue
    /// of @p device, where the host reads them.
    void deliver(qint64 t, SimHidDevice &device);

    /// The sector byte of the signature reply for @p sector.
    int signatureSectorFor(int sector) const;
    /// Whether this programming of block @p subsector of @p sector is to be
    /// damaged (and counts it).
    bool damagesBlock(int sector, int subsector);
    /// Counts a handled command; true when the power is to be cut now, at @p t.
    bool cutsPowerAfter(unsigned char code, qint64 t);
    /// The scheduled power cut and return, -1 when none.
    qint64 cutAt() const { return unplugAt; }
    qint64 replugAt() const { return powerBackAt; }
    /// The scheduled cut happened at @p t: the return, if any, is scheduled.
    void powerCut(qint64 t);
    /// The scheduled return happened.
    void powerBack() { powerBackAt = -1; }

private:
    struct PendingReport {
        qint64 readyAt;
        QByteArray data;
    };

    qint64 streamPeriod = 20'000;
    qint64 replyLatency = 1000;
    qint64 transferTime = 1000;
    qint64 restartTime = 300'000;
    qint64 linkFreeAt = 0; ///< the last queued report's arrival at the host
    std::deque<PendingReport> pipeline;

    std::map<unsigned char, int> replyDrops;
    std::map<int, int> signatureAs;
    std::map<int, int> corruptBlocks; ///< sector * 128 + subsector -> remaining times
    unsigned char phaseCommand = 0;
    int phaseCount = 0;
    int phaseReplugMs = -1;
    qint64 unplugAt = -1;
    int replugDelayMs = -1;
    qint64 powerBackAt = -1;
};
