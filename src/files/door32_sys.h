// DOOR32.SYS, eleven lines: 1 comm type (0 local, 1 serial, 2 telnet), 2 the
// comm or socket handle, 3 the rate, 6 the real name, 7 the alias, 8 the
// security level, 10 the emulation, 11 the node. The file names the line
// itself, so no COM port is involved.
#pragma once

#include "files/door_info.h"

// Lines 1 to 3: the line and whether the logon is local.
void readDoor32Start(DoorInfo& info);
// Lines 4 to 8: the user and the level.
void readDoor32Middle(DoorInfo& info);
// Lines 9 to 11 (11 only when the file has it), then closes file 2.
void readDoor32Rest(DoorInfo& info);
