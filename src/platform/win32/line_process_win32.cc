// Windows keeps the run in one process: it has no fork, and a child that
// took the caller's line would need a restricted token, a job and the line's
// handle handed over, which this door does not build. The run asks itself.
#include <string>

#include "platform/line_process.h"

ProcessSide splitOffLineProcess(std::string*) { return ProcessSide::kOne; }
int64_t peerHandle() { return -1; }
bool sendToPeer(const std::string&) { return false; }
PeerEvent receiveFromPeer(int64_t, std::string* message, bool) {
  message->clear();
  return PeerEvent::kGone;
}
LineProcessEnd awaitLineProcess(int64_t) { return LineProcessEnd{true, true, 0, ""}; }
void passSignalToLineProcess() {}
void killLineProcess() {}
