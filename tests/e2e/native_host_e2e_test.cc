// The gate as a Linux BBS host runs a native door: Synchronet writes a
// 32-line SFDOORS.DAT with bare LF line ends (38400 on line 5, COM1 on line
// 6), puts the caller on the door's standard input and output (a pty, its
// telnet already decoded), names its node directory in SBBSNODE, hangs the
// caller up when the door leaves "hangup.now" there, and runs the next door
// on the gate's exit status only as the sysop's command line chains it. The
// sysop wrote the configuration on Linux too, with LF line ends. The host
// shows the door's standard error to the caller, so the gate's console
// writes nothing there; the sysop who wants its messages names a file.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "parallel_runs.h"

namespace {

constexpr int kWaitMs = 30000;

// The host's file exactly as it wrote it for a telnet caller, the node
// directory on line 9.
std::vector<std::string> hostDoorInformation(const std::string& nodeDirectory) {
  return {"1",           "Tester", "TESTPASS", "Tester", "38400", "1",   "240",   "85714",
          nodeDirectory, "TRUE",   "50",       "0",      "0",     "240", "85714", "0",
          "FALSE",       "FALSE",  "FALSE",    "38400",  "FALSE", "0",   "0",     "1",
          "4294967295",  "0",      "20725760", "0",      "0",     "0",   "",      "Testville"};
}

struct HostRun {
  const char* says;
  std::function<void(DoorDirectory&)> setUp;
  // What the caller does once the door is under way; false when it could
  // not get there.
  std::function<bool(Door&, const DoorDirectory&)> caller;
  int status;
  bool hangUpFile;
  bool nothingSent = false;  // the caller receives not one byte
};

std::string sent(const DoorDirectory& files, int configLine) {
  return screenAsSent(files.screens[configLine - 7]);
}

bool seesPrompt(Door& door, const DoorDirectory& files) {
  return pumpUntil(
      door, [&] { return contains(door.callerOut.data, sent(files, 8)); }, kWaitMs);
}

const HostRun kHostRuns[] = {
    {"the right password lets the caller through with status 0 and no hang-up",
     [](DoorDirectory&) {},
     [](Door& door, const DoorDirectory& files) {
       return seesPrompt(door, files) &&
              typeAttempt(door, door.caller, "secret\r", door.callerOut, "*") &&
              pumpUntil(
                  door, [&] { return contains(door.callerOut.data, sent(files, 11)); }, kWaitMs);
     },
     0, false},
    {"three wrong passwords refuse the caller with status 2 and leave hangup.now",
     [](DoorDirectory&) {},
     [](Door& door, const DoorDirectory& files) {
       if (!seesPrompt(door, files)) return false;
       for (size_t attempt = 1; attempt <= 3; ++attempt) {
         if (!typeAttempt(door, door.caller, "nope\r", door.callerOut, "*")) return false;
         const std::string erase = "\b\b\b\b    \b\b\b\b";
         if (attempt < 3 &&
             !pumpUntil(
                 door, [&] { return countOf(door.callerOut.data, erase) == attempt; }, kWaitMs))
           return false;
       }
       return true;
     },
     2, true},
    {"a missing display file is a start-up error with status 4",
     [](DoorDirectory& f) { f.config[9] = f.dir + "/GONE.TXT"; },
     [](Door&, const DoorDirectory&) { return true; }, 4, false},
    {"a security level below the threshold passes with status 0 and nothing sent",
     [](DoorDirectory& f) { f.config[1] = "100"; },
     [](Door&, const DoorDirectory&) { return true; }, 0, false, true},
};

TEST(NativeHostRun, EachEndingGivesItsStatusAndOnlyARefusalHangsUp) {
  runInParallel(std::size(kHostRuns), [](size_t i) {
    const HostRun& row = kHostRuns[i];
    DoorStart start;
    start.files = makeDoorDirectory();
    ASSERT_FALSE(start.files.dir.empty()) << row.says;
    const std::string node = start.files.dir + "/node1/";
    ASSERT_EQ(mkdir(node.c_str(), 0755), 0) << row.says;
    start.files.info = hostDoorInformation(node);
    start.files.lineEnd = "\n";
    row.setUp(start.files);
    start.operatorSide = OperatorSide::kCallerStdio;
    const std::string console = start.files.dir + "/console.txt";
    start.env = {{"TOLVANE_COM1", "stdio"}, {"SBBSNODE", node}};
    if (row.status == 4) start.env.push_back({"TOLVANE_CONSOLE", console});
    writeDoorFiles(start.files);
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0) << row.says;
    EXPECT_TRUE(row.caller(door, start.files)) << row.says;
    ASSERT_TRUE(waitExit(door, kWaitMs)) << row.says;
    EXPECT_TRUE(exitedWith(door, static_cast<RunOutcome>(row.status))) << row.says;
    EXPECT_EQ(std::filesystem::exists(node + "hangup.now"), row.hangUpFile) << row.says;
    EXPECT_EQ(door.errOut.data, "") << row.says << ": the host shows it to the caller";
    if (row.status == 4) {
      std::ifstream in(console, std::ios::binary);
      std::stringstream shown;
      shown << in.rdbuf();
      EXPECT_TRUE(contains(shown.str(), "these files.\r\n\r\n") &&
                  contains(shown.str(), " line 10: " + start.files.dir +
                                            "/GONE.TXT: File not found\r\nExiting on error 3 \r\n"))
          << row.says << ": the missing file is named on the line before the last\n"
          << shown.str();
    }
    if (row.nothingSent) {
      EXPECT_EQ(door.callerOut.data, "") << row.says;
    }
    EXPECT_TRUE(sameModes(door.callerModesAtStart, terminalModes(door.caller))) << row.says;
    finishDoor(door);
    removeDoorDirectory(start.files);
  });
}

}  // namespace
