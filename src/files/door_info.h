// The door information file and the one record every format fills, and
// SFDOORS.DAT itself, read from file 2 in three batches with the run's
// decisions between them. Lines 5, 6, 10, 11 and 34 decide the run, lines 2
// (the user's name) and 24 (the node) say who is calling; the others,
// line 3 with the caller's BBS password among them, are read through and
// dropped. Hosts write 32 lines or more: a file that ends anywhere among
// lines 12 to 33 is complete.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_numbers.h"

// How the host hands the caller's line over.
enum class LineHandedOver : int8_t {
  kComPort,       // a COM port number, mapped through TOLVANE_COMn
  kStdio,         // the caller on standard input and output
  kSocket,        // an inherited socket: plain bytes, telnet commands dropped
  kSerialHandle,  // an inherited serial port: carrier and DTR as on a modem
};

// What every format's file gives, in the same terms.
struct DoorInfo {
  int32_t connectionSpeed = 0;  // bps; a speed too large for 32 bits counts as the largest
  int16_t comPort = 0;          // the caller's COM port, for kComPort
  LineHandedOver lineHandedOver = LineHandedOver::kComPort;
  int64_t lineHandle = 0;  // the inherited socket or port, for those two kinds
  // Every field the format has marks a local logon; a file whose fields
  // disagree, or that holds text where a number belongs, is a remote caller.
  bool local = false;
  bool ansi = false;
  bool rip = false;
  int32_t securityLevel = 0;
  bool levelHeld = false;  // the level line held a number (empty or text is no level at all)
  // Who is calling, for the run's record and the lockout's count: the first
  // 64 bytes of each, blanks around them dropped.
  std::string userName;
  std::string node;  // empty when the file names none
};

// SFDOORS.DAT lines 1 to 6.
void readInfoStart(DoorInfo& info);
// Lines 7 to 11.
void readInfoMiddle(DoorInfo& info);
// Lines 12 to 34, then closes file 2.
void readInfoRest(DoorInfo& info);
