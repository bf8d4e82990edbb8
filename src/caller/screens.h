// The prompt and access screens. Each exists in three sets; the caller gets
// the chosen set and the local console always gets set 2. A display file is
// copied line by line without its line ends.
#pragma once

#include <cstdint>
#include <string>

// 1 plain text, 2 ANSI (also the local copy), 3 RIPscrip.
using ScreenSet = int16_t;

// Set 3 for a RIP caller, set 2 for an ANSI caller, set 1 for the rest.
ScreenSet chooseScreenSet(bool ansi, bool rip);

void sendFileLocal(const std::string& path);
void sendFileRemote(const std::string& path);
// One screen: the set-2 file to the local console, then the chosen set's
// file to the caller.
void showScreen(const std::string& localPath, const std::string& remotePath);
