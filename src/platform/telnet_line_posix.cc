// The telnet protocol for a caller's socket, over libtelnet: it parses the
// commands, keeps the option states (RFC 1143) and escapes 0xFF. What it
// leaves to us is the network virtual terminal's line end: a client sends
// Enter as CR NUL or CR LF, and the door must see one CR for either.
// libtelnet's header uses size_t without declaring it, so <cstddef> has to
// come first, against the usual order of includes.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on

#include "platform/telnet_line.h"

namespace {

// The door echoes (the mask) and never waits for go-ahead; binary is
// accepted when the client asks, since the door sends its bytes unchanged
// either way. Anything not listed is refused by the library.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

telnet_t* state = nullptr;
std::string outgoing;
// Where the library's bytes for the wire go: the queue, or the caller of
// telnetEncode while it runs.
std::string* sink = &outgoing;
// Where received data goes while telnetReceive runs.
std::string* received = nullptr;
// The last data byte was a CR: a NUL or LF right after it belongs to it.
bool afterCr = false;

void appendData(const char* bytes, size_t size) {
  if (received == nullptr) return;
  for (size_t i = 0; i < size; ++i) {
    char byte = bytes[i];
    if (afterCr && (byte == '\0' || byte == '\n')) {
      afterCr = false;
      continue;
    }
    afterCr = byte == '\r';
    received->push_back(byte);
  }
}

void onEvent(telnet_t*, telnet_event_t* event, void*) {
  switch (event->type) {
    case TELNET_EV_DATA:
      appendData(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      sink->append(event->data.buffer, event->data.size);
      break;
    default:
      // Commands (interrupt, erase, are-you-there), subnegotiations and the
      // library's protocol warnings carry nothing the door acts on.
      break;
  }
}

}  // namespace

void telnetStart() {
  telnetStop();
  state = telnet_init(kOptions, onEvent, 0, nullptr);
  if (state == nullptr) return;
  telnet_negotiate(state, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(state, TELNET_WILL, TELNET_TELOPT_SGA);
}

void telnetStop() {
  if (state != nullptr) telnet_free(state);
  state = nullptr;
  outgoing.clear();
  afterCr = false;
}

void telnetReceive(const char* bytes, size_t size, std::string* data) {
  if (state == nullptr) {
    data->append(bytes, size);
    return;
  }
  received = data;
  telnet_recv(state, bytes, size);
  received = nullptr;
}

void telnetEncode(const std::string& bytes, std::string* wire) {
  if (state == nullptr) {
    wire->append(bytes);
    return;
  }
  sink = wire;
  telnet_send(state, bytes.data(), bytes.size());
  sink = &outgoing;
}

std::string& telnetOutgoing() { return outgoing; }
