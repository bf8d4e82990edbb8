// Starts a program between two ptys, as a BBS starts the door: the operator
// on one pty (standard input, output and error, the controlling terminal)
// and the caller on the other, named through TOLVANE_COM1 or, for `cat`,
// given as standard output. Both ptys are raw, so the door and every
// baseline meet the same kind of line. Times are monotonic nanoseconds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

int64_t nowNs();

struct LaunchPlan {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // NAME=VALUE, added to a clean environment
  std::string dir;                // working directory ("" keeps the driver's)
  bool callerOnStdout = false;    // standard output is the caller's pty
  std::vector<int> cpus;          // the processors it may run on, as taskset -c sets
                                  // them (empty: any)
};

struct Started {
  pid_t pid = -1;
  int operatorMaster = -1;
  int callerMaster = -1;
  // Held by the driver for the whole run, so the caller's master never
  // reads a hang-up before the program has opened its own end.
  int callerSlave = -1;
  std::string callerPath;
  int64_t startedNs = 0;  // just before the fork: when a BBS would start it
};

// Starts `plan`; the caller's pty slave path goes into TOLVANE_COM1. Both
// masters are non-blocking. Answers pid -1 when the ptys cannot be made.
Started startProgram(const LaunchPlan& plan);

// When the child of the latest startProgram called execve; 0 until then.
int64_t lastExecNs();

// What one master has delivered so far.
struct Received {
  size_t bytes = 0;
  int64_t firstNs = 0;  // when the first byte was seen, 0 before
  std::string tail;     // the last bytes received, for spotting a marker
};

// Reads what `fd` has ready into `got` without waiting; false at a hang-up.
bool drainInto(int fd, Received& got);

// Reads both masters until `callerWant` bytes reached the caller (and, when
// `marker` is given, the caller's bytes end with it), or `ms` passed.
// Answers whether it got there.
bool pumpCaller(Started& s, Received& caller, Received& op, size_t callerWant,
                const std::string& marker, int ms);
// The same, waking only for the caller's side: a timing of the caller's
// bytes is not cut into by the operator's copy arriving first. The
// operator's side is read once the caller's bytes are there.
bool waitCaller(Started& s, Received& caller, Received& op, size_t callerWant, int ms);
// The caller's side alone, until it holds `callerWant` bytes or `ms` passed.
bool waitCallerAlone(Started& s, Received& caller, size_t callerWant, int ms);

// Reads and drops the operator's side on a thread of its own until the
// program's end, as an operator's terminal would take it, so that the
// caller's side is read as fast as it can be on its own.
struct OperatorSink;
OperatorSink* startOperatorSink(Started& s);
void stopOperatorSink(OperatorSink* sink);

// Sends SIGKILL if it still runs, reaps it, closes every descriptor.
void stopProgram(Started& s);
// Waits up to `ms` for it to exit on its own, reading both masters; answers
// whether it did, with its rusage peak resident size in KiB in `maxRssKb`.
bool waitExited(Started& s, int ms, long* maxRssKb);

// CPU time (user + system) the process has used, in nanoseconds, from
// /proc/<pid>/schedstat (exact), or /proc/<pid>/stat (clock ticks).
int64_t cpuTimeNs(pid_t pid);
