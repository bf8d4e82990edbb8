// DORINFOx.DEF (13 lines; x the node): 4 the COM port ("COM0" or a bare 0
// local), 5 the rate ("2400 BAUD,N,8,1"), 7 and 8 the user's first and last
// name, 10 the graphics (any nonzero value is ANSI), 11 the security level.
// The node is the file name's own character; nothing behind line 11 is read.
#pragma once

#include <string>

#include "files/door_info.h"

// Lines 1 to 5: the line and whether the logon is local; the node from
// `path`.
void readDorinfoStart(DoorInfo& info, const std::string& path);
// Lines 6 to 11: the user, the graphics and the level.
void readDorinfoMiddle(DoorInfo& info);
// Closes file 2.
void readDorinfoRest(DoorInfo& info);
