// The serial-link rules over the platform's line: local runs, the
// carrier-watch mode and the carrier-loss signal. The signal is raised here,
// on the flow's own behalf, and taken by the next step check, which acts on
// it: the link stands below the step and never calls it.
#include "line/serial.h"

#include <cstdint>

#include "line/serial_device.h"

namespace {

bool open = false;
bool signalsLoss = false;  // the carrier-watch mode is 2
bool lossSignalled = false;
int64_t sendDeadline = INT64_MAX;
std::string openError;

void signalCarrierLoss() { lossSignalled = true; }

}  // namespace

bool openPort(int16_t port) {
  signalsLoss = true;
  openError.clear();
  if (port != 0) {
    if (open) closePort();
    open = deviceOpen(port, &openError);
  }
  return port == 0 || open;
}

const std::string& portOpenError() { return openError; }

bool portIsOpen() { return open; }

void setCarrierWatch(int16_t mode) { signalsLoss = mode == 2; }

void closePort() {
  if (!open) return;
  deviceClose();
  open = false;
}

void shutDownLine() {
  if (open) deviceShutDown();
}

void discardInput() {
  if (open) deviceDiscardInput();
}

int16_t inputWaiting() {
  if (!open) return 0;
  if (!deviceCarrier() && signalsLoss) {
    signalCarrierLoss();
    return 0;
  }
  return deviceInputWaiting() ? 1 : 0;
}

int16_t readByte() { return open ? static_cast<int16_t>(deviceReadByte()) : 0; }

void sendText(const std::string& text) {
  if (!open || text.empty()) return;
  // A send gives up when the carrier goes, and also when the line has taken
  // nothing for as long as the run has left: a peer that stops reading must
  // not hold the gate open past its timer.
  DeviceWriteResult result = deviceWrite(text, sendDeadline);
  if (result == kWriteCarrierLost && signalsLoss) signalCarrierLoss();
}

void setDtr(int16_t state) {
  if (open) deviceSetDtr(state != 0);
}

bool takeCarrierLossSignal() {
  const bool signalled = lossSignalled;
  lossSignalled = false;
  return signalled;
}

bool gatheredSendLossSignals() { return open && signalsLoss; }

void setSendDeadline(int64_t tick) { sendDeadline = tick; }
