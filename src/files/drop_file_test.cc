// Every host's door information file, as each host writes it: which format
// the name picks, and what the one record holds after the three batches.
#include "files/drop_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/text_record_reader.h"
#include "platform/fake/fake.h"
#include "step/error_trap.h"
#include "step/step_events.h"
#include "tests/support/chain_txt.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DropFormat, TheLastComponentPicksTheFormatInAnyCase) {
  const struct {
    const char* path;
    DropFormat format;
    const char* kind;
  } rows[] = {
      {"/bbs/node1/DOOR32.SYS", DropFormat::kDoor32Sys, "DOOR32.SYS"},
      {"/bbs/node1/door32.sys", DropFormat::kDoor32Sys, "DOOR32.SYS"},
      {"C:\\BBS\\NODE1\\Door.Sys", DropFormat::kDoorSys, "DOOR.SYS"},
      {"dorinfo1.def", DropFormat::kDorinfoDef, "DORINFO1.DEF"},
      {"/bbs/DORINFOa.DEF", DropFormat::kDorinfoDef, "DORINFOA.DEF"},
      {"/bbs/temp/chain.txt", DropFormat::kChainTxt, "CHAIN.TXT"},
      {"/bbs/node1/SFDOORS.DAT", DropFormat::kSfdoorsDat, "SFDOORS.DAT"},
      {"/bbs/node1/anything.else", DropFormat::kSfdoorsDat, "SFDOORS.DAT"},
      {"/bbs/DOOR32.SYS/", DropFormat::kSfdoorsDat, "SFDOORS.DAT"},
      {"/bbs/DORINFO10.DEF", DropFormat::kSfdoorsDat, "SFDOORS.DAT"},
      {"/bbs/DOOR32.SYS.bak", DropFormat::kSfdoorsDat, "SFDOORS.DAT"},
      {"", DropFormat::kSfdoorsDat, "SFDOORS.DAT"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(dropFormatOf(row.path), row.format) << row.path;
    EXPECT_EQ(dropKindName(dropFormatOf(row.path), row.path), row.kind) << row.path;
  }
}

struct Expect {
  LineHandedOver line = LineHandedOver::kComPort;
  int64_t handle = 0;
  int16_t port = 0;
  bool local = false;
  bool ansi = false;
  bool rip = false;
  int32_t level = 0;
  bool levelHeld = true;
  const char* user = "";
  const char* node = "";
  bool error = false;  // the error flag is left set
};

struct Reading {
  const char* sentence;
  const char* name;
  std::string bytes;
  Expect expect;
};

void PrintTo(const Reading& r, std::ostream* os) { *os << r.sentence; }

std::string joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A 52-line DOOR.SYS with the given lines (from 1) changed.
std::string doorSys(const std::vector<std::pair<int, std::string>>& changes, size_t count = 52) {
  std::vector<std::string> lines = {"COM1:",     "38400",    "8",        "1",       "38400",
                                    "Y",         "N",        "N",        "N",       "Test User",
                                    "Testville", "555-1212", "555-1213", "BBSPASS", "50",
                                    "3",         "01/02/24", "3600",     "60",      "GR"};
  while (lines.size() < count) lines.push_back("0");
  lines.resize(count);
  for (const auto& [line, text] : changes) lines[static_cast<size_t>(line - 1)] = text;
  return joined(lines);
}

