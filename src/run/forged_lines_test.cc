// A caller who writes their own level: whole runs on the scripted platform
// with a door information file in which a field the caller chose holds a
// line break, a control byte, or a line the passes decide on holds a number
// no host writes. None may take a pass; each says why on the console and in
// the run's record, and the caller is asked for the password.
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "run/door_run.h"
#include "tests/support/door_test_support.h"
#include "tests/support/printable.h"
#include "tests/support/text_checks.h"

namespace {

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Every format's file as hosts write it for a remote caller at level 50 on
// COM1 (DOOR32.SYS: socket 7), with the lines the callers choose.
struct Format {
  const char* name;  // as the configuration names it, and as messages do
  std::vector<std::string> lines;
  std::vector<int> callersFields;  // lines a caller writes, before the level line
  int levelLine;
};

std::vector<std::string> padded(std::vector<std::string> lines, size_t count) {
  lines.resize(count, "0");
  return lines;
}

const Format kFormats[] = {
    {"SFDOORS.DAT", DoorFiles::defaultInfo(), {2, 4}, 11},
    {"DOOR32.SYS",
     {"2", "7", "38400", "Test BBS", "1", "Test User", "Tester", "50", "60", "1", "4"},
     {6, 7},
     8},
    {"DOOR.SYS",
     padded(
         {"COM1:",     "38400", "8",     "2",   "38400", "Y", "N",        "N",    "N",  "Test User",
          "Testville", "555-1", "555-2", "BBS", "50",    "1", "01/02/24", "3600", "60", "GR"},
         52),
     {10, 11, 12, 13, 14},
     15},
    {"DORINFO1.DEF",
     {"Test BBS", "Sys", "Op", "COM1", "38400 BAUD,N,8,1", "0", "Test", "User", "Testville", "1",
      "50", "60", "-1"},
     {7, 8, 9},
     11},
    {"CHAIN.TXT",
     padded({"1",        "TESTER",  "Test User", "CALL", "30", "M",     "0.00",
             "01/02/24", "80",      "25",        "50",   "0",  "0",     "1",
             "1",        "3600.00", "/g/",       "/d/",  "/l", "38400", "1"},
            32),
     {2, 3, 4},
     11},
};

class ForgedLinesTest : public DoorTest {
 protected:
  // Runs the gate (threshold 20 unless said, local runs pass) on `format`'s
  // file; nobody types, so a run that asks ends refused.
  RunOutcome runOn(const Format& format, const std::string& bytes, const char* threshold = "20") {
    fakeReset();
    fakeSetEnvironment("TOLVANE_LOG", "syslog");
    // Many refused runs of one user, none of them a guess.
    fakeSetEnvironment("TOLVANE_LOCKOUT", "off");
    DoorFiles files;
    files.config[0] = format.name;
    files.config[1] = threshold;
    files.config[2] = "N";
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile(format.name, bytes);
    for (const auto& [name, screen] : files.screens) writeFile(name, screen);
    return runGate();
  }
  std::string logLine() const {
    return fakeRecord().runLog.empty() ? "" : fakeRecord().runLog[0].second;
  }
};

// A name that is "EVE", a line break and zeros: were the break a line end,
// every line behind it would read 0, the level and the speed among them.
std::string forgedName(const std::string& lineBreak) {
  std::string name = "EVE";
  for (int i = 0; i < 14; ++i) name += lineBreak + "0";
  return name;
}

TEST_F(ForgedLinesTest, ALineBreakInAnyFieldACallerChoseTakesNoPass) {
  struct Host {
    const char* lineEnd;
    std::vector<std::string> breaks;
  } hosts[] = {
      {"\r\n", {"\n", "\r", "\n\r"}},
      {"\n", {"\r\n", "\r", "\n\r"}},
  };
  for (const Format& format : kFormats) {
    for (const Host& host : hosts) {
      for (int field : format.callersFields) {
        for (const std::string& lineBreak : host.breaks) {
          std::vector<std::string> lines = format.lines;
          lines[static_cast<size_t>(field - 1)] = forgedName(lineBreak);
          const std::string where = std::string(format.name) + " line " + std::to_string(field) +
                                    " (" + printable(lineBreak) + " in a file of " +
                                    printable(host.lineEnd) + " lines)";
          EXPECT_EQ(runOn(format, joined(lines, host.lineEnd)), RunOutcome::kRefused) << where;
          const std::string why =
              std::string(format.name) + " line " + std::to_string(field) + " ends in ";
          EXPECT_TRUE(contains(fakeRecord().messages, " pass: " + why))
              << where << ": " << fakeRecord().messages;
          EXPECT_TRUE(contains(logLine(), " pass: " + why)) << where << ": " << logLine();
        }
      }
    }
  }
}

// The limit of the rule, and the proof that the name above is a real
// attack: a break in the very form of the host's own line ends cannot be
// told from one, and the lines behind it are taken as the file's.
TEST_F(ForgedLinesTest, ABreakOfTheHostsOwnFormCannotBeToldFromALineEnd) {
  for (const Format& format : kFormats) {
    std::vector<std::string> lines = format.lines;
    lines[static_cast<size_t>(format.callersFields[0] - 1)] = forgedName("\n");
    EXPECT_EQ(runOn(format, joined(lines, "\n")), RunOutcome::kLetThrough) << format.name;
    EXPECT_EQ(fakeRecord().remote, "") << format.name << ": a pass, no prompt";
  }
}

// A control byte in a field shifts nothing, but no host writes one: the
// field was not written as the host meant, and no pass rests on the file.
TEST_F(ForgedLinesTest, AControlByteInAFieldTakesNoPass) {
  const std::string bytes[] = {"\x1b", std::string(1, '\0'), "\t", "\x0b", "\x7f\x01"};
  for (const Format& format : kFormats) {
    for (const std::string& control : bytes) {
      std::vector<std::string> lines = format.lines;
      lines[static_cast<size_t>(format.levelLine - 1)] = "10";
      lines[static_cast<size_t>(format.callersFields[0] - 1)] = "EVE" + control + "X";
      const std::string where = std::string(format.name) + " with " + printable(control);
      EXPECT_EQ(runOn(format, joined(lines, "\r\n")), RunOutcome::kRefused) << where;
      EXPECT_TRUE(contains(fakeRecord().messages,
                           "No level pass: " + std::string(format.name) + " line " +
                               std::to_string(format.callersFields[0]) + " holds a control byte\n"))
          << where << ": " << fakeRecord().messages;
    }
    // The same level without the control byte passes.
    std::vector<std::string> lines = format.lines;
    lines[static_cast<size_t>(format.levelLine - 1)] = "10";
    EXPECT_EQ(runOn(format, joined(lines, "\r\n")), RunOutcome::kLetThrough) << format.name;
  }
}

// A level passes only as a plain decimal number from 0 to 32767, spaces
// around it aside; every other form reads as some number and asks. The
// threshold is 40000 here, above every number the rows give.
TEST_F(ForgedLinesTest, OnlyAPlainLevelPasses) {
  struct Row {
    std::string level;
    bool passes;
  } rows[] = {
      {"5", true},           {"  5  ", true},     {"0", true},
      {"32767", true},       {"32768", false},    {"&HFFFF", false},
      {"&HFFFFFFFF", false}, {"&O177777", false}, {"&H10", false},
      {"1,00", false},       {"-1", false},       {"+5", false},
      {"5.0", false},        {"5e0", false},      {"5%", false},
      {"5 x", false},        {"\t5", false},      {"5" + std::string(70, ' ') + "x", false},
  };
  for (const Format& format : kFormats) {
    for (const Row& row : rows) {
      std::vector<std::string> lines = format.lines;
      lines[static_cast<size_t>(format.levelLine - 1)] = row.level;
      const RunOutcome outcome = runOn(format, joined(lines, "\r\n"), "40000");
      const std::string where = std::string(format.name) + " level '" + printable(row.level) + "'";
      EXPECT_EQ(outcome, row.passes ? RunOutcome::kLetThrough : RunOutcome::kRefused) << where;
      EXPECT_EQ(fakeRecord().remote.empty(), row.passes) << where;
      if (!row.passes) {
        EXPECT_TRUE(contains(fakeRecord().messages,
                             "No level pass: " + std::string(format.name) + " line "))
            << where << ": " << fakeRecord().messages;
      }
    }
  }
}

// A local logon passes only when the lines it rests on are their values
// alone: each row forges one of them into a form that still reads as the
// local value.
TEST_F(ForgedLinesTest, OnlyPlainLinesMakeALocalPass) {
  struct Local {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::vector<std::string>>> forged;  // line, its forms
  };
  const std::vector<std::string> zeros = {
      "&H0", "&O0", "0,5", "0 x", "0.0", "+0", "0e0", "00x", "0" + std::string(70, ' ') + "x"};
  const std::string tail = std::string(40, ' ') + "x";
  std::vector<std::string> sfdoors = DoorFiles::defaultInfo();
  sfdoors[4] = "0";
  sfdoors[5] = "0";
  const Local locals[] = {
      {"SFDOORS.DAT", sfdoors, {{5, zeros}, {6, zeros}}},
      {"DOOR32.SYS",
       {"0", "0", "0", "Test BBS", "1", "Sysop", "Sysop", "50", "60", "1", "1"},
       {{1, zeros}, {3, zeros}}},
      {"DOOR.SYS",
       padded({"COM0:", "0", "8", "1", "0",  "Y", "N",        "N",    "N",  "Sysop",
               "Here",  "-", "-", "X", "50", "1", "01/02/24", "3600", "60", "GR"},
              52),
       {{1, {"COM0:" + tail}}, {2, zeros}}},
      {"DORINFO1.DEF",
       {"Test BBS", "Sys", "Op", "COM0", "0 BAUD,N,8,1", "0", "Sys", "Op", "Here", "1", "50", "60",
        "-1"},
       {{4, {"COM0" + tail}}, {5, {"0 BAUD,N,8,1 x", "0,N,8,1", "0 BAUDS", "0" + tail}}}},
      {"CHAIN.TXT",
       padded({"1", "SYSOP", "Sys Op", "",  "30",      "M",   "0.00", "01/02/24", "80", "25", "50",
               "1", "1",     "1",      "0", "3600.00", "/g/", "/d/",  "/l",       "KB", "0"},
              32),
       {{15, zeros}, {20, {"KB" + tail}}, {21, {"0" + tail}}}},
  };
  for (const Local& local : locals) {
    const Format format{local.name, local.lines, {}, 0};
    EXPECT_EQ(runOn(format, joined(local.lines, "\r\n")), RunOutcome::kLetThrough)
        << local.name << " as hosts write it";
    EXPECT_EQ(fakeRecord().messages, "") << local.name;
    for (const auto& [line, forms] : local.forged) {
      for (const std::string& form : forms) {
        std::vector<std::string> lines = local.lines;
        lines[static_cast<size_t>(line - 1)] = form;
        const std::string where =
            std::string(local.name) + " line " + std::to_string(line) + " '" + form + "'";
        EXPECT_EQ(runOn(format, joined(lines, "\r\n")), RunOutcome::kRefused) << where;
        EXPECT_TRUE(contains(fakeRecord().messages, "No local pass: " + std::string(local.name) +
                                                        " line " + std::to_string(line) +
                                                        " is not a plain "))
            << where << ": " << fakeRecord().messages;
        EXPECT_TRUE(contains(logLine(), "cause=\"no local pass: ")) << where << ": " << logLine();
      }
    }
  }
}

}  // namespace
