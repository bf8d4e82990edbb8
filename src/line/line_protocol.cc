/*
 * Moves bytes between a platform's reads and sends and the door, through the telnet layer when the
 * line carries it. Starting comes first, since it queues and sends the offers; stopping comes
 * last. Flushing and encoding share telnet's outgoing queue, so whatever a flush leaves goes ahead
 * of the door's next bytes.
 */
#include "line/line_protocol.h"

#include "base/wipe.h"

bool startLineProtocol(LineProtocol& line, SendNow send) {
  if (!line.telnet) return true;
  telnetStart(line.mode);
  return flushTelnetNow(send);
}

void takeReceived(LineProtocol& line, char* bytes, size_t size) {
  if (line.telnet) {
    // One buffer for the decoded bytes, kept for the run: a caller who
    // floods the line costs no allocation per read.
    static std::string data;
    telnetReceive(bytes, size, &data);
    line.received.add(data);
    // Clearing alone would leave the caller's keys in the memory the buffer keeps.
    wipeBytes(data.data(), data.size());
    data.clear();
  } else {
    line.received.add(bytes, size);
  }
  wipeBytes(bytes, size);
}

bool flushTelnetNow(SendNow send) {
  std::string& pending = telnetOutgoing();
  while (!pending.empty()) {
    const int64_t taken = send(pending.data(), pending.size());
    if (taken < 0) return false;
    if (taken == 0) return true;
    pending.erase(0, static_cast<size_t>(taken));
  }
  return true;
}

void encodeForLine(const LineProtocol& line, const std::string& bytes, std::string* wire) {
  if (!line.telnet) {
    *wire += bytes;
    return;
  }
  *wire += telnetOutgoing();
  telnetOutgoing().clear();
  telnetEncode(bytes, wire);
}

void stopLineProtocol(LineProtocol& line) {
  if (line.telnet) telnetStop();
  line.received.clear();
}
