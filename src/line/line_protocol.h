// What every platform's caller's line does the same between the system's
// reads and writes and the door: the telnet layer (whether the line carries
// it, and in which mode), what arrives decoded into the receive queue, and
// telnet's own answers handed to the line without waiting. The platform
// supplies the one call that differs, a send that never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "line/receive_queue.h"
#include "line/telnet_line.h"

struct LineProtocol {
  bool telnet = false;  // the telnet layer is on, in `mode`
  TelnetMode mode = TelnetMode::kNegotiating;
  ReceiveQueue received;
};

// A platform's send that never waits: how many of `size` bytes the line took
// at once (0 when it takes none now), or -1 once the line is found gone.
using SendNow = int64_t (*)(const char* bytes, size_t size);

// The end of a line's opening: a line that carries telnet starts it in its
// mode and sends the door's offers. False when the line was found gone.
bool startLineProtocol(LineProtocol& line, SendNow send);
// Bytes the line received go into the queue, decoded when the line carries
// telnet. They are the caller's keys, the password's among them: `bytes` and
// the decoded copy are wiped once taken.
void takeReceived(LineProtocol& line, char* bytes, size_t size);
// Telnet's queued answers go out as far as the line takes them at once: a
// client that reads nothing gets them ahead of the next screen bytes. False
// when the line was found gone.
bool flushTelnetNow(SendNow send);
// `bytes` as they travel on the line, after the answers still queued,
// appended to `wire`.
void encodeForLine(const LineProtocol& line, const std::string& bytes, std::string* wire);
// The line is closing: the protocol's state is forgotten and every received
// byte not yet read is dropped.
void stopLineProtocol(LineProtocol& line);
