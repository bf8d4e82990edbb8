#include "tests/oracle/telnet_oracle.h"

// libtelnet's header uses size_t without declaring it, so <cstddef> has to
// come first, against the usual order of includes.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on

#include <cstring>

#include "line/telnet_line.h"

namespace {

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void appendData(TelnetOracle* oracle, const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char byte = bytes[i];
    if (oracle->afterCr && (byte == '\0' || byte == '\n')) {
      oracle->afterCr = false;
      continue;
    }
    oracle->afterCr = byte == '\r';
    oracle->data.push_back(byte);
  }
}

void depart(TelnetOracle* oracle, OracleDeparture departure) {
  if (oracle->departure == OracleDeparture::kNone) oracle->departure = departure;
}

void onEvent(telnet_t*, telnet_event_t* event, void* context) {
  auto* oracle = static_cast<TelnetOracle*>(context);
  switch (event->type) {
    case TELNET_EV_DATA:
      appendData(oracle, event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      (oracle->wire != nullptr ? oracle->wire : &oracle->sent)
          ->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_COMPRESS:
      if (event->compress.state == 1) depart(oracle, OracleDeparture::kCompression);
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // The library's events carry no error code (it is always 0), only its
      // message.
      if (std::strstr(event->error.msg, "subnegotiation buffer size limit") != nullptr) {
        depart(oracle, OracleDeparture::kOverflow);
      }
      if (std::strstr(event->error.msg, "after IAC inside SB") != nullptr) {
        depart(oracle, OracleDeparture::kCommandInSubnegotiation);
      }
      break;
    default:
      break;
  }
}

}  // namespace

const char* departureName(OracleDeparture departure) {
  switch (departure) {
    case OracleDeparture::kNone:
      return "none";
    case OracleDeparture::kCompression:
      return "compression";
    case OracleDeparture::kOverflow:
      return "overflow";
    case OracleDeparture::kCommandInSubnegotiation:
      return "a command inside a subnegotiation";
  }
  return "?";
}

void oracleStart(TelnetOracle* oracle) {
  oracleStop(oracle);
  oracle->telnet = telnet_init(kOptions, onEvent, 0, oracle);
  telnet_negotiate(oracle->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(oracle->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
}

void oracleStop(TelnetOracle* oracle) {
  if (oracle->telnet != nullptr) telnet_free(oracle->telnet);
  *oracle = TelnetOracle{};
}

void oracleReceive(TelnetOracle* oracle, const char* bytes, size_t size) {
  telnet_recv(oracle->telnet, bytes, size);
}

void oracleEncode(TelnetOracle* oracle, const std::string& bytes, std::string* wire) {
  oracle->wire = wire;
  telnet_send(oracle->telnet, bytes.data(), bytes.size());
  oracle->wire = nullptr;
}

TelnetComparison compareWithOracle(const std::string& stream) {
  TelnetComparison c;
  TelnetOracle oracle;
  oracleStart(&oracle);
  telnetStart(TelnetMode::kNegotiating);
  c.doorSent = telnetOutgoing();
  telnetOutgoing().clear();
  std::string given;  // the stream as the library has been given it
  for (; c.compared < stream.size(); ++c.compared) {
    const char byte = stream[c.compared];
    const size_t dataBefore = oracle.data.size();
    const size_t sentBefore = oracle.sent.size();
    given.push_back(byte);
    oracleReceive(&oracle, &byte, 1);
    if (oracle.departure == OracleDeparture::kCommandInSubnegotiation) {
      // The door reads IAC and any byte but SE inside a subnegotiation as it
      // reads IAC IAC there: both stay inside. The library is given the
      // stream that way again from its start; only bytes inside
      // subnegotiations change, so its data and answers so far stay.
      given.back() = static_cast<char>(TELNET_IAC);
      oracleStart(&oracle);
      for (char b : given) oracleReceive(&oracle, &b, 1);
      c.commandsRewritten = true;
    }
    if (oracle.departure != OracleDeparture::kNone) {
      // What the library makes of the byte where it departs is left out,
      // and the door is not fed that byte.
      oracle.data.resize(dataBefore);
      oracle.sent.resize(sentBefore);
      break;
    }
    telnetReceive(&byte, 1, &c.doorData);
    c.doorSent += telnetOutgoing();
    telnetOutgoing().clear();
  }
  c.departure = oracle.departure;
  c.oracleData = oracle.data;
  c.oracleSent = oracle.sent;
  // What goes out does not hang on what came in: the whole stream is sent
  // as the door's own bytes.
  telnetEncode(stream, &c.doorWire);
  oracleEncode(&oracle, stream, &c.oracleWire);
  telnetStop();
  oracleStop(&oracle);
  return c;
}
