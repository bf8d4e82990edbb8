// Input files that are broken, truncated, random, binary, enormous or gone by
// the time they are shown, in whole runs on the scripted platform. Whatever
// the files hold, the door exits through one of its endings, and the ending
// is the one the reading rules lead to: a start-up failure, a pass, a
// skipped screen, or the normal flow. Files that are no data at all or that
// the door may not read are in hostile_files_posix_test.cc.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "files/text_record_reader.h"
#include "platform/fake/fake.h"
#include "run/door_run.h"
#include "run/startup_errors.h"
#include "step/step_events.h"
#include "tests/support/door_test_support.h"
#include "tests/support/hostile_files_test_support.h"

namespace {

// The last tick a run may still be going at: the run timer's 2184 ticks and
// the hang-up's pauses of a second (18 ticks) each behind it.
constexpr int64_t kLatestExitTick = 2184 + 4 * 18;

int64_t exitTick() { return fakeRecord().log.empty() ? -1 : fakeRecord().log.back().first; }

// Where the text of each line ends in `lines` joined with CR LF.
std::vector<size_t> lineTextEnds(const std::vector<std::string>& lines) {
  std::vector<size_t> ends;
  size_t at = 0;
  for (const std::string& line : lines) {
    ends.push_back(at + line.size());
    at += line.size() + 2;
  }
  return ends;
}

// How many lines a file cut after `cut` bytes still holds whole.
int wholeLines(const std::vector<size_t>& ends, size_t cut) {
  int whole = 0;
  while (whole < static_cast<int>(ends.size()) && ends[whole] <= cut) ++whole;
  return whole;
}

// A file's lines as the reader gives them, joined: what a display file
// sends to either side.
std::string linesJoined(const std::string& path) {
  std::string joined;
  openForReading(path, 9);
  while (!atEnd(9)) joined += readLine(9);
  closeFiles({9});
  return joined;
}

using HostileFilesTest = DoorTest;

// A configuration file cut short anywhere: before line 3 is whole the door
// information probe fails (a read past the end sets the error flag), before
// line 12 is whole a display probe does; the whole twelve lines run normally,
// with or without the last line end.
TEST_F(HostileFilesTest, ConfigurationCutAtEveryByteEndsByTheRules) {
  const DoorFiles files;
  const std::string whole = crlfLines(files.config);
  const std::vector<size_t> ends = lineTextEnds(files.config);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    fakeReset();
    callerTypes(1, "SECRET\r");
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [file, bytes] : files.screens) writeFile(file, bytes);
    writeFile("GATE.CFG", whole.substr(0, cut));
    const RunOutcome outcome = runGate();
    const int lines = wholeLines(ends, cut);
    const Ending expected = lines < 3    ? Ending::kInfoMissing
                            : lines < 12 ? Ending::kDisplayMissing
                                         : Ending::kAccess;
    EXPECT_EQ(outcome, outcomeOf(expected)) << "cut after " << cut << " bytes";
    EXPECT_STREQ(name(endingOf(fakeRecord())), name(expected))
        << "cut after " << cut << " bytes, " << lines << " whole lines";
    EXPECT_FALSE(fakeRecord().portOpen);
    EXPECT_LE(exitTick(), kLatestExitTick);
  }
}

