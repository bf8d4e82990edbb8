// The serial-link rules over the platform's line: local runs, the
// carrier-watch mode and the carrier-loss signal. The signal is raised here,
// on the flow's own behalf, and acted on only at the next step check.
#include "step/serial.h"

#include "platform/serial_device.h"
#include "step/step_events.h"

namespace {

bool open = false;
bool signalsLoss = false;  // the carrier-watch mode is 2
std::string openError;

}  // namespace

bool openPort(int16_t port) {
  signalsLoss = true;
  openError.clear();
  if (port == 0) return true;
  if (open) closePort();
  if (!deviceOpen(port, &openError)) return false;
  open = true;
  return true;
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
  DeviceWriteResult result = deviceWrite(text, timerDeadline());
  if (result == kWriteCarrierLost && signalsLoss) signalCarrierLoss();
}

void lineLostWhileSending() {
  if (open && signalsLoss) signalCarrierLoss();
}

void setDtr(int16_t state) {
  if (open) deviceSetDtr(state != 0);
}
