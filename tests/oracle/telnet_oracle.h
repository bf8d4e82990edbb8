// libtelnet as a reference for the door's own telnet: the library set up as
// the door's peer (offering WILL ECHO and WILL SGA, accepting binary both
// ways and go-ahead suppression from the caller, refusing the rest), with
// the door's CR NUL and CR LF rule on the data it leaves. A stream is fed to
// both a byte at a time, and both must leave the same data, answer the same
// bytes and send the door's own bytes the same way.
// Where the library departs from the door on purpose:
//  - compression: IAC SB COMPRESS2 IAC SE, never offered, makes the library
//    inflate everything after it; the door never starts anything it did not
//    offer. The comparison stops at that SE.
//  - overflow: a subnegotiation longer than the library's buffer (16 KiB)
//    spills its rest into the data; the door skips any length whole. The
//    comparison stops at the byte that overflows.
//  - a command inside a subnegotiation (IAC and anything but IAC or SE) ends
//    it for the library, which then acts on the command and takes what
//    follows as data; for the door only IAC SE ends it, so a client's
//    unescaped 255 (a window size of 255) never lets the rest through. The
//    library is given such a command as IAC IAC, which the door reads the
//    same way, and the comparison goes on.
#pragma once

#include <cstddef>
#include <string>

struct telnet_t;

enum class OracleDeparture { kNone, kCompression, kOverflow, kCommandInSubnegotiation };

const char* departureName(OracleDeparture departure);

struct TelnetOracle {
  telnet_t* telnet = nullptr;
  std::string data;  // the caller's data, CR NUL and CR LF read as CR
  std::string sent;  // the offers and answers, in order
  bool afterCr = false;
  OracleDeparture departure = OracleDeparture::kNone;  // the first one met
  std::string* wire = nullptr;  // where sent bytes go while oracleEncode runs
};

// Sets the library up afresh and queues its offers in `sent`.
void oracleStart(TelnetOracle* oracle);
void oracleStop(TelnetOracle* oracle);
void oracleReceive(TelnetOracle* oracle, const char* bytes, size_t size);
void oracleEncode(TelnetOracle* oracle, const std::string& bytes, std::string* wire);

// One stream through the door (negotiating mode) and the library.
struct TelnetComparison {
  size_t compared = 0;  // bytes fed to both: all, or up to the departure
  OracleDeparture departure = OracleDeparture::kNone;  // why it stopped early
  bool commandsRewritten = false;                      // a command inside a subnegotiation was met
  std::string doorData, oracleData;
  std::string doorSent, oracleSent;  // offers and answers
  std::string doorWire, oracleWire;  // the stream itself sent as data
  bool agree() const {
    return doorData == oracleData && doorSent == oracleSent && doorWire == oracleWire;
  }
};
TelnetComparison compareWithOracle(const std::string& stream);
