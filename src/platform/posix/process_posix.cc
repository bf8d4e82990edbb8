// Leaving the process on POSIX, and the signals that can make it leave. A
// gate that is killed must not look to the BBS like a gate that let the
// caller through, and must not leave the operator's terminal or the caller's
// line in the door's modes: so every signal whose default action ends the
// process ends the door with that same signal, after everything is put back.
//  - A signal sent from outside is only recorded where it lands; the door
//    acts on it at its next checkpoint (every step check, every wait, and
//    every 64 KiB of a long file read), puts everything back and then dies
//    of it.
//  - A fault (SIGSEGV and its kind) cannot be returned from, so its handler
//    puts the terminal modes back itself, with async-signal-safe calls only,
//    from the settings saved when they were changed, and dies of it at once.
//  - Job control never stops the door: SIGTTIN and SIGTTOU are ignored, so a
//    door in the background of its console goes on for its caller.
//  - No core file: the password is in memory for the whole run.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "platform/posix/posix_platform.h"
#include "platform/process.h"

namespace {

volatile sig_atomic_t pendingSignal = 0;  // the first terminating signal recorded
volatile sig_atomic_t hangup = 0;         // SIGHUP while the line is on stdio
volatile sig_atomic_t hangupIsCarrier = 0;
bool acting = false;
bool installed = false;
sigset_t recordedSet;
std::terminate_handler previousTerminate = nullptr;
TerminationNotice terminationNotice = nullptr;
PutBack routines;

// Every signal whose default action ends the process and that only ever
// comes from outside (or, for SIGXFSZ, from a write that then fails): the
// three the door is told to end on, SIGQUIT (its core dump is no reason to
// leave the terminals raw), and the ones a careless script or a resource
// limit can send. SIGPIPE is not among them: it is ignored, so that a write
// to a caller who has gone fails as carrier loss instead. The real-time
// signals are added when the handlers are installed.
constexpr int kRecorded[] = {
    SIGTERM,   SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The signals of a fault in the door itself (or sent as if it were one):
// nothing the door was doing can be trusted to go on to a checkpoint.
constexpr int kFaults[] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};

// A fault from running out of stack needs a stack of its own to be handled.
alignas(16) char faultStack[64 * 1024];

// The signal's name as a log writes it, without "SIG".
std::string signalName(int number) {
  static const std::pair<int, const char*> kNames[] = {
      {SIGTERM, "TERM"},     {SIGINT, "INT"},   {SIGHUP, "HUP"},   {SIGQUIT, "QUIT"},
      {SIGUSR1, "USR1"},     {SIGUSR2, "USR2"}, {SIGALRM, "ALRM"}, {SIGVTALRM, "VTALRM"},
      {SIGPROF, "PROF"},     {SIGXCPU, "XCPU"}, {SIGXFSZ, "XFSZ"},
#ifdef SIGPOLL
      {SIGPOLL, "POLL"},
#endif
#ifdef SIGPWR
      {SIGPWR, "PWR"},
#endif
#ifdef SIGSTKFLT
      {SIGSTKFLT, "STKFLT"},
#endif
  };
  for (const auto& [known, name] : kNames)
    if (known == number) return name;
#ifdef SIGRTMIN
  if (number >= SIGRTMIN && number <= SIGRTMAX) return "RTMIN+" + std::to_string(number - SIGRTMIN);
#endif
  return std::to_string(number);
}

void record(int number) {
  if (number == SIGHUP && hangupIsCarrier) {
    hangup = 1;
    return;
  }
  if (pendingSignal == 0) pendingSignal = number;
}

void putBack() {
  if (routines.everything != nullptr) routines.everything();
}

void handOver() {
  if (routines.handOver != nullptr) routines.handOver();
}

// SA_RESETHAND has put the default action back on the way in, so a fault
// inside this handler ends the process at once; a fault itself comes back
// when the handler returns, and a signal sent is raised again.
void onFault(int number) {
  if (routines.inFault != nullptr) routines.inFault();
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
}

bool ignoredAtStart(int number) {
  struct sigaction old {};
  return sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

// A signal the BBS started the door with ignored stays ignored, as it
// would for any program started in the background. The handler goes in and
// the ignoring comes back when that is what it replaced: one call a signal
// instead of a look and a change, some fifty fewer at every start. The
// signals are held off meanwhile (installSignalHandlers), and one that came
// in between is dropped when its ignoring comes back, as it would have been.
void recordOn(int number) {
  struct sigaction action {};
  action.sa_handler = record;
  action.sa_mask = recordedSet;
  // No SA_RESTART: a wait must return so that the door can act.
  action.sa_flags = 0;
  struct sigaction old {};
  if (sigaction(number, &action, &old) == 0 && old.sa_handler == SIG_IGN)
    sigaction(number, &old, nullptr);
}

void handleFaults() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t own{};
    own.ss_sp = faultStack;
    own.ss_size = sizeof faultStack;
    sigaltstack(&own, nullptr);
  }
  for (int number : kFaults) {
    if (ignoredAtStart(number)) continue;
    struct sigaction action {};
    action.sa_handler = onFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigaction(number, &action, nullptr);
  }
}

// The password is in memory for the whole run: no core file may hold it,
// whatever limit the BBS or the shell set, and (where the system has it)
// the process is not dumpable, which also keeps other programs of the same
// user from reading its memory.
void keepOutOfCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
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
  sigemptyset(&recordedSet);
  for (int number : kRecorded) sigaddset(&recordedSet, number);
#ifdef SIGRTMIN
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&recordedSet, number);
#endif
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &recordedSet, &previous);
  for (int number : kRecorded) recordOn(number);
#ifdef SIGRTMIN
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) recordOn(number);
#endif
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  handleFaults();
  // A door started in the background of its console must neither be
  // stopped by reading it nor by writing to it or setting its modes.
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
}

void actOnTerminatingSignal() {
  const int number = pendingSignal;
  if (number == 0 || acting) return;
  acting = true;
  if (terminationNotice != nullptr) terminationNotice(signalName(number).c_str());
  handOver();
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

void setTerminationNotice(TerminationNotice notice) { terminationNotice = notice; }

bool hangupSignalled() { return hangup != 0; }

void noteStdioLine(bool stdio) { hangupIsCarrier = stdio ? 1 : 0; }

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

void startProcess(const PutBack& given, bool stdioLine) {
  routines = given;
  hangupIsCarrier = stdioLine ? 1 : 0;
  keepOutOfCoreFiles();
  installSignalHandlers();
  // A reader that has gone makes a write fail with EPIPE instead of killing
  // the door before it has put anything back.
  signal(SIGPIPE, SIG_IGN);
  std::atexit(putBack);
  previousTerminate = std::set_terminate(onTerminate);
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int processorCount() {
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return CPU_COUNT(&allowed);
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void exitProcess(int status) {
  handOver();
  putBack();
  std::exit(status);
}
