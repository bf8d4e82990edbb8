// A caller who answers the prompt the moment it arrives keeps that answer:
// keys sent while the prompt is still going out, or in the same moment as
// its last byte is read, are the attempt, on a pty and on a socket alike.
#include <unistd.h>

#include <string>

#include "door_fixture.h"
#include "gtest/gtest.h"
#include "harness.h"

namespace {

constexpr int kWaitMs = 20000;

enum class When {
  kWhileThePromptGoesOut,  // the prompt far larger than the line holds, read in part
  kAsItsLastByteIsRead,
};

struct Quick {
  const char* says;
  bool socket;
  When when;
};

const Quick kQuick[] = {
    {"on a pty, keys sent while the prompt still goes out", false, When::kWhileThePromptGoesOut},
    {"on a pty, keys sent as the prompt's last byte is read", false, When::kAsItsLastByteIsRead},
    {"on a socket, keys sent while the prompt still goes out", true, When::kWhileThePromptGoesOut},
    {"on a socket, keys sent as the prompt's last byte is read", true, When::kAsItsLastByteIsRead},
};

void PrintTo(const Quick& row, std::ostream* os) { *os << row.says; }

class QuickAnswer : public DoorFixture<::testing::TestWithParam<Quick>> {};

TEST_P(QuickAnswer, TheAnswerIsTheAttempt) {
  const Quick& row = GetParam();
  if (row.socket) {
    ASSERT_TRUE(callerOnSocket(run, "fd:"));
  }
  if (row.when == When::kWhileThePromptGoesOut) {
    // More than a pty's or a socket's buffers hold, so the gate is still
    // sending it when the keys come.
    std::string big;
    while (big.size() < 2 * 1024 * 1024) big += std::string(78, 'x') + "\r\n";
    run.files.screens[1] = big + "Password: ";
  }
  const std::string prompt = screenAsSent(run.files.screens[1]);
  const std::string keys = "secret\r";
  start();

  if (row.when == When::kWhileThePromptGoesOut) {
    door.callerOut.limit = 4096;
    ASSERT_TRUE(pumpUntil(
        door, [&] { return door.callerOut.data.size() >= 4096; }, kWaitMs));
    ASSERT_EQ(write(door.caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    door.callerOut.limit = static_cast<size_t>(-1);
  } else {
    bool sent = false;
    ASSERT_TRUE(pumpUntil(
        door,
        [&] {
          if (!sent && contains(door.callerOut.data, prompt)) {
            sent =
                write(door.caller, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
          }
          return sent;
        },
        kWaitMs));
  }
  ASSERT_TRUE(waitExit(door, kWaitMs)) << row.says << ": the answer was lost";
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough)) << row.says;
  EXPECT_EQ(door.callerOut.data, prompt + "******" + screenAsSent(run.files.screens[4]))
      << row.says;
}

INSTANTIATE_TEST_SUITE_P(Lines, QuickAnswer, ::testing::ValuesIn(kQuick));

}  // namespace
