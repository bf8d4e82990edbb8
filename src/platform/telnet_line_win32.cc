// The telnet protocol for a caller's socket, written out for Windows, where
// the door has no telnet library to lean on. Each option is negotiated by
// the "Q method" (RFC 1143) without its queue: a side answers a request only
// when the request changes the option's state, so two ends can never loop
// on each other's answers. What the door does with the data is the network
// virtual terminal's: a client sends Enter as CR NUL or CR LF, and the door
// must see one CR for either; subnegotiations (window size, terminal type)
// carry nothing the door acts on and are skipped whole.
#include "platform/telnet_line_win32.h"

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

// The caller says WILL or WONT about its own side of `option`.
void onHis(bool will, unsigned char option) {
  Q& q = protocol.him[option];
  if (will) {
    if (q == kNo) {
      const bool accept = heMay(option);
      q = accept ? kYes : kNo;
      send(accept ? kDo : kDont, option);
    } else if (q == kWantYes) {
      q = kYes;
    } else if (q == kWantNo) {
      q = kNo;
    }
  } else if (q == kYes) {
    q = kNo;
    send(kDont, option);
  } else {
    q = kNo;
  }
}

// The caller says DO or DONT about the door's side of `option`.
void onOurs(bool enable, unsigned char option) {
  Q& q = protocol.us[option];
  if (enable) {
    if (q == kNo) {
      const bool accept = weOffer(option);
      q = accept ? kYes : kNo;
      send(accept ? kWill : kWont, option);
    } else if (q == kWantYes) {
      q = kYes;
    } else if (q == kWantNo) {
      q = kNo;
    }
  } else if (q == kYes) {
    q = kNo;
    send(kWont, option);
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
          onHis(protocol.verb == kWill, byte);
        } else {
          onOurs(protocol.verb == kDo, byte);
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
