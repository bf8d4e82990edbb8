// The one record every door information file's format fills, in the same
// terms: the caller's speed and line, the screen set's flags, the level and
// who is calling.
#pragma once

#include <cstdint>
#include <string>

#include "line/line_choice.h"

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
  // Why the local or the level pass may not rest on the lines it decides
  // on, "" when it may: each such line must be its value alone, as hosts
  // write it ("line 11 is not a plain number from 0 to 32767").
  std::string localDoubt;
  std::string levelDoubt;
  // Who is calling, for the run's record and the lockout's count: the first
  // 64 bytes of each, blanks around them dropped.
  std::string userName;
  std::string node;  // empty when the file names none
  // The file has a node line, which may be empty or blanks: then it names
  // no node that can be shown to be this one.
  bool nodeLine = false;
  // The whole name, however long, as the lockout counts it (files/name_key.h);
  // 0 when the file names nobody.
  uint64_t userNameKey = 0;
};
