// The door's telnet on arbitrary byte streams from a caller, the whole input
// being the stream. Beyond not crashing, every input must keep:
//  - the door and libtelnet (set up as the door's peer) leave the same data
//    and answer the same bytes, up to where the library departs from the
//    door on purpose (tests/oracle/telnet_oracle.h), and send the stream
//    the same way;
//  - the door's data and answers do not depend on how the stream is cut
//    into reads;
//  - every answer is one whole negotiation, and none turns on an option the
//    door does not have (WILL only for binary, echo and go-ahead
//    suppression, DO only for binary and go-ahead suppression): nothing the
//    caller sends starts compression or anything else;
//  - neither the data nor the answers outgrow the stream;
//  - in plain mode nothing is offered, answered or escaped, and the data is
//    the negotiating mode's data before CR NUL and CR LF are read as CR.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "line/telnet_line.h"
#include "tests/oracle/telnet_oracle.h"

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWill = 251;

struct Decoded {
  std::string data;
  std::string answers;
};

// The stream in reads whose sizes come from `cut` (0: all at once).
Decoded decode(TelnetMode mode, const std::string& stream, uint32_t cut) {
  Decoded d;
  telnetStart(mode);
  telnetOutgoing().clear();
  size_t at = 0;
  while (at < stream.size()) {
    size_t size = stream.size() - at;
    if (cut != 0) {
      cut = cut * 1103515245u + 12345u;
      size = 1 + (cut >> 16) % size;
    }
    telnetReceive(stream.data() + at, size, &d.data);
    at += size;
  }
  d.answers = telnetOutgoing();
  telnetStop();
  return d;
}

bool turnsOnOnlyWhatTheDoorHas(const std::string& answers) {
  if (answers.size() % 3 != 0) return false;
  for (size_t i = 0; i < answers.size(); i += 3) {
    const auto verb = static_cast<unsigned char>(answers[i + 1]);
    const auto option = static_cast<unsigned char>(answers[i + 2]);
    if (static_cast<unsigned char>(answers[i]) != kIac || verb < kWill) return false;
    if (verb == kWill && option != 0 && option != 1 && option != 3) return false;
    if (verb == kDo && option != 0 && option != 3) return false;
  }
  return true;
}

std::string readCrAsTheDoorDoes(const std::string& bytes) {
  std::string out;
  bool afterCr = false;
  for (char byte : bytes) {
    if (afterCr && (byte == '\0' || byte == '\n')) {
      afterCr = false;
      continue;
    }
    afterCr = byte == '\r';
    out.push_back(byte);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string stream(reinterpret_cast<const char*>(bytes), size);
  const std::string input = printable(stream);

  const TelnetComparison c = compareWithOracle(stream);
  if (c.doorData != c.oracleData)
    ruleBroken("the door and the library leave the same data",
               input + "\ndoor    " + printable(c.doorData) + "\nlibrary " +
                   printable(c.oracleData) + "\nafter " + std::to_string(c.compared) + " bytes");
  if (c.doorSent != c.oracleSent)
    ruleBroken("the door and the library answer the same",
               input + "\ndoor    " + printable(c.doorSent) + "\nlibrary " +
                   printable(c.oracleSent) + "\nafter " + std::to_string(c.compared) + " bytes");
  if (c.doorWire != c.oracleWire) ruleBroken("the door and the library send data the same", input);

  const Decoded whole = decode(TelnetMode::kNegotiating, stream, 0);
  for (uint32_t cut : {1u, static_cast<uint32_t>(size) + 7u}) {
    const Decoded pieces = decode(TelnetMode::kNegotiating, stream, cut);
    if (pieces.data != whole.data || pieces.answers != whole.answers)
      ruleBroken("how the stream is cut into reads changes nothing",
                 input + "\nwhole  " + printable(whole.data) + " " + printable(whole.answers) +
                     "\npieces " + printable(pieces.data) + " " + printable(pieces.answers));
  }
  if (!turnsOnOnlyWhatTheDoorHas(whole.answers))
    ruleBroken("answers turn on only what the door has",
               input + " gave " + printable(whole.answers));
  if (whole.data.size() > size || whole.answers.size() > size)
    ruleBroken("neither data nor answers outgrow the stream", input);

  const Decoded plain = decode(TelnetMode::kPlain, stream, 0);
  const Decoded plainPieces = decode(TelnetMode::kPlain, stream, static_cast<uint32_t>(size) + 3u);
  if (!plain.answers.empty()) ruleBroken("plain mode answers nothing", input);
  if (plainPieces.data != plain.data)
    ruleBroken("how the stream is cut into reads changes nothing in plain mode", input);
  if (readCrAsTheDoorDoes(plain.data) != whole.data)
    ruleBroken("plain data is the negotiating data before the CR rule",
               input + "\nplain       " + printable(plain.data) + "\nnegotiating " +
                   printable(whole.data));
  telnetStart(TelnetMode::kPlain);
  std::string wire;
  telnetEncode(stream, &wire);
  const bool offered = !telnetOutgoing().empty();
  telnetStop();
  if (offered) ruleBroken("plain mode offers nothing", input);
  if (wire != stream) ruleBroken("plain mode sends the door's bytes unchanged", input);
  return 0;
}