const Reading kReadings[] = {
    // DOOR32.SYS
    {"Synchronet's stdio door: comm type 0 with a rate is a remote caller on stdio",
     "DOOR32.SYS",
     "0\n-1\n38400\nSynchronet BBS for Linux  Version 3.22a\n1\nTest User\nTester\n50\n240\n1\n1\n",
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 50, .user = "Tester", .node = "1"}},
    {"ENiGMA's stdio door: comm type 2 with handle -1 is the caller on stdio",
     "door32.sys",
     "2\r\n-1\r\n115200\r\nBBS name\r\n2\r\nTest Caller\r\ntester\r\n30\r\n546\r\n1\r\n1\r\n",
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 30, .user = "tester", .node = "1"}},
    {"an inherited socket by its descriptor, emulation as a word",
     "DOOR32.SYS",
     joined({"2", "7", "38400", "Maximus", "1", "Test User", "", "50", "60", "ANSI", "2", ""}),
     {.line = LineHandedOver::kSocket,
      .handle = 7,
      .ansi = true,
      .level = 50,
      .user = "Test User",
      .node = "2"}},
    {"a Windows host's socket HANDLE value",
     "DOOR32.SYS",
     joined({"2", "1564", "115200", "EleBBS", "9", "Real", "Alias", "100", "60", "0", "3"}),
     {.line = LineHandedOver::kSocket, .handle = 1564, .level = 100, .user = "Alias", .node = "3"}},
    {"a handle with letters after its digits names no socket",
     "DOOR32.SYS",
     joined({"2", "7abc", "38400", "BBS", "1", "Real", "Alias", "20", "60", "1", "1"}),
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 20, .user = "Alias", .node = "1"}},
    {"a handle in hex names no socket",
     "DOOR32.SYS",
     joined({"2", "&H7", "38400", "BBS", "1", "Real", "Alias", "20", "60", "1", "1"}),
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 20, .user = "Alias", .node = "1"}},
    {"a handle with blanks around its digits is the socket",
     "DOOR32.SYS",
     joined({"2", " 7 ", "38400", "BBS", "1", "Real", "Alias", "20", "60", "1", "1"}),
     {.line = LineHandedOver::kSocket,
      .handle = 7,
      .ansi = true,
      .level = 20,
      .user = "Alias",
      .node = "1"}},
    {"a serial handle is a modem line",
     "DOOR32.SYS",
     joined({"1", "5", "19200", "BBS", "1", "Real", "Alias", "20", "60", "3", "1"}),
     {.line = LineHandedOver::kSerialHandle,
      .handle = 5,
      .rip = true,
      .level = 20,
      .user = "Alias",
      .node = "1"}},
    {"comm type 0 with rate 0 is a local logon; Avatar counts as ANSI",
     "DOOR32.SYS",
     joined({"0", "0", "0", "Mystic", "1", "Sysop", "Sysop", "255", "60", "2", "1"}),
     {.line = LineHandedOver::kStdio,
      .local = true,
      .ansi = true,
      .level = 255,
      .user = "Sysop",
      .node = "1"}},
    {"comm type 0 is the caller on stdio whatever handle line 2 names",
     "DOOR32.SYS",
     joined({"0", "5", "38400", "Maximus", "1", "A", "B", "10", "60", "1", "1"}),
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 10, .user = "B", .node = "1"}},
    {"comm type 2 with rate 0 is still no local logon",
     "DOOR32.SYS",
     joined({"2", "-1", "0", "ENiGMA", "1", "Sysop", "Sysop", "255", "60", "4", "1"}),
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 255, .user = "Sysop", .node = "1"}},
    {"a rate that is not a number is no local logon",
     "DOOR32.SYS",
     joined({"0", "-1", "TELNET", "BBS", "1", "A", "B", "10", "60", "0", "1"}),
     {.line = LineHandedOver::kStdio, .level = 10, .user = "B", .node = "1"}},
    {"a file without line 11 names no node",
     "DOOR32.SYS",
     joined({"0", "-1", "38400", "BBS", "1", "A", "B", "10", "60", "1"}),
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 10, .user = "B"}},
    {"a level that is no number is no level",
     "DOOR32.SYS",
     joined({"0", "-1", "38400", "BBS", "1", "A", "B", "SYSOP", "60", "1", "1"}),
     {.line = LineHandedOver::kStdio, .ansi = true, .levelHeld = false, .user = "B", .node = "1"}},
    {"a level beyond 32 bits is an error and no level",
     "DOOR32.SYS",
     joined({"0", "-1", "38400", "BBS", "1", "A", "B", "2147483648", "60", "1", "1"}),
     {.line = LineHandedOver::kStdio,
      .ansi = true,
      .levelHeld = false,
      .user = "B",
      .node = "1",
      .error = true}},
    {"a file that ends before the level leaves the flag set and no level",
     "DOOR32.SYS",
     joined({"0", "-1", "38400", "BBS", "1"}),
     {.line = LineHandedOver::kStdio, .levelHeld = false, .error = true}},
    // DOOR.SYS
    {"ENiGMA's 52 lines: COM1 at 57600, GR, and the BBS password never kept",
     "DOOR.SYS",
     doorSys({{2, "57600"}, {14, "NOPE"}, {15, "30"}}),
     {.port = 1, .ansi = true, .level = 30, .user = "Test User", .node = "1"}},
    {"an older host's 31 lines, COM2 without the colon, no graphics",
     "door.sys",
     doorSys({{1, "COM2"}, {20, "NG"}}, 31),
     {.port = 2, .level = 50, .user = "Test User", .node = "1"}},
    {"COM0: with rate 0 is a local logon; RIP graphics",
     "DOOR.SYS",
     doorSys({{1, "COM0:"}, {2, "0"}, {20, "RIP"}}),
     {.local = true, .rip = true, .level = 50, .user = "Test User", .node = "1"}},
    {"COM0: with a rate is a remote caller on no port",
     "DOOR.SYS",
     doorSys({{1, "COM0:"}}),
     {.ansi = true, .level = 50, .user = "Test User", .node = "1"}},
    {"COM0:STDIO is the caller on stdio",
     "DOOR.SYS",
     doorSys({{1, "COM0:STDIO"}}),
     {.line = LineHandedOver::kStdio, .ansi = true, .level = 50, .user = "Test User", .node = "1"}},
    {"COM0:SOCKET9 is the inherited socket 9",
     "DOOR.SYS",
     doorSys({{1, "com0:socket9"}}),
     {.line = LineHandedOver::kSocket,
      .handle = 9,
      .ansi = true,
      .level = 50,
      .user = "Test User",
      .node = "1"}},
    {"a port line of junk names no port and is no local logon",
     "DOOR.SYS",
     doorSys({{1, "Test User"}, {2, "0"}}),
     {.ansi = true, .level = 50, .user = "Test User", .node = "1"}},
    {"a file that ends at line 19 has no graphics line and leaves the flag set",
     "DOOR.SYS",
     doorSys({}, 19),
     {.port = 1, .level = 50, .user = "Test User", .node = "1", .error = true}},
    // DORINFOx.DEF
    {"WWIV's twelve lines: the node is the file name's, the rate leads line 5",
     "DORINFO1.DEF",
     joined({"Test BBS", "Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "TESTER", "", "Testville",
             "1", "30", "60"},
            "\n"),
     {.port = 1, .ansi = true, .level = 30, .user = "TESTER", .node = "1"}},
    {"a local logon on node 3, IBM graphics value 2 as ANSI, first and last name",
     "dorinfo3.def",
     joined({"Test BBS", "Sys", "Op", "COM0", "0 BAUD,N,8,1", "0", "Test", "User", "Testville", "2",
             "255", "60", "-1"}),
     {.local = true, .ansi = true, .level = 255, .user = "Test User", .node = "3"}},
    {"a bare 0 for the port with a rate is remote on no port",
     "DORINFO2.DEF",
     joined({"B", "S", "O", "0", "2400 BAUD,N,8,1", "0", "A", "B", "C", "0", "10", "60", "0"}),
     {.level = 10, .user = "A B", .node = "2"}},
    // CHAIN.TXT
    {"WWIV's 32 lines: remote on COM1 with ANSI",
     "CHAIN.TXT",
     wwivChainTxt({}),
     {.port = 1, .ansi = true, .level = 50, .user = "TESTER"}},
    {"Mystic's 30 lines, a local logon: remote 0, KB and port 0",
     "chain.txt",
     wwivChainTxt({{14, "0"}, {15, "0"}, {20, "KB"}, {21, "0"}}, 30),
     {.local = true, .level = 50, .user = "TESTER"}},
    {"remote 0 with a port is a remote caller on that port",
     "CHAIN.TXT",
     wwivChainTxt({{15, "0"}, {20, "KB"}}),
     {.port = 1, .ansi = true, .level = 50, .user = "TESTER"}},
    {"remote 1 with port 0 is a remote caller on no port",
     "CHAIN.TXT",
     wwivChainTxt({{20, "KB"}, {21, "0"}}),
     {.ansi = true, .level = 50, .user = "TESTER"}},
    {"a file that ends at line 20 leaves the flag set",
     "CHAIN.TXT",
     wwivChainTxt({}, 20),
     {.ansi = true, .level = 50, .user = "TESTER", .error = true}},
};