// SFDOORS.DAT cut short anywhere. Cut before any byte of line 11, some read
// of lines 1 to 11 meets the end: no level can pass, and a display probe
// fails. From the first byte of line 11 on the file is complete: the "5" of a
// cut "50" is below the threshold of 20 and passes (the door cannot tell it
// from a level of 5), the whole "50" is asked, whatever lines 12 to 33 still
// hold; a cut inside line 34 leaves a flag that is neither TRUE nor FALSE:
// set 1.
TEST_F(HostileFilesTest, DoorInformationCutAtEveryByteEndsByTheRules) {
  DoorFiles files;
  files.info[33] = "FALSE";
  const std::string whole = crlfLines(files.info);
  const std::vector<size_t> ends = lineTextEnds(files.info);
  for (const char* threshold : {"20", "0"}) {
    files.config[1] = threshold;
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      fakeReset();
      callerTypes(1, "SECRET\r");
      writeFile("GATE.CFG", crlfLines(files.config));
      for (const auto& [file, bytes] : files.screens) writeFile(file, bytes);
      writeFile("SFDOORS.DAT", whole.substr(0, cut));
      const RunOutcome outcome = runGate();
      const int lines = wholeLines(ends, cut);
      const bool levelRead = cut > ends[9] + 2;  // a byte of line 11, behind line 10's CR LF
      const bool levelPass = levelRead && cut < ends[10] && std::string(threshold) == "20";
      const Ending expected = !levelRead  ? Ending::kDisplayMissing
                              : levelPass ? Ending::kPass
                                          : Ending::kAccess;
      const std::string where =
          std::string("threshold ") + threshold + ", cut after " + std::to_string(cut) + " bytes";
      EXPECT_EQ(outcome, outcomeOf(expected)) << where;
      EXPECT_STREQ(name(endingOf(fakeRecord())), name(expected)) << where;
      if (expected == Ending::kAccess) {
        const bool partLine34 = lines == 33 && cut > ends[32] + 2;
        EXPECT_EQ(fakeRecord().remote, partLine34 ? "p1******a1" : "p2******a2") << where;
      }
      EXPECT_FALSE(fakeRecord().portOpen) << where;
      EXPECT_LE(exitTick(), kLatestExitTick) << where;
    }
  }
}

// Configuration line 4 as a hash string gone wrong: cut anywhere, a cost
// no gate should pay, base64 that is not, enormous fields, and random
// damage. Each run ends at start-up with the one-line report of what is
// wrong with line 4, or (where what is left still reads as a hash, or no
// longer begins like one) with the failure ending; never with access, and
// never past the timer.
TEST_F(HostileFilesTest, HostileHashStringsOnLineFourNeverLetTheCallerThrough) {
  // SECRET at the smallest cost, so that the damaged ones stay cheap.
  const std::string good =
      "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$de5+"
      "eZgveW3S8r7jFDIN4Xpn31oiLtYHRxQ5o60DBHQ";
  std::vector<std::string> lines;
  for (size_t cut = 7; cut < good.size(); ++cut) lines.push_back(good.substr(0, cut));
  for (const char* cost :
       {"m=4294967295,t=1,p=1", "m=18446744073709551616,t=1,p=1", "m=8,t=4294967296,p=1",
        "m=8,t=1,p=4294967295", "m=65536,t=11,p=4", "m=65537,t=10,p=4", "m=8,t=1,p=1,m=8",
        "m=8,,t=1,p=1", "m=8;t=1;p=1", "m=-8,t=1,p=1", "m=0x10,t=1,p=1", "m=8,t=1", ""})
    lines.push_back("$argon2id$v=19$" + std::string(cost) + "$c29tZXNhbHQ$L4Dvkw");
  for (const char* field : {"====", "c29t ZXNh",
                            "c29tZXNh\x01"
                            "bHQ",
                            "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", "c29tZXNhbHQ="})
    lines.push_back("$argon2id$v=19$m=8,t=1,p=1$" + std::string(field) + "$L4Dvkw");
  lines.push_back("$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$" + std::string(30000, 'A'));
  lines.push_back("$argon2id$v=19$m=8,t=1,p=1$" + std::string(30000, 'A') + "$L4Dvkw");
  lines.push_back("$argon2id" + std::string(30000, '$'));
  lines.push_back(good + "\x01");
  std::mt19937 random(4);
  for (int i = 0; i < 200; ++i) {
    std::string damaged = good;
    const size_t at = random() % damaged.size();
    damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
    if (damaged[at] == '\r' || damaged[at] == '\n' || damaged[at] == '\x1a') damaged[at] = '!';
    lines.push_back(damaged);
  }
  for (const std::string& line : lines) {
    fakeReset();
    DoorFiles files;
    files.config[3] = line;
    callerTypes(1, "SECRET\r");
    const RunOutcome outcome = runDoor(files);
    const std::string where =
        "line 4 of " + std::to_string(line.size()) + " bytes: " + line.substr(0, 80);
    const Ending ending = endingOf(fakeRecord());
    EXPECT_EQ(outcome, outcomeOf(ending)) << where;
    if (ending == Ending::kDisplayMissing) {
      EXPECT_TRUE(contains(fakeRecord().messages, "GATE.CFG line 4: ")) << where;
      EXPECT_FALSE(fakeRecord().portOpen || !logOf("open").empty()) << where;
    } else {
      EXPECT_STREQ(name(ending), name(Ending::kFailure)) << where;
    }
    EXPECT_LE(exitTick(), kLatestExitTick) << where;
  }
}

