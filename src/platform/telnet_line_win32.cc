// The telnet protocol for a caller's socket, written out for Windows, where
// the door has no telnet library to lean on. Each option is negotiated by
// the "Q method" (RFC 1143) without its queue: a side answers a request only
// when the request changes the option's state, so two ends can never loop
// on each other's answers. What the door does with the data is the network
// virtual terminal's: a client sends Enter as CR NUL or CR LF, and the door
// must see one CR for either; subnegotiations (window size, terminal type)
// carry nothing the door acts on and are skipped whole.
#include "platform/telnet_line.h"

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

enum Q : unsigned char { kNo, kYes, kWantNo, kWantYes };

enum State { kData, kCommand, kOption, kSubnegotiation, kSubnegotiationIac };

struct Protocol {
  bool active = false;
  State state = kData;
  unsigned char verb = 0;
  bool afterCr = false;
  Q us[256] = {};   // the door's side of each option
  Q him[256] = {};  // the caller's side
};

Protocol protocol;
std::string outgoing;

// The door echoes (the mask), suppresses go-ahead and may send binary.
bool weOffer(unsigned char option) {
  return option == kEcho || option == kSga || option == kBinary;
}
// The caller may suppress go-ahead and send binary; its echo is refused, so
// the password it types never shows on its own screen.
bool heMay(unsigned char option) { return option == kSga || option == kBinary; }

void send(unsigned char verb, unsigned char option) {
  outgoing.push_back(static_cast<char>(kIac));
  outgoing.push_back(static_cast<char>(verb));
  outgoing.push_back(static_cast<char>(option));
}

// One side of `option` as the caller asks for it (WILL/WONT about its own
// side, DO/DONT about the door's): a request is answered once, with `yes`
// when that side may be on and `no` otherwise; an answer to the door's own
// request only settles the state.
void negotiate(Q& q, bool enable, bool allowed, unsigned char yes, unsigned char no,
               unsigned char option) {
  if (enable) {
    if (q == kNo) {
      q = allowed ? kYes : kNo;
      send(allowed ? yes : no, option);
    } else if (q == kWantYes) {
      q = kYes;
    } else if (q == kWantNo) {
      q = kNo;
    }
  } else if (q == kYes) {
    q = kNo;
    send(no, option);
  } else {
    q = kNo;
  }
}

void appendData(unsigned char byte, std::string* data) {
  if (protocol.afterCr && (byte == '\0' || byte == '\n')) {
    protocol.afterCr = false;
    return;
  }
  protocol.afterCr = byte == '\r';
  data->push_back(static_cast<char>(byte));
}

}  // namespace

void telnetStart() {
  telnetStop();
  protocol.active = true;
  protocol.us[kEcho] = kWantYes;
  protocol.us[kSga] = kWantYes;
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
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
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
          protocol.state = kSubnegotiation;
        } else {
          // NOP, go-ahead, interrupt, are-you-there and the like.
          protocol.state = kData;
        }
        break;
      case kOption:
        if (protocol.verb == kWill || protocol.verb == kWont) {
          negotiate(protocol.him[byte], protocol.verb == kWill, heMay(byte), kDo, kDont, byte);
        } else {
          negotiate(protocol.us[byte], protocol.verb == kDo, weOffer(byte), kWill, kWont, byte);
        }
        protocol.state = kData;
        break;
      case kSubnegotiation:
        if (byte == kIac) protocol.state = kSubnegotiationIac;
        break;
      case kSubnegotiationIac:
        protocol.state = byte == kSe ? kData : kSubnegotiation;
        break;
    }
  }
}

void telnetEncode(const std::string& bytes, std::string* wire) {
  for (char c : bytes) {
    wire->push_back(c);
    if (protocol.active && static_cast<unsigned char>(c) == kIac) wire->push_back(c);
  }
}

std::string& telnetOutgoing() { return outgoing; }
