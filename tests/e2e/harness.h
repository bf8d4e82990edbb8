// Drives the real tolvane binary from outside: the operator on a pty (or a
// pipe for redirected runs), the caller on another pty, a socket pair or the
// door's own standard input and output. Every wait is bounded, and a door
// still running when its test ends is killed, so a hang fails a test instead
// of blocking the suite.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// upperCased, as the door upper-cases the caller's keys.
#include "base/text.h"
#include "caller/run_outcome.h"

// A directory of its own for one run of the real binary: configuration,
// door information file and six display files, all removed again
// afterwards. (The in-process tests write their files, tests/support's
// DoorFiles, into the test's working directory instead.)
struct DoorDirectory {
  std::string dir;
  // Configuration lines 1 to 12; line 1 defaults to this directory's
  // SFDOORS.DAT, lines 7 to 12 to the six screens below.
  std::vector<std::string> config;
  // SFDOORS.DAT lines 1 to 34.
  std::vector<std::string> info;
  // The six screens by configuration line 7 to 12: prompt 1, 2, 3, access
  // 1, 2, 3. Each is written as given; the door sends lines without ends.
  std::vector<std::string> screens;
  // What ends each line of the configuration and of SFDOORS.DAT.
  std::string lineEnd = "\r\n";
  // Another host's door information file, written byte for byte under this
  // name in the directory, and named on configuration line 1, when set.
  std::string dropName;
  std::string dropBytes;
};

// A fresh directory with a remote caller on COM1 at 19200, ANSI (set 2),
// password SECRET, three tries, mask "*", threshold 0, level 100.
DoorDirectory makeDoorDirectory();
// Writes the files (TOLVANE.CFG, SFDOORS.DAT and the screens) into `dir`.
void writeDoorFiles(const DoorDirectory& files);
void removeDoorDirectory(const DoorDirectory& files);
// The bytes the caller receives for a screen: its lines without line ends.
std::string screenAsSent(const std::string& screen);

// One output stream of the door as the harness reads it.
struct Capture {
  int fd = -1;
  std::string data;
  bool ended = false;  // end of file, or EIO: the other side closed
  int endError = 0;    // errno of the read that ended it, 0 for end of file
  // Reading stops once `data` holds this many bytes: a side that takes no
  // more, so that what the door still sends waits in the line.
  size_t limit = static_cast<size_t>(-1);
};

struct Door {
  pid_t pid = -1;
  bool exited = false;
  int status = 0;
  // The door's own peak resident size in KiB (-1 before the first look):
  // its high-water mark since it started the binary, looked at each time
  // the harness looks for its exit, so the last look is at its end. (The
  // rusage figures of a reaped child count the pages of the test process
  // that the child held between fork and exec as well, and a test process
  // that has run many tests holds many.)
  long peakKb = -1;
  // The operator's pty (its slave is the door's controlling terminal and
  // standard streams), or -1 when standard output is a pipe.
  int operatorMaster = -1;
  int operatorSlave = -1;
  Capture operatorOut;  // the operator pty's output, or the stdout pipe
  Capture errOut;       // the stderr pipe, when there is one
  // The caller's side: a pty master, a socket, or -1.
  int caller = -1;
  int callerSlave = -1;  // held until the door writes its first byte
  std::string callerSlavePath;
  Capture callerOut;
  // The ptys' modes just before the door started.
  termios operatorModesAtStart{};
  termios callerModesAtStart{};
  // What must never show on any side: the configured password and every
  // attempt typed through typeAttempt (tests may add more), and the run's
  // screens, in which a secret cannot be told from the screen itself.
  std::vector<std::string> secrets;
  std::vector<std::string> screens;
  bool secretsChecked = false;
};

enum class OperatorSide {
  kPty,             // standard input, output and error on one pty
  kRedirected,      // standard input /dev/null, output and error separate pipes
  kCallerStdio,     // standard input and output are the caller's pty, error a pipe
  kCallerTerminal,  // standard input, output and error are all the caller's pty
  // As kPty, but the door is a background job of a job-control shell on that
  // pty, which has TOSTOP set: the pty's foreground group is the shell's, the
  // door's own group is another one of its session. The shell stands in
  // front of the door, so Door::pid is the shell's; it exits as the door
  // did, with kDoorWasStopped if the door was ever stopped.
  kPtyInBackground,
  // Standard input and output /dev/null, error a pipe, no controlling
  // terminal: a host that hands the door its caller on a socket alone.
  kNullWithErrorPipe,
  // Standard input, output and error are DoorStart::sharedTerminal, a
  // terminal the test holds and may give several doors at once (a host that
  // runs every node's door on its own terminal, in its foreground); the
  // harness reads nothing of it. It is no door's controlling terminal, which
  // the door cannot tell from being in front on it: both have no other
  // process group in front of the door.
  kSharedTerminal,
};
constexpr int kDoorWasStopped = 125;

