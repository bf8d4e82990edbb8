// DOOR.SYS (52 lines; older hosts write the first 31): 1 the COM port
// ("COM0:" local, "COM0:STDIO", "COM0:SOCKETn"), 2 the connection rate,
// 4 the node, 10 the user's name, 14 the caller's BBS password (read through,
// never kept), 15 the security level, 20 the graphics ("GR" ANSI, "RIP").
// Nothing behind line 20 is read.
#pragma once

#include "files/door_info.h"

// Lines 1 and 2: the line and whether the logon is local.
void readDoorSysStart(DoorInfo& info);
// Lines 3 to 15: the node, the user and the level.
void readDoorSysMiddle(DoorInfo& info);
// Lines 16 to 20, then closes file 2.
void readDoorSysRest(DoorInfo& info);
