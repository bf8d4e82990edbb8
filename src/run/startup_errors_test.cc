// Start-up failures: the exact report on the local console for each, and
// short input files reaching them through the error flag.
#include "run/startup_errors.h"

#include <filesystem>
#include <functional>

#include "platform/fake.h"
#include "run/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
const std::string kUsage =
    "Usage:\n\nTOLVANE <Configuration File>\n\n"
    "Example:  TOLVANE TOLVANE.CFG  or  TOLVANE C:\\SF\\PASSWORD\\TOLVANE2.CFG\n";

std::string infoMissing(const std::string& path) {
  return kBanner + "\nSFDOORS.DAT not found at " + path +
         "\n\nChange first line of GATE.CFG to complete path and name of SFDOORS.DAT\n\n"
         "Example:  C:\\SF\\SFDOORS.DAT\n\nExiting on error 2 \n";
}

const std::string kDisplayMissing =
    kBanner +
    "\nOne or more display files not found.  Make sure configuration file\n"
    "GATE.CFG contains the complete path and names of these files.\n\nExiting on error 3 \n";

struct Failure {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;
  std::string tail;
  std::string messages;
};

const Failure kFailures[] = {
    {"a missing configuration file is reported with the usage text", [](DoorFiles&) {}, "x.cfg",
     kBanner + "\nConfiguration file:  X.CFG not found.\n\n" + kUsage + "\nExiting on error 1 \n"},
    {"a configuration naming a missing door information file",
     [](DoorFiles& f) { f.config[0] = "NODE7.DAT"; }, "GATE.CFG", infoMissing("NODE7.DAT")},
    {"an empty first configuration line is probed as an empty name",
     [](DoorFiles& f) { f.config[0] = ""; }, "GATE.CFG", infoMissing("")},
    {"a configuration that ends after line 1 fails the door information probe",
     [](DoorFiles& f) { f.config.resize(1); }, "GATE.CFG", infoMissing("SFDOORS.DAT")},
    {"a missing display file is reported after the banner",
     [](DoorFiles& f) { f.screens.erase(f.screens.begin() + 4); }, "GATE.CFG", kDisplayMissing},
    {"a door information file of 20 lines fails the first display probe",
     [](DoorFiles& f) { f.info.resize(20); }, "GATE.CFG", kDisplayMissing},
    {"a configuration that ends after line 11 fails the first display probe",
     [](DoorFiles& f) { f.config.resize(11); }, "GATE.CFG", kDisplayMissing},
};

class StartupFailureTest : public DoorTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(StartupFailureTest, ReportsAndExitsWithStatusZero) {
  const Failure& row = GetParam();
  DoorFiles files;
  row.setUp(files);
  EXPECT_EQ(runDoor(files, row.tail), 0) << row.sentence;
  EXPECT_EQ(fakeRecord().messages, row.messages) << row.sentence;
  EXPECT_EQ(fakeRecord().remote, "") << row.sentence;
  EXPECT_EQ(logOf("open").size(), 0u) << row.sentence;
}

INSTANTIATE_TEST_SUITE_P(Reports, StartupFailureTest, ::testing::ValuesIn(kFailures));

TEST_F(DoorTest, ThirtyThreeLineDoorInformationFileRaisesNothing) {
  DoorFiles files;
  files.info.resize(33);
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(files), 0);
  EXPECT_EQ(fakeRecord().remote, "p2******a2");
}

TEST_F(DoorTest, OnlyTheFirstMissingDisplayFileIsReported) {
  DoorFiles files;
  files.screens.erase(files.screens.begin() + 1, files.screens.end());
  EXPECT_EQ(runDoor(files), 0);
  EXPECT_EQ(fakeRecord().messages, kDisplayMissing);
}

TEST_F(DoorTest, ReportReachesTheConsoleOnlyAsLines) {
  DoorFiles files;
  EXPECT_EQ(runDoor(files, "NONE.CFG"), 0);
  // "Exiting on error" and the number are two items on one line.
  auto messages = logOf("msg");
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2].second, "msg Exiting on error");
  EXPECT_EQ(messages.back().second, "msg  1 ");
}

}  // namespace