// Random bytes as either file, biased towards what such files are made of.
std::string randomFile(std::mt19937& random) {
  static const std::string kPieces[] = {"\r\n", "\r",          "\n",          ",",
                                        " ",    "\"",          "\x1A",        std::string(1, '\0'),
                                        "0",    "1",           "19200",       "-5",
                                        "&H",   "TRUE",        "FALSE",       "N",
                                        "\t",   "SFDOORS.DAT", "PROMPT2.ANS", "99999999999",
                                        "3.5",  "\xFF"};
  std::string file;
  const int pieces = static_cast<int>(random() % 80);
  for (int i = 0; i < pieces; ++i) {
    if (random() % 4 == 0) {
      file.push_back(static_cast<char>(random() % 256));
    } else {
      file += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    }
  }
  return file;
}

// Whatever random configuration and door information files hold, the run
// ends through an ending with that ending's status; status 1 only when the
// line named by a random COM port cannot be opened, and the port is never
// left open.
TEST_F(HostileFilesTest, RandomFilesAlwaysEndThroughAnEnding) {
  std::mt19937 random(20240611);
  const DoorFiles files;
  for (int i = 0; i < 600; ++i) {
    fakeReset();
    callerTypes(1, "SECRET\r");
    operatorTypes(300, "SECRET\r");
    std::string config = crlfLines(files.config);
    std::string info = crlfLines(files.info);
    switch (i % 3) {
      case 0:  // a random door information file
        info = randomFile(random);
        break;
      case 1:  // a configuration file that finds SFDOORS.DAT, then random
        config = "SFDOORS.DAT\r\n" + randomFile(random);
        break;
      case 2:  // both random, and random display files too
        config = "SFDOORS.DAT\r\n" + randomFile(random);
        info = randomFile(random);
        break;
    }
    writeFile("GATE.CFG", config);
    writeFile("SFDOORS.DAT", info);
    for (const auto& [file, bytes] : files.screens)
      writeFile(file, i % 3 == 2 ? randomFile(random) : bytes);
    const RunOutcome outcome = runGate();
    const std::string where = "run " + std::to_string(i);
    if (outcome == RunOutcome::kCouldNotRun) {
      EXPECT_TRUE(contains(fakeRecord().messages, "Cannot open the caller's line")) << where;
    } else {
      EXPECT_EQ(outcome, outcomeOf(endingOf(fakeRecord()))) << where;
    }
    EXPECT_FALSE(fakeRecord().portOpen) << where;
    ASSERT_FALSE(fakeRecord().log.empty());
    EXPECT_EQ(fakeRecord().log.back().second, "exit " + std::to_string(static_cast<int>(outcome)))
        << where;
    EXPECT_LE(exitTick(), kLatestExitTick) << where << ": never past the timer";
  }
}

