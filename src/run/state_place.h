// Where the gate keeps what it remembers between runs. The lockout's state
// and the hash checks' slot files lie in the state directory: the
// configuration's own folder, or TOLVANE_STATE_DIR for many gates at once.
// The record of one-time codes lies where every gate on the machine finds
// it whatever its configuration or state directory: the machine's state
// directory, which the package makes (/var/lib/tolvane on POSIX,
// %ProgramData%\TOLVANE on Windows; TOLVANE_CODES_DIR in its place for a
// machine set up otherwise).
#pragma once

#include <string>

// TOLVANE_STATE_DIR with a separator at its end; "" when it is unset.
std::string stateDirectoryFromEnvironment();
// The folder `path` lies in, with a separator at its end ("./" for a bare
// name).
std::string folderOf(const std::string& path);
// The machine's state directory, with a separator at its end.
std::string machineStateDirectory();
