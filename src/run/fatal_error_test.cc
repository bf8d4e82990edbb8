// The program's last resort: a fault no trap catches, reported with its
// stage, the key wait bounded by the run timer, the line closed, status 1.
// The run is driven as main drives it, with a fault the scripted platform
// throws where a failing allocation would.
#include <exception>
#include <functional>

#include "platform/fake/fake.h"
#include "run/door_run.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
constexpr int64_t kExpiry = 2184;  // the run timer's two minutes, armed at tick 0

struct FaultCase {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;
  std::function<void()> script;
  std::string messages;
  int64_t exitTick;
  bool closesLine;
};

const std::string kReport = "\nstd::bad_alloc in stage 18 \n";
const std::string kAskKey = "Hit any key to return to system\n";

// Each row: with the fault at tick 10, while the door waits for the
// password, the run ends so.
const FaultCase kFaults[] = {
    {"an unattended console waits for a key only until the run timer is due", [](DoorFiles&) {},
     [] {}, kBanner + kReport + kAskKey, kExpiry, true},
    {"the operator's key ends the wait", [](DoorFiles&) {}, [] { operatorTypes(50, "x"); },
     kBanner + kReport + kAskKey, 50, true},
    {"a key already waiting at the fault does not count: the wait is for a new one",
     [](DoorFiles&) {}, [] { operatorTypes(10, "a"); }, kBanner + kReport + kAskKey, kExpiry, true},
    {"a redirected console is not waited on", [](DoorFiles&) {}, [] { fakeSetRedirected(true); },
     kBanner + kReport, 10, true},
    {"a local run has no line to close", [](DoorFiles& f) { f.info[4] = "0"; }, [] {},
     kBanner + kReport + kAskKey, kExpiry, false},
};

class FatalErrorTest : public DoorTest {
 protected:
  // Runs the door as main does: whatever the run throws goes to fatalError.
  RunOutcome runAsMain(const DoorFiles& files) {
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [name, bytes] : files.screens) writeFile(name, bytes);
    return static_cast<RunOutcome>(fakeRunToExit([] {
      try {
        run("GATE.CFG");
      } catch (const std::exception& failure) {
        fatalError(failure.what());
      }
    }));
  }
};

TEST_F(FatalErrorTest, ReportsTheStageClosesTheLineAndExitsWithStatus1) {
  for (const FaultCase& c : kFaults) {
    fakeReset();
    DoorFiles files;
    c.setUp(files);
    c.script();
    fakeFaultAt(10);
    EXPECT_EQ(runAsMain(files), RunOutcome::kCouldNotRun) << c.sentence;
    const FakeRecord& record = fakeRecord();
    EXPECT_EQ(record.messages, c.messages) << c.sentence;
    EXPECT_FALSE(record.portOpen) << c.sentence;
    ASSERT_FALSE(record.log.empty()) << c.sentence;
    EXPECT_EQ(record.log.back(), std::make_pair(c.exitTick, std::string("exit 1"))) << c.sentence;
    const auto closes = logOf("close");
    ASSERT_EQ(closes.size(), c.closesLine ? 1u : 0u) << c.sentence;
    if (c.closesLine) {
      EXPECT_EQ(closes[0].first, c.exitTick) << c.sentence << ": closed after the wait";
    }
    EXPECT_TRUE(logOf("dtr").empty()) << c.sentence << ": the line is closed, not hung up";
  }
}

}  // namespace
