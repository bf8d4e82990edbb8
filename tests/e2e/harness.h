// Drives the real tolvane binary from outside: the operator on a pty (or a
// pipe for redirected runs), the caller on another pty, a socket pair or the
// door's own standard input and output. Every wait is bounded, and a door
// still running when its test ends is killed, so a hang fails a test instead
// of blocking the suite.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A directory of its own for one run: configuration, door information file
// and six display files, all removed again afterwards.
struct DoorFiles {
  std::string dir;
  // Configuration lines 1 to 12; line 1 defaults to this directory's
  // SFDOORS.DAT, lines 7 to 12 to the six screens below.
  std::vector<std::string> config;
  // SFDOORS.DAT lines 1 to 34.
  std::vector<std::string> info;
  // The six screens by configuration line 7 to 12: prompt 1, 2, 3, access
  // 1, 2, 3. Each is written as given; the door sends lines without ends.
  std::vector<std::string> screens;
};

// A fresh directory with a remote caller on COM1 at 19200, ANSI (set 2),
// password SECRET, three tries, mask "*", threshold 0, level 100.
DoorFiles makeDoorFiles();
// Writes the files (TOLVANE.CFG, SFDOORS.DAT and the screens) into `dir`.
void writeDoorFiles(const DoorFiles& files);
void removeDoorFiles(const DoorFiles& files);
// The bytes the caller receives for a screen: its lines without line ends.
std::string screenAsSent(const std::string& screen);

// One output stream of the door as the harness reads it.
struct Capture {
  int fd = -1;
  std::string data;
  bool ended = false;  // end of file, or EIO: the other side closed
  int endError = 0;    // errno of the read that ended it, 0 for end of file
};

struct Door {
  pid_t pid = -1;
  bool exited = false;
  int status = 0;
  // The operator's pty (its slave is the door's controlling terminal and
  // standard streams), or -1 when standard output is a pipe.
  int operatorMaster = -1;
  int operatorSlave = -1;
  Capture operatorOut;  // the operator pty's output, or the stdout pipe
  Capture errOut;       // the stderr pipe, when there is one
  // The caller's side: a pty master, a socket, or -1.
  int caller = -1;
  int callerSlave = -1;  // held until the door writes its first byte
  Capture callerOut;
  // The ptys' modes just before the door started.
  termios operatorModesAtStart{};
  termios callerModesAtStart{};
};

enum class OperatorSide {
  kPty,          // standard input, output and error on one pty
  kRedirected,   // standard input /dev/null, output and error separate pipes
  kCallerStdio,  // standard input and output are the caller's pty, error a pipe
};

struct DoorStart {
  DoorFiles files;
  std::vector<std::string> args;  // after the program name
  std::vector<std::pair<std::string, std::string>> env;
  OperatorSide operatorSide = OperatorSide::kPty;
  // The caller: a pty whose slave path goes into TOLVANE_COM1 (the default),
  // or a socket end `passFd` the door inherits as descriptor `passFdAs` (3 or
  // more; the harness closes its own copy) with the caller on `peer`.
  bool callerPty = true;
  int passFd = -1;
  int passFdAs = -1;
  int peer = -1;
};

// Starts the door as `start` says; the caller's side is `caller`, whose
// output the harness reads (and which finishDoor closes).
Door startDoor(const DoorStart& start);

// Reads whatever the door has written, for up to `ms` or until `done`
// answers true; answers `done()` at the end.
bool pumpUntil(Door& door, const std::function<bool()>& done, int ms);
// Waits for the door to exit, reading its output meanwhile. Kills it (and
// answers false) when it has not exited within `ms`.
bool waitExit(Door& door, int ms);
// Kills a door that still runs and closes every descriptor of the harness.
void finishDoor(Door& door);

// Types `text` on `fd`. The door throws away what the caller typed before an
// attempt starts, so the first key is repeated until its echo (one more
// `mask` in `echoes`) shows that the attempt is listening; then the rest.
bool typeAttempt(Door& door, int fd, const std::string& text, const Capture& echoes,
                 const std::string& mask);

bool contains(const std::string& haystack, const std::string& needle);
size_t countOf(const std::string& haystack, const std::string& needle);

termios terminalModes(int fd);
bool sameModes(const termios& a, const termios& b);