// Display files that are no text at all still reach both sides exactly as
// their lines read, and the run goes on to the password.
TEST_F(HostileFilesTest, BinaryDisplayFilesReachBothSidesAsTheirLinesRead) {
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i) {
    fakeReset();
    std::string binary;
    const size_t size = 1 + random() % 3000;
    for (size_t b = 0; b < size; ++b) binary.push_back(static_cast<char>(random() % 256));
    DoorFiles files;
    files.screens[1].second = binary;
    callerTypes(1, "SECRET\r");
    ASSERT_EQ(runDoor(files), RunOutcome::kLetThrough);
    const std::string sent = linesJoined("PROMPT2.ANS");
    EXPECT_EQ(fakeRecord().remote, sent + "******a2") << "file " << i;
    EXPECT_EQ(fakeRecord().localScreen, sent + "******a2") << "file " << i;
  }
}

// A line of 10 MB without a line end goes out whole on both sides, in parts
// that never hold more than 64 KB, so the copy's memory does not grow with
// the line.
TEST_F(HostileFilesTest, ATenMegabyteLineGoesOutWholeInBoundedParts) {
  DoorFiles files;
  std::string line(10 << 20, 'x');
  for (size_t i = 0; i < line.size(); i += 4099) line[i] = static_cast<char>('a' + i % 26);
  files.screens[1].second = line;
  callerTypes(1, "SECRET\r");
  ASSERT_EQ(runDoor(files), RunOutcome::kLetThrough);
  EXPECT_TRUE(fakeRecord().remote == line + "******a2") << "the caller gets the line whole";
  EXPECT_TRUE(fakeRecord().localScreen == line + "******a2") << "the operator gets it whole";
  size_t longest = 0;
  for (const auto& entry : fakeRecord().log) longest = std::max(longest, entry.second.size());
  EXPECT_LE(longest, 64u * 1024 + 8) << "no single write carries more than one part";
}

// Display files removed after the probe found them: the screen is skipped
// and the run goes on as if it had been shown.
int removeAtStage = 0;
const char* removeFile = nullptr;
void removeWhenStageBegins(long) {
  if (removeFile != nullptr && runStage() == removeAtStage) {
    std::remove(removeFile);
    removeFile = nullptr;
  }
}

TEST_F(HostileFilesTest, DisplayFilesRemovedAfterTheirProbeAreSkipped) {
  struct Row {
    const char* sentence;
    int stage;
    const char* file;
    std::string remote;
  };
  const Row rows[] = {
      {"the prompt screen removed before it is shown is skipped", 17, "PROMPT2.ANS", "******a2"},
      {"the access screen removed while the password is asked is skipped, and the caller passes",
       18, "ACCESS2.ANS", "p2******"},
  };
  for (const Row& row : rows) {
    fakeReset();
    removeAtStage = row.stage;
    removeFile = row.file;
    setStepObserver(removeWhenStageBegins);
    callerTypes(1, "SECRET\r");
    EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kLetThrough) << row.sentence;
    setStepObserver(nullptr);
    EXPECT_EQ(removeFile, nullptr) << row.sentence << ": the file was removed";
    EXPECT_EQ(fakeRecord().remote, row.remote) << row.sentence;
    EXPECT_EQ(fakeRecord().localScreen, row.remote) << row.sentence;
    EXPECT_EQ(fakeRecord().messages, kBanner) << row.sentence;
    EXPECT_TRUE(logOf("dtr").empty()) << row.sentence << ": no hang-up";
  }
}

// Every other host's door information file, a remote caller at level 50 on
// a line the file names, with the lines the run needs: the first `needed`
// lines, behind which the file may end.
struct HostFile {
  const char* name;
  std::vector<std::string> lines;
  int needed;
};

std::vector<std::string> withLines(std::vector<std::string> lines, size_t count) {
  lines.resize(count, "0");
  return lines;
}

