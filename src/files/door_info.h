// The door information file SFDOORS.DAT, read from file 2 in three batches
// with the run's decisions between them. Only lines 5, 6, 10, 11 and 34 are
// kept; the others are read as whole lines and dropped.
#pragma once

#include <cstdint>
#include <string>

// How the host hands the caller's line over.
enum class LineHandedOver : int8_t {
  kComPort,       // a COM port number, mapped through TOLVANE_COMn
  kStdio,         // the caller on standard input and output
  kSocket,        // an inherited socket: plain bytes, telnet commands dropped
  kSerialHandle,  // an inherited serial port: carrier and DTR as on a modem
};

struct DoorInfo {
  int32_t connection = 0;  // 5: connection speed; 0 marks a local run
  int16_t comPort = 0;     // 6: the caller's COM port
  std::string flag10;      // 10: ANSI graphics, TRUE or FALSE
  int32_t gateValue = 0;   // 11: compared with the configured threshold
  std::string flag34;      // 34: RIP graphics; "FALSE" when the file has 33 lines

  // What every other host's file gives, in the same terms.
  LineHandedOver lineHandedOver = LineHandedOver::kComPort;
  int64_t lineHandle = 0;  // the inherited socket or port, for those two kinds
  // Every field the format has marks a local logon; a file whose fields
  // disagree, or cannot be read, is a remote caller.
  bool local = false;
  bool ansi = false;
  bool rip = false;
  int32_t securityLevel = 0;
  // The level line held a number and it, and every line before it, was read
  // without an error: only then can the level let a caller through.
  bool levelKnown = false;
  std::string userName;  // for the run's record only
  std::string node;      // likewise; empty when the file names none
};

// Lines 1 to 6.
void readInfoStart(DoorInfo& info);
// Lines 7 to 11.
void readInfoMiddle(DoorInfo& info);
// Lines 12 to 34, then closes file 2.
void readInfoRest(DoorInfo& info);
