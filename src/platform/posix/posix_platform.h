// What the POSIX platform files share among themselves (not for the door's
// own code). The wait in clock_posix.cc polls the keyboard and the line;
// the exit path puts back both; the console moves to standard error when the
// caller's line is on descriptor 0 or 1.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>

#include "platform/sandbox.h"

// The keyboard: its descriptor (-1 when the console has none) and whether
// decoded or read bytes already wait in the door's own buffer.
int consoleInputFd();
bool consoleHasBuffered();
// Milliseconds until the keyboard must be looked at again though no byte
// comes (a lone ESC is told from a key's sequence by a short silence); -1
// when nothing waits for that.
int consoleTimeoutMs();
// The one rule for gathered output, which the console and the line both
// follow: while a file is open for reading (a screen being copied line by
// line, or the door files being read) their output is gathered and handed
// over in large writes: at the first step check with no file open
// (platformCheckpoint), and earlier at every wait and exit, before the other
// side's output, and once a chunk has gathered. With no file open every
// output call hands over its own bytes. So a screen costs a few system calls
// instead of one or two a line, and every step that can show anything finds
// the bytes before it already out. The file system notes each file it opens
// and closes.
bool outputGathering();
void noteFileOpened();
void noteFileClosed();

// The console's output: its descriptor (standard output, or standard error
// when the line takes stdio), and handing over what is still gathered for
// it. Never blocks for more than a couple of seconds.
int consoleOutputFd();
void flushConsole();
// Sets the console up at start: where it writes, the keyboard's raw mode.
void startConsole();

// The caller's line: its input descriptor (-1 when none is open) and whether
// received bytes already wait in the door's own buffer.
int lineInputFd();
bool lineHasBuffered();
// Hands what deviceWrite gathered to the line, waiting for it as deviceWrite
// would. Every wait, every DTR change and closing flush first, and so does
// the console before it writes. False when this flush found the line gone.
bool flushLine();
// True when an open line has been found gone (hung up, ended, failed).
bool lineIsDown();
// True when the carrier can change without the descriptor showing it (a tty
// with modem lines): waits then wake at least every few ticks to look.
bool lineNeedsCarrierPolling();

// The device an open modem line is reached by again once the kernel has
// hung its descriptor up; "" for any other line.
std::string lineDevicePath();

// True when the run's line is on descriptor 0 or 1 ("stdio", "fd:0",
// "telnet:1", ...): the console then has no keyboard and writes where
// consoleOutputFor() says. Until the run has chosen its line (chooseLine),
// true when some TOLVANE_COMn names such a line.
bool lineTakesStdio();
// The inherited descriptor the chosen line is taken from (a socket or port
// the door information file hands over, fd:N, telnet:N), or -1 when the
// line is none (standard input and output, a device the door opens, an
// address it connects to, no line at all).
int chosenLineDescriptor();
// The run has chosen its line: SIGHUP is the caller hanging up when it is
// on standard input and output, and the console is set up again for it
// when that changed.
void noteStdioLine(bool stdio);
void retargetConsole();
// Back to no choice made, as at start: for the tests of the platform, which
// open many lines in one process.
void forgetLineChoice();

// Opens a file the door writes or makes (the run's log, the console's file,
// the lockout's state file, "hangup.now") with `flags`, made readable and
// writable by the door's own user only when it is created. It is never
// followed through a last symbolic link, and it is refused when it lies in
// a directory another user owns or others may write without the sticky bit,
// or when it is another user's (a terminal may be root's). The descriptor
// (close-on-exec, no controlling terminal), or -1 with errno and `why` in
// words ("is a symbolic link").
int openOwnFile(const std::string& path, int flags, std::string* why);
// Makes the empty file `path` as openOwnFile would, without opening it, or
// leaves it as it is when it is there and this user's own: so that making
// it needs no right to write files in its directory (the sandbox gives
// none). 0, or -1 with errno and `why`.
int makeOwnFile(const std::string& path, std::string* why);

// Connects a stream socket to `host`:`port`, waiting a bounded time; the
// descriptor, or -1 with `why` saying why not.
int connectTcp(const std::string& host, uint64_t port, std::string* why);

// Put back terminal modes and the line. Safe to call more than once, from
// exit paths and after a signal. restoreConsole and restoreLineModes use
// only async-signal-safe calls on settings saved beforehand, so a fault's
// handler can call them; restoreLine first hands the line what it takes at
// once of the bytes still gathered for it, then puts its modes back.
void restoreConsole();
void restoreLine();
void restoreLineModes();

// Signals: a handler only records the signal. A pending terminating signal
// (SIGTERM, SIGINT, SIGQUIT, SIGUSR1, ... and, outside stdio mode, SIGHUP)
// ends the process at the next checkpoint with the signal's default action,
// after everything is put back; SIGHUP in stdio mode is the caller hanging
// up. Faults put the modes back in their handler and end the process there.
void installSignalHandlers();
void actOnTerminatingSignal();
bool hangupSignalled();

// poll() for waits that must not sleep through a signal: answers -1 with
// EINTR at once when a terminating signal (or, with `wakeOnHangup`, the stdio
// hang-up) is already recorded, and when one comes during the wait. A
// negative timeout waits without limit; no descriptors make it a sleep.
int pollUnlessSignalled(pollfd* fds, nfds_t count, int64_t timeoutNs, bool wakeOnHangup);

// The monotonic clock in nanoseconds, which the tick clock counts.
int64_t monotonicNanoseconds();

// The two halves of the sandbox (sandbox_posix.cc puts them in force in
// that order, no_new_privs set first). Each answers how much it holds and
// says in `missing` what it cannot.
enum class SandboxPart { kHeld, kHeldInPart, kNotHeld };
// Landlock: no file but `files`, the line's device and /dev/null.
SandboxPart restrictFiles(const SandboxFiles& files, std::string* missing);
// seccomp: no program, process, new socket, tracing, mount, module or key.
SandboxPart denySystemCalls(std::string* missing);

// A build under AddressSanitizer checks for leaks at exit by stopping the
// process: a tracer task that shares its memory lists its threads under
// /proc and attaches to them with ptrace. The sandbox leaves such a build
// those, and nothing more.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif
