// The serial-link rules over the platform's line: local runs, the
// carrier-watch mode and the carrier-loss signal. The signal is raised here,
// on the flow's own behalf, and acted on only at the next step check.
#include "platform/serial.h"

#include "platform/serial_device.h"
#include "run/step_events.h"

namespace {

bool open = false;
int16_t watchMode = 0;
std::string openError;

}  // namespace

bool openPort(int16_t port, int16_t& irqLine, int16_t dataBits, int16_t parity, int32_t speed,
              int16_t flowControl, int16_t access) {
  // The door always keeps the line as the BBS left it (speed 0), with RTS/CTS
  // on a directly driven port; the platform's open does exactly that.
  (void)irqLine, (void)dataBits, (void)parity, (void)speed, (void)flowControl, (void)access;
  watchMode = 2;
  openError.clear();
  if (port == 0) return true;
  if (open) closePort();
  if (!deviceOpen(port, &openError)) return false;
  open = true;
  return true;
}

const std::string& portOpenError() { return openError; }

void setCarrierWatch(int16_t mode) { watchMode = mode; }

void closePort() {
  if (!open) return;
  deviceClose();
  open = false;
}

void discardInput() {
  if (open) deviceDiscardInput();
}

int16_t inputWaiting() {
  if (!open) return 0;
  if (!deviceCarrier() && watchMode == 2) {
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
  if (result == kWriteCarrierLost && watchMode == 2) signalCarrierLoss();
}

void lineLostWhileSending() {
  if (open && watchMode == 2) signalCarrierLoss();
}

void setDtr(int16_t state) {
  if (open) deviceSetDtr(state != 0);
}

bool portIsOpen() { return open; }
