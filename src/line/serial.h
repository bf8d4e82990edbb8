// SerialLink: the caller's COM port as the door run uses it. Port 0 is a
// local run: nothing is opened, sends do nothing, inputWaiting answers 0.
// The carrier-watch mode decides whether a lost carrier signals the
// carrier-loss event: mode 2 (what every open sets) does, any other mode
// does not. A send on a lost carrier gives up in every mode, since the line
// has nowhere to take the rest, so mode 1 (sends give up, no signal) is the
// same as mode 0; the run uses only 2 and, for a local run, 0.
#pragma once

#include <cstdint>
#include <string>

// Opens the caller's port (0 opens nothing), keeping the line's speed, data
// bits, parity and stop bits as the BBS left them, with RTS/CTS flow control.
// Sets the carrier-watch mode to 2. Answers false when the line cannot be
// opened; portOpenError() says why.
bool openPort(int16_t port);
const std::string& portOpenError();
// True while a port is open (never in a local run).
bool portIsOpen();
void setCarrierWatch(int16_t mode);
// Puts the port back as openPort found it; nothing when none is open.
void closePort();
// The caller has gone: a line that a host may hold its own copy of (a
// socket) is shut down both ways; any other line waits for closePort.
void shutDownLine();
void discardInput();
// 1 when a received byte waits. Looks at the carrier first: lost with mode 2,
// it signals the carrier-loss event and answers 0 even when bytes wait.
int16_t inputWaiting();
// The oldest waiting byte, 0 to 255 (0 when none waits); no carrier test.
int16_t readByte();
// Sends the bytes unchanged; on a lost carrier drops the rest (and, with
// mode 2, signals the event).
void sendText(const std::string& text);
// 0 lowers DTR, anything else raises it; the line keeps it after closePort.
void setDtr(int16_t state);

// The step check's side of the link. A lost carrier that the link signals
// (a look or a send that found it gone in mode 2) waits here until the next
// check takes it; taking it clears it.
bool takeCarrierLossSignal();
// The platform gathers a screen's lines to send them in large writes, so a
// line can also be found gone at a step check, after sendText has taken the
// bytes: that is carrier loss while a port is open in mode 2, as a send's
// own loss is, and the check signals it.
bool gatheredSendLossSignals();
// The tick by which a send gives up when the line takes nothing (the run
// timer's next expiry, which the step sets as it moves; none at first): a
// peer that stops reading must not hold the gate open past its timer.
void setSendDeadline(int64_t tick);
