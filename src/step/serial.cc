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

// The platform gathers a screen's lines to send them in large writes, so a
// line can also be found gone at a step check, after sendText has taken the
// bytes: the check signals it as sendText itself would.
void tellStepCheck() { setGatheredSendLossSignals(open && signalsLoss); }

}  // namespace

bool openPort(int16_t port) {
  signalsLoss = true;
  openError.clear();
  if (port != 0) {
    if (open) closePort();
    open = deviceOpen(port, &openError);
  }
  tellStepCheck();
  return port == 0 || open;
}

const std::string& portOpenError() { return openError; }

bool portIsOpen() { return open; }

void setCarrierWatch(int16_t mode) {
  signalsLoss = mode == 2;
  tellStepCheck();
}

void closePort() {
  if (!open) return;
  deviceClose();
  open = false;
  tellStepCheck();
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

void setDtr(int16_t state) {
  if (open) deviceSetDtr(state != 0);
}
