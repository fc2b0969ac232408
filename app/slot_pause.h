#pragma once

#include <QObject>

/// Cuts a connection made by name (or with SIGNAL()/SLOT()) for as long as it
/// lives and makes it again, once, when it goes. A connection that did not
/// exist when the pause began is not made.
class SlotPause
{
public:
    SlotPause(QObject *sender, const char *signal, QObject *receiver, const char *slot)
        : from(sender), signalName(signal), to(receiver), slotName(slot),
          wasConnected(QObject::disconnect(sender, signal, receiver, slot))
    {
    }
    ~SlotPause()
    {
        if (wasConnected)
            QObject::connect(from, signalName, to, slotName, Qt::UniqueConnection);
    }
    SlotPause(const SlotPause &) = delete;
    SlotPause &operator=(const SlotPause &) = delete;

private:
    QObject *from;
    const char *signalName;
    QObject *to;
    const char *slotName;
    bool wasConnected;
};
