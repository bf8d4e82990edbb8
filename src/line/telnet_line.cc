// The telnet protocol, the same on every platform: a byte-at-a-time parser
// whose whole state is a few bytes, and a bounded queue of answers, so that
// no input (a flood of negotiations, a subnegotiation that never ends) makes
// the door keep more.
// Options are negotiated by the "Q method" (RFC 1143) cut down to what the
// door needs: it asks for nothing but its two offers at the start and never
// asks for an option off, so an option is off, on, or offered and not yet
// answered, and only the three options the door can have on keep a state.
// Every other option stays off on both sides for the whole call: a request
// for it is refused each time, a refusal of it is taken without a word.
// Nothing the caller sends can start anything the door did not offer: a
// compression start (IAC SB COMPRESS2 IAC SE) is one more subnegotiation,
// skipped like the rest.
#include "line/telnet_line.h"

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

constexpr unsigned char kBinary = 0;
constexpr unsigned char kEcho = 1;
constexpr unsigned char kSga = 3;

enum Q : unsigned char { kNo, kYes, kWantYes };

enum State : unsigned char {
  kData,
  kCommand,            // after IAC
  kOption,             // after IAC and a negotiation verb
  kSubOption,          // after IAC SB: the option's code, whatever its value
  kSubnegotiation,     // inside, up to IAC SE
  kSubnegotiationIac,  // IAC inside: SE ends it, anything else stays inside
};

struct Protocol {
  bool active = false;
  TelnetMode mode = TelnetMode::kNegotiating;
  State state = kData;
  unsigned char verb = 0;
  bool afterCr = false;
  // Binary, echo and go-ahead suppression, in that order: the door's side
  // and the caller's.
  Q door[3] = {};
  Q caller[3] = {};
};

Protocol protocol;
std::string outgoing;

// The state of one side of `option`, or null for a side that is never on:
// the door echoes (the mask), suppresses go-ahead and may send binary; the
// caller may suppress go-ahead and send binary, but its echo is refused, so
// the password it types never shows on its own screen.
Q* sideOf(bool doorSide, unsigned char option) {
  Q* side = doorSide ? protocol.door : protocol.caller;
  switch (option) {
    case kBinary:
      return &side[0];
    case kEcho:
      return doorSide ? &side[1] : nullptr;
    case kSga:
      return &side[2];
    default:
      return nullptr;
  }
}

void send(unsigned char verb, unsigned char option) {
  if (outgoing.size() + 3 > kTelnetMaxQueued) return;
  outgoing.push_back(static_cast<char>(kIac));
  outgoing.push_back(static_cast<char>(verb));
  outgoing.push_back(static_cast<char>(option));
}

// The caller's WILL or WONT (about its own side) or DO or DONT (about the
// door's): a request that would change the option is answered once, with a
// yes when that side may be on and a no otherwise; an answer to the door's
// own offer, or a request for what already holds, only settles the state.
void negotiate(unsigned char verb, unsigned char option) {
  const bool doorSide = verb == kDo || verb == kDont;
  const bool on = verb == kWill || verb == kDo;
  const unsigned char yes = doorSide ? kWill : kDo;
  const unsigned char no = doorSide ? kWont : kDont;
  Q* q = sideOf(doorSide, option);
  if (q == nullptr) {
    if (on) send(no, option);
    return;
  }
  if (on) {
    if (*q == kNo) send(yes, option);
    *q = kYes;
  } else {
    if (*q == kYes) send(no, option);
    *q = kNo;
  }
}

// A client sends Enter as CR NUL or CR LF; the door must see one CR for
// either. In plain mode the bytes are the host's, as it relays them.
void appendData(unsigned char byte, std::string* data) {
  if (protocol.mode == TelnetMode::kNegotiating) {
    if (protocol.afterCr && (byte == '\0' || byte == '\n')) {
      protocol.afterCr = false;
      return;
    }
    protocol.afterCr = byte == '\r';
  }
  data->push_back(static_cast<char>(byte));
}

void receiveByte(unsigned char byte, std::string* data) {
  switch (protocol.state) {
    case kData:
      if (byte == kIac) {
        protocol.state = kCommand;
      } else {
        appendData(byte, data);
      }
      break;
    case kCommand:
      if (byte == kIac) {
        appendData(byte, data);
        protocol.state = kData;
      } else if (byte >= kWill) {
        protocol.verb = byte;
        protocol.state = kOption;
      } else if (byte == kSb) {
        protocol.state = kSubOption;
      } else {
        // NOP, go-ahead, interrupt, are-you-there, a stray SE and the like.
        protocol.state = kData;
      }
      break;
    case kOption:
      if (protocol.mode == TelnetMode::kNegotiating) negotiate(protocol.verb, byte);
      protocol.state = kData;
      break;
    case kSubOption:
      protocol.state = kSubnegotiation;
      break;
    case kSubnegotiation:
      if (byte == kIac) protocol.state = kSubnegotiationIac;
      break;
    case kSubnegotiationIac:
      // IAC IAC is an escaped 255 inside; a command after IAC does not end
      // it either, so a client that sends a 255 of its window size
      // unescaped still has the rest skipped, not typed.
      protocol.state = byte == kSe ? kData : kSubnegotiation;
      break;
  }
}

}  // namespace

void telnetStart(TelnetMode mode) {
  telnetStop();
  protocol.active = true;
  protocol.mode = mode;
  if (mode != TelnetMode::kNegotiating) return;
  *sideOf(true, kEcho) = kWantYes;
  *sideOf(true, kSga) = kWantYes;
  send(kWill, kEcho);
  send(kWill, kSga);
}

void telnetStop() {
  protocol = Protocol{};
  outgoing.clear();
}

void telnetReceive(const char* bytes, size_t size, std::string* data) {
  if (!protocol.active) {
    data->append(bytes, size);
    return;
  }
  for (size_t i = 0; i < size; ++i) receiveByte(static_cast<unsigned char>(bytes[i]), data);
}

void telnetEncode(const std::string& bytes, std::string* wire) {
  const bool escape = protocol.active && protocol.mode == TelnetMode::kNegotiating;
  for (char c : bytes) {
    wire->push_back(c);
    if (escape && static_cast<unsigned char>(c) == kIac) wire->push_back(c);
  }
}

std::string& telnetOutgoing() { return outgoing; }
