/*
 * Models the timing and the injected faults of a board's USB link, with all times in microseconds.
 * sendReport puts reports on the link one after another, and deliver moves those that are ready
 * into the device's input queue in order. Each fault helper counts down a budget that a test sets
 * beforehand.
 */
#include "sim_usb_pipe.h"

#include "firmware_header.h"
#include "sim_hid.h"

#include <algorithm>

void SimUsbPipe::setStreamPeriodMs(int ms)
{
    // Stored in microseconds and never below 1 ms, so 0 gives 1000.
    streamPeriod = std::max(1, ms) * 1000;
}

void SimUsbPipe::corruptProgrammedBlock(int sector, int subsector, int times)
{
    corruptBlocks[sector * FlashMap::BlocksPerSector + subsector] += times;
}

void SimUsbPipe::unplugAfterCommands(unsigned char command, int count, int replugAfterMs)
{
    phaseCommand = command;
    phaseCount = std::max(0, count);
    phaseReplugMs = replugAfterMs;
}

void SimUsbPipe::scheduleUnplug(qint64 nowUs, int inMs, int replugAfterMs)
{
    unplugAt = nowUs + qint64(std::max(0, inMs)) * 1000;
    replugDelayMs = replugAfterMs;
}

void SimUsbPipe::reset(qint64 t)
{
    linkFreeAt = t;
    pipeline.clear();
}

void SimUsbPipe::sendReply(unsigned char request, const QByteArray &reply, qint64 t)
{
    auto drop = replyDrops.find(request);
    // A count of -1 never reaches zero, so it drops every reply to that request.
    if (drop != replyDrops.end() && drop->second != 0) {
        if (drop->second > 0)
            --drop->second;
        return;
    }
    sendReport(reply, t + replyLatency);
}

void SimUsbPipe::sendReport(const QByteArray &report, qint64 notBefore)
{
    // One report at a time on the link, each taking the transfer time.
    const qint64 readyAt = std::max(notBefore, linkFreeAt) + transferTime;
    // With a transfer time of 1000, two reports sent with notBefore 0 become ready at 1000 and
    // 2000.
    linkFreeAt = readyAt;
    pipeline.push_back({readyAt, report});
}

void SimUsbPipe::deliver(qint64 t, SimHidDevice &device)
{
    while (!pipeline.empty() && pipeline.front().readyAt <= t) {
        device.queueInputReport(pipeline.front().data);
        pipeline.pop_front();
    }
}

int SimUsbPipe::signatureSectorFor(int sector) const
{
    const auto as = signatureAs.find(sector);
    return as != signatureAs.end() ? as->second : sector;
}

bool SimUsbPipe::damagesBlock(int sector, int subsector)
{
    auto corrupt = corruptBlocks.find(sector * FlashMap::BlocksPerSector + subsector);
    if (corrupt == corruptBlocks.end() || corrupt->second <= 0)
        return false;
    if (--corrupt->second == 0)
        corruptBlocks.erase(corrupt);
    return true;
}

bool SimUsbPipe::cutsPowerAfter(unsigned char code, qint64 t)
{
    // With a count of 2, the second matching command returns true and later ones return false.
    if (phaseCount <= 0 || code != phaseCommand || --phaseCount > 0)
        return false;
    if (phaseReplugMs >= 0)
        powerBackAt = t + qint64(phaseReplugMs) * 1000;
    return true;
}

void SimUsbPipe::powerCut(qint64 t)
{
    unplugAt = -1;
    if (replugDelayMs >= 0)
        powerBackAt = t + qint64(replugDelayMs) * 1000;
}
