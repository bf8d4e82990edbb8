// What the POSIX platform files of every wing share among themselves (not
// for the door's own code): signals and the wait that does not sleep
// through them, the rule of gathered output, the files the door makes, the
// monotonic clock and the sandbox's halves. The console's and the line's own
// are console/posix/console_posix.h and line/posix/line_posix.h.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sandbox.h"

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
// The two sides get their bytes in the order the door wrote them: before
// the line takes bytes, what the console still holds goes out. The console
// names its flush here at start (events/start.h), so that the line, which
// stands below the console, never calls it by name.
void setConsoleFlush(void (*flush)());
void flushConsoleFirst();

// Opens the directory `directory` (relative to the working directory when
// it is not absolute) by walking to it from the root one directory at a
// time, each opened without following a link and refused when another user
// owns it or others may write it without the sticky bit. A symbolic link on
// the way is followed only when it is root's or this user's own (it then
// lies in a directory found sound). The descriptor (close-on-exec; on Linux
// one that can only be used to name files beside it), or -1 with errno and
// `why` in words ("lies under /srv/bbs, a directory other users may
// write").
int openTrustedDirectory(const std::string& directory, std::string* why);
// Opens a file the door writes or makes (the run's log, the console's file,
// the lockout's state file, the slot files, "hangup.now") with `flags`,
// made readable and writable by the door's own user only when it is
// created. Its directory is reached by openTrustedDirectory; it is never
// followed through a last symbolic link, and it is refused when it is
// another user's (a terminal may be root's) or a file with a second name
// (a hard link). The descriptor (close-on-exec, no controlling terminal),
// or -1 with errno and `why` in words ("is a symbolic link").
int openOwnFile(const std::string& path, int flags, std::string* why);
// Makes the empty file `path` as openOwnFile would, without opening it, or
// leaves it as it is when it is there and this user's own: so that making
// it needs no right to write files in its directory (the sandbox gives
// none). 0, or -1 with errno and `why`.
int makeOwnFile(const std::string& path, std::string* why);

// Signals: a handler only records the signal. A pending terminating signal
// (SIGTERM, SIGINT, SIGQUIT, SIGUSR1, ... and, outside stdio mode, SIGHUP)
// ends the process at the next checkpoint with the signal's default action,
// after everything is put back; SIGHUP in stdio mode is the caller hanging
// up. Faults put the modes back in their handler and end the process there.
void installSignalHandlers();
// The run has chosen its line: SIGHUP is the caller hanging up when it is
// on standard input and output.
void noteStdioLine(bool stdio);
void actOnTerminatingSignal();
bool hangupSignalled();
// The terminating signal recorded and not yet acted on, or 0; and a
// signal's name as a log writes it, without "SIG" ("TERM", "SEGV").
int pendingTerminatingSignal();
std::string terminatingSignalName(int number);

// poll() for waits that must not sleep through a signal: answers -1 with
// EINTR at once when a terminating signal (or, with `wakeOnHangup`, the stdio
// hang-up) is already recorded, and when one comes during the wait. A
// negative timeout waits without limit; no descriptors make it a sleep.
int pollUnlessSignalled(pollfd* fds, nfds_t count, int64_t timeoutNs, bool wakeOnHangup);

// The descriptors this process holds, from /proc/self/fd, or where that
// cannot be listed by asking every number below the open-files limit.
std::vector<int> openDescriptors();

// The monotonic clock in nanoseconds, which the tick clock counts.
int64_t monotonicNanoseconds();

// The two halves of the sandbox (sandbox_posix.cc puts them in force in
// that order, no_new_privs set first). Each answers how much it holds and
// says in `missing` what it cannot.
enum class SandboxPart { kHeld, kHeldInPart, kNotHeld };
// Landlock: no file but `files`, the line's device and /dev/null.
// The judge's keeps the right to signal the line's process, which it
// started before either entered a sandbox.
SandboxPart restrictFiles(const SandboxFiles& files, SandboxRole role, std::string* missing);
// seccomp: no program, process, new socket, tracing, mount, module or key.
SandboxPart denySystemCalls(SandboxRole role, std::string* missing);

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
