// The sandbox on Windows, in a child process (this program again, asked to
// run this one test as the child): once it holds, no program can be
// started from the gate, and the gate goes on. Wine joins the job but does
// not hold it to its process limit, so there only the joining is seen.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/sandbox.h"

namespace {

constexpr char kChildVariable[] = "TOLVANE_SANDBOX_TEST_CHILD";

// In the child: 0 when the sandbox held and CreateProcess then failed.
int childChecks() {
  std::string missing;
  if (enterSandbox(SandboxFiles{}, &missing) != SandboxLevel::kFull) return 2;
  char command[] = "cmd.exe /c exit 0";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &started)) {
    WaitForSingleObject(started.hProcess, 10000);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return 3;
  }
  return 0;
}

bool underWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(SandboxWin32, OnceItHoldsNoProgramCanBeStarted) {
  if (std::getenv(kChildVariable) != nullptr) std::exit(childChecks());
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  std::string command =
      std::string("\"") + self + "\" --gtest_filter=SandboxWin32.OnceItHoldsNoProgramCanBeStarted";
  SetEnvironmentVariableA(kChildVariable, "1");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  ASSERT_TRUE(started);
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 99;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  ASSERT_NE(status, 2u) << "the sandbox did not hold";
  if (status == 3 && underWine()) GTEST_SKIP() << "Wine does not hold a job to its process limit";
  EXPECT_EQ(status, 0u) << "a program was started";
}

}  // namespace
