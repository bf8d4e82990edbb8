// The run's side of the sandbox, on the scripted platform: it is asked for
// once, after the line has opened and before the caller is sent or read
// anything, with the files the rest of the run opens; what could not be set
// up is said once and changes nothing else; TOLVANE_SANDBOX=off skips it.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/filesys.h"
#include "tests/support/door_test_support.h"
#include "tests/support/text_checks.h"

namespace {

// Where in the run's record the first entry of `kind` stands (-1: nowhere).
long indexOf(const std::string& kind) {
  const auto& log = fakeRecord().log;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].second.rfind(kind, 0) == 0) return static_cast<long>(i);
  return -1;
}

class SandboxEntryTest : public DoorTest {};

TEST_F(SandboxEntryTest, AskedOnceWhenTheLineIsOpenWithTheFilesTheRestOfTheRunOpens) {
  fakeSetEnvironment("TOLVANE_LOCKOUT", "3/10");
  fakeSetEnvironment("TOLVANE_LOG", "run.log");
  fakeSetEnvironment("SBBSNODE", "node1/");
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kLetThrough);

  EXPECT_EQ(fakeRecord().sandboxCalls, 1);
  EXPECT_LT(indexOf("open 1"), indexOf("sandbox")) << "the line is open first";
  EXPECT_LT(indexOf("logready run.log"), indexOf("sandbox")) << "the log is made first";
  EXPECT_LT(indexOf("sandbox"), indexOf("send")) << "the caller is sent nothing before";
  const SandboxFiles& asked = fakeRecord().sandboxFiles;
  std::vector<std::string> screens;
  for (const char* name :
       {"PROMPT1.TXT", "PROMPT2.ANS", "PROMPT3.RIP", "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"})
    screens.push_back(fsFullPath(name));
  EXPECT_EQ(asked.read, screens) << "by the names the system gives them";
  ASSERT_EQ(asked.readWrite.size(), 1u);
  EXPECT_EQ(asked.readWrite[0], fsFullPath("GATE.CFG") + ".lockout");
  EXPECT_TRUE(std::filesystem::exists(asked.readWrite[0])) << "made before the sandbox";
  EXPECT_EQ(asked.append, std::vector<std::string>{"run.log"});
  EXPECT_EQ(asked.createIn, std::vector<std::string>{"node1/"});
}

TEST_F(SandboxEntryTest, ARunWithNothingMoreToOpenNamesNoFiles) {
  fakeSetEnvironment("TOLVANE_LOCKOUT", "off");
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kLetThrough);
  const SandboxFiles& asked = fakeRecord().sandboxFiles;
  EXPECT_EQ(asked.read.size(), 6u);
  EXPECT_TRUE(asked.readWrite.empty()) << "no lockout";
  EXPECT_TRUE(asked.append.empty()) << "no run log file";
  EXPECT_TRUE(asked.createIn.empty()) << "no node directory";
}

TEST_F(SandboxEntryTest, WithOneTimeCodesTheRecordOfCodesTakenIsMadeAndNamedToo) {
  writeFile("tolvane.keys",
            "John Caller\totpauth://totp/BBS:John?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\n");
  std::filesystem::permissions(
      "tolvane.keys", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace);
  const std::string keys = std::filesystem::current_path().string() + "/tolvane.keys";
  fakeSetEnvironment("TOLVANE_KEYS", keys);
  std::filesystem::create_directory("codes");
  fakeSetEnvironment("TOLVANE_CODES_DIR", dir_ + "/codes");
  DoorFiles files;
  files.config[4] = "1";
  callerTypes(1, "123456\r");
  runDoor(files);
  ASSERT_EQ(fakeRecord().sandboxCalls, 1);
  const std::vector<std::string>& written = fakeRecord().sandboxFiles.readWrite;
  ASSERT_EQ(written.size(), 1u) << "the codes taken, which keep the caller's lockout too";
  EXPECT_EQ(written[0].rfind(dir_ + "/codes/code-", 0), 0u) << written[0];
  EXPECT_TRUE(std::filesystem::exists(written[0])) << written[0] << " made before the sandbox";
  EXPECT_FALSE(std::filesystem::exists("GATE.CFG.lockout")) << "the caller is counted there";
}

// What the console says and the record carries for each answer.
struct Answer {
  const char* sentence;
  bool off;  // TOLVANE_SANDBOX=off
  SandboxLevel level;
  std::string missing;
  std::string message;  // the console line, "" for none
  std::string logged;
};

const Answer kAnswers[] = {
    {"everything held: nothing said", false, SandboxLevel::kFull, "", "", "sandbox=full"},
    {"a kernel without Landlock: said once", false, SandboxLevel::kPartial,
     "this kernel has no Landlock, so files are not limited",
     "Sandbox partial: this kernel has no Landlock, so files are not limited\n", "sandbox=partial"},
    {"nothing held: said once", false, SandboxLevel::kNone, "no_new_privs cannot be set",
     "No sandbox: no_new_privs cannot be set\n", "sandbox=none"},
    {"TOLVANE_SANDBOX=off: not asked for, and said", true, SandboxLevel::kFull, "",
     "No sandbox: TOLVANE_SANDBOX is off\n", "sandbox=none"},
};

void PrintTo(const Answer& row, std::ostream* os) { *os << row.sentence; }

class SandboxAnswerTest : public DoorTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(SandboxAnswerTest, TheRunGoesOnAsItWouldAndItsRecordSaysTheLevel) {
  const Answer& row = GetParam();
  fakeSetSandbox(row.level, row.missing);
  if (row.off) fakeSetEnvironment("TOLVANE_SANDBOX", "off");
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  callerTypes(1, "WRONG\rSECRET\r");
  EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kLetThrough) << row.sentence;
  EXPECT_EQ(fakeRecord().sandboxCalls, row.off ? 0 : 1) << row.sentence;
  EXPECT_GE(indexOf("logready syslog"), 0) << row.sentence << ": the log made ready all the same";
  if (row.message.empty()) {
    EXPECT_FALSE(contains(fakeRecord().messages, "andbox")) << row.sentence;
  } else {
    EXPECT_TRUE(contains(fakeRecord().messages, row.message)) << row.sentence;
  }
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  const std::string& line = fakeRecord().runLog[0].second;
  EXPECT_TRUE(contains(line, " outcome=let-through status=0 ")) << line;
  EXPECT_TRUE(contains(line, " tries=2 " + row.logged + " ")) << line;
}

INSTANTIATE_TEST_SUITE_P(Answers, SandboxAnswerTest, ::testing::ValuesIn(kAnswers));

TEST_F(SandboxEntryTest, RunsThatEndBeforeTheLineOpensNeverAskForIt) {
  DoorFiles levelPass;
  levelPass.info[10] = "10";  // below the threshold of 20
  EXPECT_EQ(runDoor(levelPass), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().sandboxCalls, 0) << "the level pass";
  fakeReset();
  fakeFailOpen("COM1 (/dev/ttyS0): Busy");
  EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kCouldNotRun);
  EXPECT_EQ(fakeRecord().sandboxCalls, 0) << "a line that cannot be opened";
}

}  // namespace
