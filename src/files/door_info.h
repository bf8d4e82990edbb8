// The door information file SFDOORS.DAT, read from file 2 in three batches
// with the run's decisions between them. Lines 5, 6, 10, 11 and 34 are
// kept, and the start of lines 2 and 24 (the user and the node); the others
// are read through and dropped. Hosts write 32 lines
// or more: a file that ends anywhere among lines 12 to 33 is complete.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_numbers.h"

struct DoorInfo {
  int32_t connection = 0;   // 5: connection speed
  bool localLogon = false;  // 5 held the number 0 (text, or nothing read, is a speed)
  int16_t comPort = 0;      // 6: the caller's COM port
  std::string flag10;       // 10: ANSI graphics, TRUE or FALSE
  int32_t gateValue = 0;    // 11: compared with the configured threshold
  bool gateHeld = false;    // 11 held a number (empty or text is no level at all)
  std::string flag34;       // 34: RIP graphics; "FALSE" when the file has no line 34
  // Who is calling, for the lockout's count: the first 64 bytes of each.
  std::string userName;  // 2: the user's name
  std::string node;      // 24: the node number; empty when the file ends before it
};

// Lines 1 to 6.
void readInfoStart(DoorInfo& info);
// Lines 7 to 11.
void readInfoMiddle(DoorInfo& info);
// Lines 12 to 34, then closes file 2.
void readInfoRest(DoorInfo& info);
