// The endings on whole runs: what each leaves behind for the host besides
// its status (the hang-up file a host's node directory gets), and what
// becomes of the caller's line.
#include "caller/endings.h"

#include <filesystem>
#include <functional>

#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
const std::string kRemoteFailure = "\n\nPassword Incorrect, Dropping Carrier\n\n";

struct HangUpFileCase {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;
  std::function<void()> script;
  RunOutcome outcome;
  bool leavesFile;
};

// Only the refusal of a remote caller hangs the host's caller up.
const HangUpFileCase kHangUpFileCases[] = {
    {"a wrong password on every try leaves it", [](DoorFiles&) {},
     [] { callerTypes(1, "one\rtwo\rthree\r"); }, RunOutcome::kRefused, true},
    {"the run timer's refusal leaves it", [](DoorFiles&) {}, [] {}, RunOutcome::kRefused, true},
    {"the right password leaves none", [](DoorFiles&) {}, [] { callerTypes(1, "SECRET\r"); },
     RunOutcome::kLetThrough, false},
    {"the level pass leaves none", [](DoorFiles& f) { f.info[10] = "10"; }, [] {},
     RunOutcome::kLetThrough, false},
    {"the local pass leaves none", [](DoorFiles& f) { f.info[4] = "0", f.config[2] = "N"; }, [] {},
     RunOutcome::kLetThrough, false},
    {"a local refusal leaves none (there is no caller's line)",
     [](DoorFiles& f) { f.info[4] = "0", f.config[4] = "0"; }, [] {}, RunOutcome::kRefused, false},
    {"carrier loss leaves none", [](DoorFiles&) {}, [] { fakeCarrierLossAt(5); },
     RunOutcome::kHungUp, false},
    {"a start-up error leaves none", [](DoorFiles& f) { f.info.resize(5); }, [] {},
     RunOutcome::kStartupError, false},
};

class HangUpFileTest : public DoorTest, public ::testing::WithParamInterface<HangUpFileCase> {};

TEST_P(HangUpFileTest, IsLeftInTheNodeDirectoryOnlyByTheFailureEnding) {
  const HangUpFileCase& row = GetParam();
  std::filesystem::create_directory("node1");
  fakeSetEnvironment("SBBSNODE", dir_ + "/node1/");
  DoorFiles files;
  row.setUp(files);
  row.script();
  EXPECT_EQ(runDoor(files), row.outcome) << row.sentence;
  EXPECT_EQ(std::filesystem::exists("node1/hangup.now"), row.leavesFile) << row.sentence;
  if (row.leavesFile) {
    EXPECT_EQ(std::filesystem::file_size("node1/hangup.now"), 0u) << row.sentence;
    EXPECT_EQ(logOf("dtr").size(), 4u) << row.sentence << ": the line is dropped as well";
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, HangUpFileTest, ::testing::ValuesIn(kHangUpFileCases));

TEST_F(DoorTest, HangUpFileGoesIntoANodeDirectoryNamedWithoutItsLastSlash) {
  std::filesystem::create_directory("node2");
  fakeSetEnvironment("SBBSNODE", dir_ + "/node2");
  DoorFiles files;
  files.config[4] = "0";
  EXPECT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_TRUE(std::filesystem::exists("node2/hangup.now"));
}

TEST_F(DoorTest, HangUpFileThatCannotBeMadeCostsOneMessageAndNothingElse) {
  fakeSetEnvironment("SBBSNODE", dir_ + "/gone/");
  DoorFiles files;
  files.config[4] = "0";
  EXPECT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure + "Cannot create " + dir_ +
                                       "/gone/hangup.now: Path not found\n");
  EXPECT_EQ(logOf("dtr").size(), 4u) << "the line is dropped all the same";
}

TEST_F(DoorTest, CarrierLossShutsTheLineDownBeforeClosingIt) {
  DoorFiles files;
  fakeCarrierLossAt(5);
  EXPECT_EQ(runDoor(files), RunOutcome::kHungUp);
  std::vector<std::string> line;
  for (const auto& entry : fakeRecord().log)
    if (entry.second == "shutdown" || entry.second == "close") line.push_back(entry.second);
  EXPECT_EQ(line, (std::vector<std::string>{"shutdown", "close"}));
}

TEST_F(DoorTest, OtherEndingsLeaveTheLineToBeClosed) {
  DoorFiles files;
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough);
  EXPECT_TRUE(logOf("shutdown").empty());
  fakeReset();
  files.config[4] = "0";
  EXPECT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_TRUE(logOf("shutdown").empty());
}

}  // namespace
