// Where the console writes for each setting and each kind of line.
#include "console/console_target.h"

#include <gtest/gtest.h>

#include "platform/fake/fake.h"

namespace {

struct Target {
  const char* sentence;
  const char* variable;  // TOLVANE_CONSOLE; nullptr unset
  const char* node;      // SBBSNODE; nullptr unset
  bool stdioLine;
  bool stderrIsTheLine;
  ConsoleOutput output;
  const char* path;
};

const Target kTargets[] = {
    {.sentence = "a line of its own leaves the console on standard output",
     .variable = nullptr,
     .node = nullptr,
     .stdioLine = false,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kStandardOutput,
     .path = ""},
    {.sentence = "a stdio line moves it to standard error",
     .variable = nullptr,
     .node = nullptr,
     .stdioLine = true,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kStandardError,
     .path = ""},
    {.sentence = "a stdio line whose standard error is the caller's terminal silences it",
     .variable = nullptr,
     .node = nullptr,
     .stdioLine = true,
     .stderrIsTheLine = true,
     .output = ConsoleOutput::kNowhere,
     .path = ""},
    {.sentence = "a stdio line on the host that shows standard error to the caller silences it",
     .variable = nullptr,
     .node = "/sbbs/node1/",
     .stdioLine = true,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kNowhere,
     .path = ""},
    {.sentence = "SBBSNODE does nothing to a line of the door's own",
     .variable = nullptr,
     .node = "/sbbs/node1/",
     .stdioLine = false,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kStandardOutput,
     .path = ""},
    {.sentence = "an empty SBBSNODE names no directory",
     .variable = nullptr,
     .node = "",
     .stdioLine = true,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kStandardError,
     .path = ""},
    {.sentence = "an empty variable counts as unset",
     .variable = "",
     .node = nullptr,
     .stdioLine = true,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kStandardError,
     .path = ""},
    {.sentence = "stderr is taken at its word, even where standard error is the line",
     .variable = "stderr",
     .node = nullptr,
     .stdioLine = true,
     .stderrIsTheLine = true,
     .output = ConsoleOutput::kStandardError,
     .path = ""},
    {.sentence = "none silences the console on any line",
     .variable = "none",
     .node = nullptr,
     .stdioLine = false,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kNowhere,
     .path = ""},
    {.sentence = "anything else is a file",
     .variable = "/var/log/tolvane-console.log",
     .node = "/sbbs/node1/",
     .stdioLine = true,
     .stderrIsTheLine = true,
     .output = ConsoleOutput::kFile,
     .path = "/var/log/tolvane-console.log"},
    {.sentence = "a word in another case is a file too",
     .variable = "None",
     .node = nullptr,
     .stdioLine = true,
     .stderrIsTheLine = false,
     .output = ConsoleOutput::kFile,
     .path = "None"},
};

TEST(ConsoleTarget, FollowsTheVariableAndTheLine) {
  for (const Target& t : kTargets) {
    fakeReset();
    if (t.variable != nullptr) fakeSetEnvironment("TOLVANE_CONSOLE", t.variable);
    if (t.node != nullptr) fakeSetEnvironment("SBBSNODE", t.node);
    std::string path;
    EXPECT_EQ(consoleOutputFor(t.stdioLine, t.stderrIsTheLine, &path), t.output) << t.sentence;
    EXPECT_EQ(path, t.path) << t.sentence;
  }
}

}  // namespace