class DropFileReading : public ::testing::TestWithParam<Reading> {
 protected:
  void SetUp() override {
    fakeReset();
    resetStepEvents();
    resetErrorTrap();
    installErrorTrap();
  }
  void TearDown() override { closeAllFiles(); }
  const TempDir temp_{"drop"};
  const std::string dir_ = temp_.path();
};

TEST_P(DropFileReading, FillsTheOneRecord) {
  const Reading& r = GetParam();
  const std::string path = dir_ + "/" + r.name;
  std::ofstream(path, std::ios::binary) << r.bytes;
  openForReading(path, 2, LineEnds::kAny);
  DoorInfo info;
  const DropFormat format = dropFormatOf(path);
  readDropStart(format, path, info);
  readDropMiddle(format, info);
  readDropRest(format, info);
  const Expect& e = r.expect;
  EXPECT_EQ(info.lineHandedOver, e.line) << r.sentence;
  EXPECT_EQ(info.lineHandle, e.handle) << r.sentence;
  EXPECT_EQ(info.comPort, e.port) << r.sentence;
  EXPECT_EQ(info.local, e.local) << r.sentence;
  EXPECT_EQ(info.ansi, e.ansi) << r.sentence;
  EXPECT_EQ(info.rip, e.rip) << r.sentence;
  EXPECT_EQ(info.securityLevel, e.level) << r.sentence;
  EXPECT_EQ(info.levelHeld, e.levelHeld) << r.sentence;
  EXPECT_EQ(info.userName, e.user) << r.sentence;
  EXPECT_EQ(info.node, e.node) << r.sentence;
  EXPECT_EQ(errorFlag() != 0, e.error) << r.sentence;
  EXPECT_FALSE(isFileOpen(2)) << r.sentence;
  EXPECT_EQ(info.userName.find("BBSPASS"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Hosts, DropFileReading, ::testing::ValuesIn(kReadings));

}  // namespace
