// Leaving the process on POSIX, and the signals that can make it leave. A
// gate that is killed must not look to the BBS like a gate that let the
// caller through, and must not leave the operator's terminal or the caller's
// line in the door's modes: so a terminating signal is only recorded where it
// lands, the door acts on it at its next checkpoint (every clock reading and
// every wait), puts everything back, and then dies of that same signal.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "platform/posix_platform.h"
#include "platform/process.h"
#include "platform/speaker.h"

namespace {

volatile sig_atomic_t pendingSignal = 0;  // the first terminating signal recorded
volatile sig_atomic_t hangup = 0;         // SIGHUP while the line is on stdio
volatile sig_atomic_t hangupIsCarrier = 0;
bool acting = false;
bool installed = false;
sigset_t recordedSet;
std::terminate_handler previousTerminate = nullptr;

// SIGQUIT joins the three the door is told to end on: it is the other
// signal a keyboard or a BBS sends to stop a program, and its default
// action, a core dump, is no reason to leave the terminals in raw mode.
constexpr int kRecorded[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void record(int number) {
  if (number == SIGHUP && hangupIsCarrier) {
    hangup = 1;
    return;
  }
  if (pendingSignal == 0) pendingSignal = number;
}

void putBack() {
  restoreLine();
  restoreConsole();
}

// The uncaught-error path: the terminals go back before the runtime's own
// report and abort.
[[noreturn]] void onTerminate() {
  putBack();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

void installSignalHandlers() {
  if (installed) return;
  installed = true;
  hangupIsCarrier = lineTakesStdio() ? 1 : 0;
  sigemptyset(&recordedSet);
  for (int number : kRecorded) sigaddset(&recordedSet, number);
  for (int number : kRecorded) {
    struct sigaction old {};
    // A signal the BBS started the door with ignored stays ignored, as it
    // would for any program started in the background.
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = record;
    action.sa_mask = recordedSet;
    // No SA_RESTART: a wait must return so that the door can act.
    action.sa_flags = 0;
    sigaction(number, &action, nullptr);
  }
}

void actOnTerminatingSignal() {
  const int number = pendingSignal;
  if (number == 0 || acting) return;
  acting = true;
  flushConsole();
  silenceSpeaker();
  putBack();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  // Only reached if the default action did not end the process.
  _exit(128 + number);
}

bool hangupSignalled() { return hangup != 0; }

int pollUnlessSignalled(pollfd* fds, nfds_t count, int64_t timeoutNs, bool wakeOnHangup) {
  // The signals are held off between the last look at the flags and the
  // wait, and ppoll lets them in only while it sleeps, so one that comes in
  // between cannot be slept through.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &recordedSet, &previous);
  if (pendingSignal != 0 || (wakeOnHangup && hangup != 0)) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = EINTR;
    return -1;
  }
  timespec timeout{};
  timespec* limit = nullptr;
  if (timeoutNs >= 0) {
    timeout.tv_sec = static_cast<time_t>(timeoutNs / 1000000000);
    timeout.tv_nsec = static_cast<long>(timeoutNs % 1000000000);
    limit = &timeout;
  }
  const int ready = ppoll(fds, count, limit, &previous);
  const int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return ready;
}

void startPlatform() {
  installSignalHandlers();
  // A reader that has gone makes a write fail with EPIPE instead of killing
  // the door before it has put anything back.
  signal(SIGPIPE, SIG_IGN);
  startConsole();
  std::atexit(putBack);
  previousTerminate = std::set_terminate(onTerminate);
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void exitProcess(int status) {
  flushConsole();
  silenceSpeaker();
  putBack();
  std::exit(status);
}
