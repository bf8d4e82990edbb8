// CHAIN.TXT (32 lines; some hosts write 30): 2 the alias, 11 the security
// level, 14 ANSI (1 or 0), 15 remote (1 or 0), 20 the rate ("KB" for a local
// logon), 21 the COM port. Nothing behind line 21 is read.
#pragma once

#include "files/door_info.h"

// Lines 1 to 21: everything the run uses, before its first decision.
void readChainStart(DoorInfo& info);
// Closes file 2.
void readChainRest(DoorInfo& info);
