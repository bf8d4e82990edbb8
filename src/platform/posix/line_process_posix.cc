// The split on POSIX: a socket pair of sequenced packets (so every message
// arrives whole or not at all, and one longer than the judge reads is
// seen as such), then fork. The judge holds the line's process by a pidfd
// where the kernel has them, so that its own sandbox may signal that one
// process and no other; the line's process is told of the judge's death
// by SIGTERM, on which it puts the caller's line back and ends.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#include "base/ticks.h"
#include "platform/clock.h"
#include "platform/line_process.h"
#include "platform/posix/posix_platform.h"

namespace {

constexpr int64_t kGiveWayNs = 100 * 1000000;

int peer = -1;              // this side's end of the channel
pid_t linePid = -1;         // the judge's: the line's process
int linePidfd = -1;         // ... and a pidfd of it, -1 where the kernel has none
bool lineEnded = false;     // the judge's: it has been waited for
bool hangupPassed = false;  // the judge's: the stdio hang-up went on to it
LineProcessEnd lastEnd;

int openPidfd(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void sendSignal(int number) {
  if (linePid <= 0 || lineEnded) return;
#if defined(__linux__) && defined(SYS_pidfd_send_signal)
  if (linePidfd >= 0 && syscall(SYS_pidfd_send_signal, linePidfd, number, nullptr, 0) == 0) return;
#endif
  kill(linePid, number);
}

// The line's process has ended when this answers true; `end` says how.
bool reaped(LineProcessEnd* end) {
  int status = 0;
  const pid_t got = waitpid(linePid, &status, WNOHANG);
  if (got != linePid) return false;
  end->ended = true;
  end->exited = WIFEXITED(status);
  end->status = end->exited ? WEXITSTATUS(status) : 0;
  if (WIFSIGNALED(status)) end->signal = terminatingSignalName(WTERMSIG(status));
  return true;
}

}  // namespace

void endLineProcessFirst() {
  if (linePid <= 0 || lineEnded) return;
  sendSignal(SIGTERM);
  // Every few milliseconds for about two seconds; nothing here may wait
  // on a lock or allocate.
  for (int look = 0; look < 1000; ++look) {
    int status = 0;
    const pid_t got = waitpid(linePid, &status, WNOHANG);
    if (got == linePid || (got < 0 && errno == ECHILD)) {
      lineEnded = true;
      return;
    }
    const timespec pause{0, 2 * 1000000};
    nanosleep(&pause, nullptr);
  }
  sendSignal(SIGKILL);
}

ProcessSide splitOffLineProcess(std::string* why) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    *why = std::string("no channel to the line's process: ") + std::strerror(errno);
    return ProcessSide::kFailed;
  }
  // What the console gathered goes out once, before there are two copies.
  flushConsoleFirst();
  const pid_t judge = getpid();
  const pid_t child = fork();
  if (child < 0) {
    *why = std::string("the line's process cannot be started: ") + std::strerror(errno);
    close(pair[0]);
    close(pair[1]);
    return ProcessSide::kFailed;
  }
  if (child == 0) {
    close(pair[0]);
    peer = pair[1];
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
#endif
    if (getppid() != judge) raise(SIGTERM);
    return ProcessSide::kLine;
  }
  close(pair[1]);
  peer = pair[0];
  linePid = child;
  lineEnded = false;
  hangupPassed = false;
  linePidfd = openPidfd(child);
  if (linePidfd >= 0) fcntl(linePidfd, F_SETFD, FD_CLOEXEC);
  return ProcessSide::kJudge;
}

int64_t peerHandle() { return peer; }

bool sendToPeer(const std::string& message) {
  if (peer < 0) return false;
  // What this side printed goes out before the other side prints.
  flushConsoleFirst();
  ssize_t sent;
  do {
    sent = send(peer, message.data(), message.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(message.size());
}

PeerEvent receiveFromPeer(int64_t deadline, std::string* message, bool wakeOnSignal) {
  message->clear();
  if (peer < 0) return PeerEvent::kGone;
  // The line's process gives way to the judge for the moment most answers
  // take, rather than sleep: it sleeps only waiting for its caller (a
  // caller's keys typed meanwhile are type-ahead either way), and a wait
  // for the judge that it would not wake from in time is rare.
  const int64_t spinUntil = monotonicNanoseconds() + (linePid > 0 ? 0 : kGiveWayNs);
  while (monotonicNanoseconds() < spinUntil && pendingTerminatingSignal() == 0) {
    pollfd look{peer, POLLIN, 0};
    if (poll(&look, 1, 0) != 0) break;
    sched_yield();
  }
  for (;;) {
    const int64_t left = deadline == INT64_MAX ? -1 : nsAtTick(deadline) - monotonicNanoseconds();
    if (deadline != INT64_MAX && left <= 0) return PeerEvent::kDeadline;
    pollfd wait{peer, POLLIN, 0};
    const bool judging = linePid > 0;
    int ready = 0;
    if (wakeOnSignal) {
      ready = pollUnlessSignalled(&wait, 1, left, judging && !hangupPassed);
    } else {
      ready = poll(&wait, 1, left < 0 ? -1 : static_cast<int>(left / 1000000 + 1));
    }
    if (ready < 0 && errno == EINTR && judging && !hangupPassed && hangupSignalled()) {
      hangupPassed = true;
      sendSignal(SIGHUP);
      continue;
    }
    if (ready < 0 && errno == EINTR && wakeOnSignal) return PeerEvent::kInterrupted;
    if (ready <= 0) continue;
    char buffer[kMaxPeerMessage + 1];
    const ssize_t got = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return PeerEvent::kGone;
    if (static_cast<size_t>(got) > kMaxPeerMessage) return PeerEvent::kTooLong;
    message->assign(buffer, static_cast<size_t>(got));
    return PeerEvent::kMessage;
  }
}

LineProcessEnd awaitLineProcess(int64_t deadline) {
  if (linePid <= 0) return LineProcessEnd{true, true, 0, ""};
  if (lineEnded) return lastEnd;
  LineProcessEnd end;
  while (!reaped(&end)) {
    const int64_t left = nsAtTick(deadline) - monotonicNanoseconds();
    if (left <= 0) {
      sendSignal(SIGKILL);
      int status = 0;
      while (waitpid(linePid, &status, 0) < 0 && errno == EINTR) {
      }
      end = LineProcessEnd{};
      break;
    }
    // Readable once the process has ended; without a pidfd, a look every
    // few milliseconds.
    const int ms = static_cast<int>(left / 1000000 + 1);
    pollfd wait{linePidfd, POLLIN, 0};
    poll(linePidfd >= 0 ? &wait : nullptr, linePidfd >= 0 ? 1 : 0,
         linePidfd >= 0 ? ms : (ms < 10 ? ms : 10));
  }
  lineEnded = true;
  lastEnd = end;
  if (peer >= 0) close(peer);
  peer = -1;
  return end;
}

void passSignalToLineProcess() {
  const int number = pendingTerminatingSignal();
  if (number != 0) sendSignal(number);
}

void killLineProcess() { sendSignal(SIGKILL); }
