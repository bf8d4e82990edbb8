// The door information file SFDOORS.DAT, read from file 2 in three batches
// with the run's decisions between them. Only lines 5, 6, 10, 11 and 34 are
// kept; the others are read as whole lines and dropped.
#pragma once

#include <cstdint>
#include <string>

struct DoorInfo {
  int32_t connection = 0;  // 5: connection speed; 0 marks a local run
  int16_t comPort = 0;     // 6: the caller's COM port
  std::string flag10;      // 10: ANSI graphics, TRUE or FALSE
  int32_t gateValue = 0;   // 11: compared with the configured threshold
  std::string flag34;      // 34: RIP graphics; "FALSE" when the file has 33 lines
};

// Lines 1 to 6.
void readInfoStart(DoorInfo& info);
// Lines 7 to 11.
void readInfoMiddle(DoorInfo& info);
// Lines 12 to 34, then closes file 2.
void readInfoRest(DoorInfo& info);
