// The scripted caller's line: bytes come from the script and go to the
// record; its carrier drops when the script says.
#include <algorithm>
#include <string>

#include "line/line_choice.h"
#include "line/line_name.h"
#include "line/serial_device.h"
#include "platform/fake/fake_state.h"

// The caller's line

// Which ports have a line is read as the POSIX line reads it: COM1 to COM4
// always, any other port from 1 up when its TOLVANE_COMn names one, and the
// line the run's choice hands over in place of its port's default. (On
// Windows every port has a name of its own, \\.\COMn, to try.)
bool deviceOpen(int port, std::string* reason) {
  if (!fakeState().failOpen.empty()) {
    *reason = fakeState().failOpen;
    return false;
  }
  LineName name;
  const std::string scripted = port >= 1 && port <= 4 ? "scripted line" : "";
  if (!lineNameFor(port, fakeState().record.chosenLine, scripted, {9, "descriptor"}, &name, reason))
    return false;
  fakeState().record.portOpen = true;
  fakeState().record.openedPort = port;
  fakeState().record.openedLine = name;
  fakeLog("open " + std::to_string(port));
  return true;
}

bool deviceCarrier() {
  fakeDeliver();
  return fakeState().carrier;
}

bool deviceInputWaiting() {
  fakeDeliver();
  return !fakeState().line.empty();
}

int deviceReadByte() {
  if (fakeState().line.empty()) return 0;
  int byte = fakeState().line.front();
  fakeState().line.pop_front();
  return byte;
}

void deviceDiscardInput() {
  fakeDeliver();
  fakeState().line.clear();
  fakeLog("discard");
}

DeviceWriteResult deviceWrite(const std::string& bytes, int64_t) {
  fakeDeliver();
  if (!fakeState().carrier) return kWriteCarrierLost;
  std::string& remote = fakeState().record.remote;
  size_t room = fakeState().carrierLossAfterSent > remote.size()
                    ? fakeState().carrierLossAfterSent - remote.size()
                    : 0;
  std::string taken = bytes.substr(0, std::min(room, bytes.size()));
  remote += taken;
  if (!taken.empty()) fakeLog("send " + taken);
  if (taken.size() < bytes.size()) {
    fakeState().carrier = false;
    return kWriteCarrierLost;
  }
  return kWriteDone;
}

void chooseLine(const LineChoice& choice) {
  fakeState().record.chosenLine = choice;
  std::string entry = "choose " + std::to_string(choice.port);
  switch (choice.kind) {
    case LineHandedOver::kComPort:
      break;
    case LineHandedOver::kStdio:
      entry += " stdio";
      break;
    case LineHandedOver::kSocket:
      entry += " socket " + std::to_string(choice.handle);
      break;
    case LineHandedOver::kSerialHandle:
      entry += " serial " + std::to_string(choice.handle);
      break;
  }
  fakeLog(entry);
}

// Named as on POSIX, but for the scripted line itself, which is no device
// and is named nowhere (unless a test has it stand for the port's own
// device): so a run's messages are its stages' own unless a variable or the
// door information file names the line.
std::string chosenLineText() {
  const LineChoice& chosen = fakeState().record.chosenLine;
  LineName name;
  std::string reason;
  const std::string device = fakeState().lineIsDefault ? "scripted line" : "";
  if (chosen.port < 1 ||
      !lineNameFor(chosen.port, chosen, device, {9, "descriptor"}, &name, &reason))
    return "";
  return lineAssignment(chosen.port, name);
}

// The scripted line is no descriptor.
int chosenLineDescriptor() { return -1; }

bool chosenLineIsDefault() {
  const LineChoice& chosen = fakeState().record.chosenLine;
  LineName name;
  std::string reason;
  return fakeState().lineIsDefault && chosen.port >= 1 && chosen.port <= 4 &&
         lineNameFor(chosen.port, chosen, "scripted line", {9, "descriptor"}, &name, &reason) &&
         name.source == kDefaultLineSource;
}

void deviceSetDtr(bool raised) { fakeLog(raised ? "dtr 1" : "dtr 0"); }

void deviceShutDown() { fakeLog("shutdown"); }

void deviceClose() {
  fakeState().record.portOpen = false;
  fakeLog("close");
}

std::string lineDevicePath() { return ""; }

// The scripted platform keeps the run in one process.
void giveUpChosenLine(int64_t) {}
