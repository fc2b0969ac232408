#pragma once

#include <QObject>

/// Connects (@p on) or disconnects @p signal of @p sender to @p slot of
/// @p receiver: the wiring step of the window's ConnectTo... functions. The
/// connection is made afresh each time, so a second "on" never doubles it;
/// false when it could not be made. Takes member-function pointers, or
/// SIGNAL()/SLOT() signatures for the slots the form also connects by name:
/// those connections are removed only by signature.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
bool rewire(bool on, Sender *sender, Signal signal, Receiver *receiver, Slot slot)
{
    QObject::disconnect(sender, signal, receiver, slot);
    return !on || bool(QObject::connect(sender, signal, receiver, slot));
}
