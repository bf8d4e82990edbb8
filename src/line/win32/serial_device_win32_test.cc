// What the Windows line does beyond the contract every platform's line
// keeps (src/line/serial_device_contract_test.cc): telnet only on a
// socket, and which lines are the door's standard input and output, so that
// the console moves out of the caller's way.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "line/line_choice.h"
#include "line/serial_device.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

namespace {

void setCom1(const std::string& value) { _putenv_s("TOLVANE_COM1", value.c_str()); }

TEST(LineOpen, TelnetNeedsASocket) {
  setCom1("telnet:123456");
  std::string reason;
  EXPECT_FALSE(deviceOpen(1, &reason));
  EXPECT_EQ(reason, "COM1 (telnet:123456): not a socket");
  setCom1("");
}

TEST(LineOpen, StdioMovesTheConsoleToStandardError) {
  setCom1("");
  EXPECT_FALSE(lineTakesStdio());
  setCom1("stdio");
  EXPECT_TRUE(lineTakesStdio());
  setCom1("");
  const auto handle = [](DWORD which) {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(GetStdHandle(which)));
  };
  const int64_t out = handle(STD_OUTPUT_HANDLE);
  const int64_t other = (std::max(out, handle(STD_INPUT_HANDLE)) | 3) + 0x101;
  const struct {
    const char* says;
    LineChoice chosen;
    bool takes;
  } rows[] = {
      {"standard input and output handed over", {1, LineHandedOver::kStdio, 0}, true},
      {"a socket handed over as standard output's handle", {1, LineHandedOver::kSocket, out}, true},
      {"the same handle with its tag bits", {1, LineHandedOver::kSerialHandle, out | 3}, true},
      {"another handle", {1, LineHandedOver::kSocket, other}, false},
      {"a local run", {}, false},
  };
  for (const auto& row : rows) {
    chooseLine(row.chosen);
    EXPECT_EQ(lineTakesStdio(), row.takes) << row.says;
  }
  forgetLineChoice();
}

}  // namespace
