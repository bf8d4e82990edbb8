// SFDOORS.DAT itself, read from file 2 in three batches with the run's
// decisions between them. Lines 5, 6, 10, 11 and 34 decide the run, lines 2
// (the user's name) and 24 (the node) say who is calling; the others,
// line 3 with the caller's BBS password among them, are read through and
// dropped. Hosts write 32 lines or more: a file that ends anywhere among
// lines 12 to 33 is complete.
#pragma once

#include "files/door_info.h"

// SFDOORS.DAT lines 1 to 6.
void readInfoStart(DoorInfo& info);
// Lines 7 to 11.
void readInfoMiddle(DoorInfo& info);
// Lines 12 to 34, then closes file 2.
void readInfoRest(DoorInfo& info);
