// Leaving the process on Windows, and the console events that can make it
// leave. A gate that is stopped must not look to the BBS like a gate that
// let the caller through, and must not leave the console or the caller's
// port in the door's modes. Ctrl-C, Ctrl-Break and the console's closing
// reach the door on a thread Windows starts for the console control handler;
// the handler only records the event, the door acts on it at its next
// checkpoint (every clock reading and every wait), puts everything back and
// ends with the status Windows gives a program stopped by Ctrl-C.
// With the keyboard in the door's mode, Ctrl-C typed at the console is a
// key (character 3) as on the PC; only Ctrl-Break, a BBS's
// GenerateConsoleCtrlEvent and the console's closing stop the door.
// A crash (an exception nothing handles, or abort) puts the console and the
// port back too and ends the process at once, with no error report dialog
// and no dump: the password is in memory for the whole run.
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/process.h"
#include "platform/win32/win32_platform.h"

namespace {

constexpr UINT kStoppedStatus = STATUS_CONTROL_C_EXIT;
// How long the handler gives the door to reach a checkpoint before it puts
// things back itself. Windows ends a process whose console is closed some
// five seconds after telling it.
constexpr DWORD kGraceMs = 2000;

volatile LONG recorded = 0;      // 1 once a stopping event has come
volatile LONG recordedType = 0;  // which event it was
TerminationNotice terminationNotice = nullptr;
PutBack routines;
HANDLE recordedEvent = nullptr;
bool acting = false;
bool installed = false;
// Putting back may run on the handler's thread and the door's at once.
SRWLOCK putBackLock = SRWLOCK_INIT;
std::terminate_handler previousTerminate = nullptr;

void putBack() {
  AcquireSRWLockExclusive(&putBackLock);
  if (routines.everything != nullptr) routines.everything();
  ReleaseSRWLockExclusive(&putBackLock);
}

BOOL WINAPI onControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    case CTRL_LOGOFF_EVENT:
      // Sent to every console process when any user logs off, the BBS's
      // service account's doors included: not this door's business.
      return TRUE;
    default:
      return FALSE;
  }
  InterlockedCompareExchange(&recordedType, static_cast<LONG>(type) + 1, 0);
  InterlockedExchange(&recorded, 1);
  SetEvent(recordedEvent);
  Sleep(kGraceMs);
  // The door did not get to a checkpoint in time (a write that the system
  // holds up, say): put back from here.
  putBack();
  ExitProcess(kStoppedStatus);
}

// After a crash nothing may wait: if putting back is under way on another
// thread, it is left to that thread.
void putBackAfterCrash() {
  if (!TryAcquireSRWLockExclusive(&putBackLock)) return;
  if (routines.inFault != nullptr) routines.inFault();
  ReleaseSRWLockExclusive(&putBackLock);
}

// Ends the process before Windows Error Reporting is asked, which is what
// would show a dialog or write a dump; the exit status is the exception's
// code, as for any crashed program.
LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  putBackAfterCrash();
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// abort: the C runtime's own status for it, 3, and none of its report.
void onAbort(int) {
  putBackAfterCrash();
  _exit(3);
}

// The uncaught-error path: the console and the port go back before the
// runtime's own report and abort.
[[noreturn]] void onTerminate() {
  putBack();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

// The event as a log names it, in the words of the signals a POSIX door
// would have been sent.
const char* eventName(LONG typePlusOne) {
  switch (typePlusOne - 1) {
    case CTRL_C_EVENT:
      return "INT";
    case CTRL_BREAK_EVENT:
      return "BREAK";
    case CTRL_CLOSE_EVENT:
      return "CLOSE";
    case CTRL_SHUTDOWN_EVENT:
      return "SHUTDOWN";
    default:
      return "BREAK";
  }
}

}  // namespace

HANDLE breakEvent() {
  if (recordedEvent == nullptr) recordedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return recordedEvent;
}

void setTerminationNotice(TerminationNotice notice) { terminationNotice = notice; }

void actOnBreak() {
  if (recorded == 0 || acting) return;
  acting = true;
  if (terminationNotice != nullptr) terminationNotice(eventName(recordedType));
  if (routines.handOver != nullptr) routines.handOver();
  putBack();
  ExitProcess(kStoppedStatus);
}

int waitForAny(const HANDLE* handles, DWORD count, DWORD ms) {
  HANDLE all[4];
  DWORD n = 0;
  for (DWORD i = 0; i < count && n < 3; ++i) all[n++] = handles[i];
  const bool withBreak = !acting && breakEvent() != nullptr;
  if (withBreak) all[n++] = breakEvent();
  if (n == 0) {
    Sleep(ms);
    return -1;
  }
  const DWORD result = WaitForMultipleObjects(n, all, FALSE, ms);
  if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + n) {
    const DWORD index = result - WAIT_OBJECT_0;
    if (withBreak && index == n - 1) {
      actOnBreak();
      return -1;
    }
    return static_cast<int>(index);
  }
  return -1;
}

void startProcess(const PutBack& given, bool) {
  routines = given;
  // A probe of an empty drive or a missing share must fail like a missing
  // file, and a crash must not wait on an error report, both with a dialog
  // box nobody at the BBS sees.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  breakEvent();
  if (!installed) {
    installed = true;
    SetUnhandledExceptionFilter(onCrash);
    std::signal(SIGABRT, onAbort);
    SetConsoleCtrlHandler(onControl, TRUE);
    std::atexit(putBack);
    previousTerminate = std::set_terminate(onTerminate);
  }
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int processorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  int count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) ++count;
  }
  if (count > 0) return count;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void exitProcess(int status) {
  if (routines.handOver != nullptr) routines.handOver();
  putBack();
  std::exit(status);
}
