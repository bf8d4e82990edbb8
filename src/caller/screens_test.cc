// Display files: which set each side gets and how a file's bytes reach it.
#include "caller/screens.h"

#include <filesystem>
#include <optional>

#include "platform/fake/fake.h"
#include "step/step_events.h"
#include "tests/support/door_test_support.h"

namespace {

TEST(ChooseScreenSet, RipBeforeAnsiBeforePlain) {
  EXPECT_EQ(chooseScreenSet(false, false), 1);
  EXPECT_EQ(chooseScreenSet(true, false), 2);
  EXPECT_EQ(chooseScreenSet(true, true), 3);
  EXPECT_EQ(chooseScreenSet(false, true), 3) << "a RIP caller of a format without an ANSI flag";
}

struct FlagLines {
  const char* sentence;
  std::string line10;
  std::optional<std::string> line34;  // none: a 33-line file
  std::string prompt;                 // what the caller gets
};

const FlagLines kFlagLines[] = {
    {"ANSI with no line 34 gets set 2", "true", std::nullopt, "p2"},
    {"line 10 loses its spaces and still counts", "  true ", "FALSE", "p2"},
    {"ANSI and RIP get set 3", "TRUE", "TRUE", "p3"},
    {"line 34 is the whole line, so a trailing space is not TRUE", "TRUE", "TRUE ", "p1"},
    {"RIP without ANSI has no row and gets set 1", "FALSE", "TRUE", "p1"},
    {"plain callers get set 1", "FALSE", "FALSE", "p1"},
    {"the flags count in any case", "true", "False", "p2"},
    {"ANSI with a line 34 that is neither TRUE nor FALSE gets set 1", "TRUE", "YES", "p1"},
    {"a line 10 that is neither gets set 1", "YES", "FALSE", "p1"},
};

class FlagLinesTest : public DoorTest, public ::testing::WithParamInterface<FlagLines> {};

TEST_P(FlagLinesTest, ChooseWhatTheCallerSees) {
  const FlagLines& row = GetParam();
  DoorFiles files;
  files.info[9] = row.line10;
  if (row.line34)
    files.info[33] = *row.line34;
  else
    files.info.resize(33);
  files.config[4] = "0";  // no tries: the caller is refused after the prompt
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().remote, row.prompt) << row.sentence;
  EXPECT_EQ(fakeRecord().localScreen, "p2") << row.sentence;
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagLinesTest, ::testing::ValuesIn(kFlagLines));

struct FileBytes {
  const char* sentence;
  std::string file;
  std::string sent;
};

const FileBytes kFileBytes[] = {
    {"an empty file sends nothing", "", ""},
    {"line ends are not copied", "one\r\ntwo\r\n", "onetwo"},
    {"a last line without a line end is still sent", "one\r\ntwo", "onetwo"},
    {"bare line feeds stay inside the line", "a\nb\r\n", "a\nb"},
    {"nothing behind a Ctrl-Z is sent", "shown\x1ahidden\r\n", "shown"},
    {"ANSI sequences and 0xFF go out unchanged", "\x1b[1;33m\xff\xdb\r\n", "\x1b[1;33m\xff\xdb"},
};

class FileBytesTest : public DoorTest, public ::testing::WithParamInterface<FileBytes> {};

TEST_P(FileBytesTest, ReachBothSidesAsTheConcatenatedLines) {
  const FileBytes& row = GetParam();
  DoorFiles files;
  files.screens[1].second = row.file;  // set 2: the caller's and the local copy
  files.config[4] = "0";               // no tries: the caller is refused after the prompt
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().remote, row.sent) << row.sentence;
  EXPECT_EQ(fakeRecord().localScreen, row.sent) << row.sentence;
}

INSTANTIATE_TEST_SUITE_P(Bytes, FileBytesTest, ::testing::ValuesIn(kFileBytes));

TEST_F(DoorTest, LocalCopyIsCompleteBeforeTheCallerGetsAByte) {
  DoorFiles files;
  files.screens[1].second = "l1\r\nl2\r\n";
  files.config[4] = "0";  // no tries: the caller is refused after the prompt
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  std::vector<std::string> order;
  for (const auto& entry : fakeRecord().log)
    if (entry.second.rfind("send", 0) == 0 || entry.second.rfind("local", 0) == 0)
      order.push_back(entry.second);
  EXPECT_EQ(order, (std::vector<std::string>{"local l1", "local l2", "send l1", "send l2"}));
}

void removeRipPromptOnceTheLineIsOpen(long) {
  if (runStage() >= 15) std::filesystem::remove("PROMPT3.RIP");
}

TEST_F(DoorTest, DisplayFileThatVanishedAfterTheCheckIsSkipped) {
  DoorFiles files;
  files.info[33] = "TRUE";  // set 3
  callerTypes(1, "SECRET\r");
  setStepObserver(removeRipPromptOnceTheLineIsOpen);
  ASSERT_EQ(runDoor(files), RunOutcome::kLetThrough);
  setStepObserver(nullptr);
  EXPECT_EQ(fakeRecord().localScreen, "p2******a2");
  EXPECT_EQ(fakeRecord().remote, "******a3");
}

}  // namespace