const HostFile kHostFiles[] = {
    {"DOOR32.SYS",
     {"2", "7", "38400", "Test BBS", "1", "Test User", "Tester", "50", "60", "1", "1"},
     10},
    {"DOOR.SYS",
     withLines(
         {"COM1:",     "38400", "8", "1",       "38400", "Y", "N",        "N",    "N",  "Test User",
          "Testville", "0",     "0", "BBSPASS", "50",    "1", "01/02/24", "3600", "60", "GR"},
         52),
     20},
    {"DORINFO1.DEF",
     {"Test BBS", "Sys", "Op", "COM1", "38400 BAUD,N,8,1", "0", "Test", "User", "Testville", "1",
      "50", "60", "-1"},
     11},
    {"CHAIN.TXT",
     withLines({"1",        "TESTER",  "Test User", "",    "30", "M",     "0.00",
                "01/02/24", "80",      "25",        "50",  "0",  "0",     "1",
                "1",        "3600.00", "/g/",       "/d/", "/l", "38400", "1"},
               32),
     21},
};

std::string lfLines(const std::vector<std::string>& lines, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

// Cut after any whole line: before the last line the run needs, some read
// meets the end, no level can pass and a display probe fails; from there on
// the caller is asked as with the whole file.
TEST_F(HostileFilesTest, EveryFormatCutAtEveryLineEndsByTheRules) {
  for (const HostFile& host : kHostFiles) {
    for (size_t count = 0; count <= host.lines.size(); ++count) {
      fakeReset();
      DoorFiles files;
      files.config[0] = host.name;
      files.config[2] = "N";
      callerTypes(1, "SECRET\r");
      writeFile(host.name, lfLines(host.lines, count));
      const RunOutcome outcome = runDoor(files);
      const Ending expected =
          static_cast<int>(count) < host.needed ? Ending::kDisplayMissing : Ending::kAccess;
      const std::string where = std::string(host.name) + " of " + std::to_string(count) + " lines";
      EXPECT_EQ(outcome, outcomeOf(expected)) << where;
      EXPECT_STREQ(name(endingOf(fakeRecord())), name(expected)) << where;
      if (expected == Ending::kAccess) {
        EXPECT_EQ(fakeRecord().remote, "p2******a2") << where;
      }
      EXPECT_LE(exitTick(), kLatestExitTick) << where;
    }
  }
}

// Junk, huge numbers and overlong lines in any one field of a remote
// caller's file: never a pass (local runs pass and the threshold is below
// the level, so a pass could only come from a field read wrong), and every
// run ends through an ending in time.
TEST_F(HostileFilesTest, JunkInAnyFieldOfAnyFormatNeverLetsTheCallerPass) {
  const std::string junk[] = {"",     "JUNK",      "99999999999999999999", "2147483648",
                              "&HZZ", "1e99",      "\"quoted\"",           std::string(3, '\0'),
                              "\x1a", "COM99999:", std::string(70000, '9')};
  for (const HostFile& host : kHostFiles) {
    for (size_t field = 0; field < host.lines.size(); ++field) {
      for (const std::string& value : junk) {
        fakeReset();
        // Many runs of one user: a lockout would end some before the field
        // is read.
        fakeSetEnvironment("TOLVANE_LOCKOUT", "off");
        DoorFiles files;
        files.config[0] = host.name;
        files.config[2] = "N";
        callerTypes(1, "SECRET\r");
        std::vector<std::string> lines = host.lines;
        lines[field] = value;
        writeFile(host.name, lfLines(lines, lines.size()));
        const RunOutcome outcome = runDoor(files);
        const std::string where = std::string(host.name) + " line " + std::to_string(field + 1) +
                                  " '" + value.substr(0, 24) + "'";
        EXPECT_NE(endingOf(fakeRecord()), Ending::kPass) << where;
        EXPECT_TRUE(outcome == RunOutcome::kLetThrough || outcome == RunOutcome::kCouldNotRun ||
                    outcome == RunOutcome::kRefused || outcome == RunOutcome::kStartupError)
            << where;
        if (outcome == RunOutcome::kLetThrough) {
          EXPECT_TRUE(contains(fakeRecord().remote, "******")) << where;
        }
        EXPECT_LE(exitTick(), kLatestExitTick) << where;
      }
    }
  }
}

}  // namespace
