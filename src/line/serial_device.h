// The caller's line as the platform provides it, below the serial-link rules
// (carrier watch, local runs, event signalling), which live in serial.cc.
//  1. Only one line is open at a time; every call but deviceOpen needs it.
//  2. Received bytes are queued by the platform until read or discarded.
//  3. deviceWrite never blocks past `deadline` and never raises SIGPIPE. It
//     may gather bytes to hand them over with later ones; they go out before
//     the door next waits, changes DTR or closes the line.
#pragma once

#include <cstdint>
#include <string>

// Opens COM`port` as the platform maps it, leaving its speed and framing as
// found, raising DTR and RTS. On failure answers false and says why in
// `reason`, naming the device.
bool deviceOpen(int port, std::string* reason);
// True while the caller's carrier is up.
bool deviceCarrier();
// True when at least one received byte waits.
bool deviceInputWaiting();
// Removes and returns the oldest waiting byte (0 when none waits).
int deviceReadByte();
// Drops every received byte not yet read.
void deviceDiscardInput();

enum DeviceWriteResult { kWriteDone, kWriteCarrierLost, kWriteStalled };
// Hands `bytes` to the line. Gives up, dropping the rest, when the carrier
// goes or when the line accepts nothing until tick `deadline`.
DeviceWriteResult deviceWrite(const std::string& bytes, int64_t deadline);
// Raises (true) or lowers (false) DTR.
void deviceSetDtr(bool raised);
// The caller has gone: a socket is shut down both ways, so that the peer
// sees the end even while the host holds its own copy; other lines are left
// for deviceClose.
void deviceShutDown();
// Puts the line back as deviceOpen found it; DTR stays as last set.
void deviceClose();
// The device an open modem line is reached by again once the kernel has
// hung its descriptor up (the sandbox leaves it open to the door); "" for
// any other line.
std::string lineDevicePath();
