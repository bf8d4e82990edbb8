// The sandbox on Windows: the process joins a job object of its own that
// allows one active process, the gate itself, so that from then on no
// program can be started from it (CreateProcess fails). That is all
// Windows gives a program to hold itself to: files, sockets and other
// processes stay as open to the gate as to its user, and the level says
// "full" for everything this platform's sandbox holds. A system that
// cannot put the gate in a job (Windows 7, when the BBS already started it
// in one) says so, and the run goes on without.
#include <windows.h>

#include <string>

#include "platform/sandbox.h"
#include "platform/win32/win32_platform.h"

SandboxLevel enterSandbox(const SandboxFiles&, std::string* missing, SandboxRole) {
  missing->clear();
  const HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) {
    *missing =
        "no job object (" + systemErrorText(GetLastError()) + "), so programs can be started";
    return SandboxLevel::kNone;
  }
  JOBOBJECT_BASIC_LIMIT_INFORMATION limits{};
  limits.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  limits.ActiveProcessLimit = 1;
  if (!SetInformationJobObject(job, JobObjectBasicLimitInformation, &limits, sizeof limits) ||
      !AssignProcessToJobObject(job, GetCurrentProcess())) {
    *missing = "the job object cannot hold the gate (" + systemErrorText(GetLastError()) +
               "), so programs can be started";
    CloseHandle(job);
    return SandboxLevel::kNone;
  }
  // The handle is kept: the job stays as long as the process, whose last
  // handle goes with it.
  return SandboxLevel::kFull;
}
