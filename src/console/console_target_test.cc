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
    {"a line of its own leaves the console on standard output", nullptr, nullptr, false, false,
     ConsoleOutput::kStandardOutput, ""},
    {"a stdio line moves it to standard error", nullptr, nullptr, true, false,
     ConsoleOutput::kStandardError, ""},
    {"a stdio line whose standard error is the caller's terminal silences it", nullptr, nullptr,
     true, true, ConsoleOutput::kNowhere, ""},
    {"a stdio line on the host that shows standard error to the caller silences it", nullptr,
     "/sbbs/node1/", true, false, ConsoleOutput::kNowhere, ""},
    {"SBBSNODE does nothing to a line of the door's own", nullptr, "/sbbs/node1/", false, false,
     ConsoleOutput::kStandardOutput, ""},
    {"an empty SBBSNODE names no directory", nullptr, "", true, false,
     ConsoleOutput::kStandardError, ""},
    {"an empty variable counts as unset", "", nullptr, true, false, ConsoleOutput::kStandardError,
     ""},
    {"stderr is taken at its word, even where standard error is the line", "stderr", nullptr, true,
     true, ConsoleOutput::kStandardError, ""},
    {"none silences the console on any line", "none", nullptr, false, false,
     ConsoleOutput::kNowhere, ""},
    {"anything else is a file", "/var/log/tolvane-console.log", "/sbbs/node1/", true, true,
     ConsoleOutput::kFile, "/var/log/tolvane-console.log"},
    {"a word in another case is a file too", "None", nullptr, true, false, ConsoleOutput::kFile,
     "None"},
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