struct DoorStart {
  DoorDirectory files;
  std::vector<std::string> args;  // after the program name
  std::vector<std::pair<std::string, std::string>> env;
  OperatorSide operatorSide = OperatorSide::kPty;
  // The caller: a pty whose slave path goes into TOLVANE_COM1 (the default),
  // or a socket end `passFd` the door inherits as descriptor `passFdAs` (3 or
  // more; the harness closes its own copy) with the caller on `peer`.
  bool callerPty = true;
  int callerPort = 1;  // the n of the TOLVANE_COMn that names the caller's pty
  // The caller's pty takes none of the door's output until holdOutput lets
  // it go (so the door's first send waits there).
  bool callerOutputHeld = false;
  // Signals the door starts with ignored, as a BBS may start it (SIGHUP
  // under nohup, say).
  std::vector<int> ignoredSignals;
  // The core file size limit raised as far as it goes (ulimit -c unlimited).
  bool coreDumpsAllowed = false;
  // The user id the door runs as (a root test runs it as an ordinary user);
  // -1: the test's own. Its directory is then opened to everyone.
  int runAsUser = -1;
  // What is started: the door itself unless `program` names another (a
  // host's door script), in `workDir` (default: the files' directory).
  std::string program;
  std::string workDir;
  int sharedTerminal = -1;  // for kSharedTerminal: the terminal's slave
  int passFd = -1;
  int passFdAs = -1;
  int peer = -1;
  // Descriptors the door inherits beside its line, as a host leaves them
  // open: each the test's own descriptor and the number the door gets it
  // as (3 or more, below 1000). The test keeps its copies.
  std::vector<std::pair<int, int>> inheritedFds;
  // The door starts as on a kernel without Landlock: its Landlock calls
  // fail with ENOSYS (a seccomp filter of the harness's, set before exec).
  bool withoutLandlock = false;
};

// Puts the caller on a socket pair: the door inherits one end as
// descriptor 5, which TOLVANE_COM1 names as `mapping` ("fd:" or "telnet:");
// the caller is the other end. False when no socket pair could be made.
bool callerOnSocket(DoorStart& start, const std::string& mapping);

// The environment of every program the harness starts: the test's own
// without the door's variables, the locale and TERM, then LC_ALL=C (so a
// screen copy is the display bytes themselves), TERM=xterm and `extra`.
std::vector<std::string> childEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra = {});
// The peak resident size in KiB of the running process `pid` since it
// started its binary (VmHWM), or -1 when it has none.
long residentPeakKb(pid_t pid);
// Null-ended pointers into `strings`, for execve's argument and
// environment lists; valid while `strings` is.
std::vector<char*> execPointers(std::vector<std::string>& strings);

// Starts the door as `start` says; the caller's side is `caller`, whose
// output the harness reads (and which finishDoor closes).
Door startDoor(const DoorStart& start);

// Reads whatever the door has written, for up to `ms` or until `done`
// answers true; answers `done()` at the end.
bool pumpUntil(Door& door, const std::function<bool()>& done, int ms);

// Where the door stands when it writes nothing that shows it, as /proc
// tells of any process (its descriptors and system calls stay hidden, the
// door being undumpable): whether it sleeps, waiting in the kernel, and how
// often it has gone to sleep since it started. Between two waits the door
// does nothing that sleeps (it writes without blocking and keeps no
// threads), so a door seen asleep after something it wrote has got to its
// next wait: for a key, or for room on a terminal that takes nothing. With
// a shell or tolvane-call in front, the door is the one process behind it.
struct DoorState {
  bool found = false;  // false once the process is gone
  bool asleep = false;
  long sleeps = 0;
};
DoorState doorState(const Door& door);
// Reads the door's output until it sleeps, and, when `sleepsBefore` is a
// count taken while it slept, has woken and gone to sleep again since, as
// after a key it had to act on. False when it did not within `ms`.
bool pumpUntilAsleep(Door& door, int ms, long sleepsBefore = -1);
// True when the door has exited by itself with `outcome`'s status.
bool exitedWith(const Door& door, RunOutcome outcome);

// Waits for the door to exit, reading its output meanwhile. Kills it (and
// answers false) when it has not exited within `ms`.
bool waitExit(Door& door, int ms);
// Kills a door that still runs and closes every descriptor of the harness;
// the first time, it also fails the test when secretShown finds anything.
void finishDoor(Door& door);

// The caller hangs up: its end of the line closes (a pty master: the door's
// slave is hung up; a socket: the door reads end of file).
void hangUpCaller(Door& door);

// The operator's terminal hangs up: its pty master closes, so the door's
// controlling terminal is hung up (and the door sent SIGHUP).
void hangUpOperator(Door& door);

// Holds or lets go the output of the terminal whose slave is `slaveFd`, as
// a stopped terminal does: the door's writes to it wait (or fail with
// EAGAIN) until it is let go. The door's own modes do not undo it.
bool holdOutput(int slaveFd, bool held);
// A descriptor of the caller's pty slave for holdOutput, or -1. While it is
// open the caller's master cannot see the door close the line.
int openCallerSlave(const Door& door);

// The first secret of `door` that shows, case-blind, in what the caller
// received, in the operator's output or in standard error, described; empty
// when none does. Secrets shorter than four bytes (which could turn up in
// any text by chance) and secrets a screen itself holds are not looked for.
std::string secretShown(const Door& door);

// Types `text` on `fd` once the attempt listens. The door throws away what
// was typed before the screen or erase that comes before an attempt began
// to go out, and starts the attempt straight after it, with no wait in
// between: a door seen asleep after that output waits for the attempt's
// first key. That key goes first, and the rest once its echo (one more
// `mask` in `echoes`) is there. False when the door never waited or the key never echoed.
bool typeAttempt(Door& door, int fd, const std::string& text, const Capture& echoes,
                 const std::string& mask);

bool contains(const std::string& haystack, const std::string& needle);
size_t countOf(const std::string& haystack, const std::string& needle);
// What the caller's line carries when an attempt of `typed` keys is wiped:
// as many backspaces, spaces and backspaces again.
std::string erasure(size_t typed);

termios terminalModes(int fd);
bool sameModes(const termios& a, const termios& b);
