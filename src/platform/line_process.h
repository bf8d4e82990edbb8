// The caller's line in a process of its own. Before the line opens, the
// run splits in two: the process the host started (the judge) keeps the
// secrets, the files that count and the verdict, which is its exit status;
// the line's process, forked from it, talks to the caller and asks the
// judge about each attempt over one channel of whole messages, each way.
//  1. The judge gives up the caller's line at the split (line_choice.h's
//     giveUpChosenLine, all but peerHandle()): only the line's process
//     reaches the caller.
//  2. A platform that cannot split (Windows, the scripted platform) answers
//     kOne, and the run goes on as one process that asks itself.
//  3. Every wait wakes on a terminating signal and is bounded by a tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ProcessSide { kOne, kJudge, kLine, kFailed };

// Splits the run; kFailed, with `why`, when this platform could but did
// not (no process could be made).
ProcessSide splitOffLineProcess(std::string* why);

// This side's end of the channel, -1 where there is none.
int64_t peerHandle();

// No message between the two is longer.
constexpr size_t kMaxPeerMessage = 1024;

// Hands `message` to the other side whole; false when it has gone.
bool sendToPeer(const std::string& message);

enum class PeerEvent {
  kMessage,      // `message` holds the next one
  kGone,         // the other side closed the channel: it has ended
  kDeadline,     // nothing came by the deadline
  kInterrupted,  // a terminating signal came in (act on it, then look again)
  kTooLong,      // a message longer than kMaxPeerMessage came (and was dropped)
};
// Waits until the tick `deadline` for the other side's next message;
// without `wakeOnSignal` a terminating signal does not end the wait (the
// judge's, once it acts on one). In the judge, the caller's hang-up on
// standard input and output (SIGHUP) goes on to the line's process, whose
// carrier it is.
PeerEvent receiveFromPeer(int64_t deadline, std::string* message, bool wakeOnSignal = true);

// How the line's process ended, as the judge saw it.
struct LineProcessEnd {
  bool ended = false;   // false: it outlived the deadline and was killed
  bool exited = false;  // it exited (with `status`) rather than died of a signal
  int status = 0;
  std::string signal;  // the signal it died of, as a log names it ("SEGV")
};
// The judge's: waits until the line's process has ended, or until the tick
// `deadline`, when it is killed. Safe to call again once it has ended.
LineProcessEnd awaitLineProcess(int64_t deadline);
// The judge's, from a fault's handler or an exit that comes before its
// wait (async-signal-safe calls only): the line's process, when it still
// runs, is told to end (SIGTERM, on which it puts the caller's line back)
// and waited for a couple of seconds, then killed, so that the judge never
// ends before the caller's line is put back. Nothing in any other process.
void endLineProcessFirst();
// The judge's: the terminating signal the judge received goes on to the
// line's process, which puts the caller's line back and dies of it.
void passSignalToLineProcess();
// The judge's: the line's process is killed at once.
void killLineProcess();
