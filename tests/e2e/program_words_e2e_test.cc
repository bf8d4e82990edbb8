// The words every program of the package answers before it does anything
// else: --help and --version print to standard output and exit 0, and for
// the gate only those two words alone do; the gate's configuration named
// otherwise stays a configuration.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "run_program.h"

namespace {

struct Program {
  const char* binary;
  const char* usageStart;
  const char* name;  // as the version line names the program
};

const Program kPrograms[] = {
    {TOLVANE_BINARY, "Usage:\n\nTOLVANE <Configuration File>\n", "Tolvane"},
    {TOLVANE_PASSWD_BINARY, "Usage: tolvane-passwd ", "tolvane-passwd"},
    {TOLVANE_CALL_BINARY, "Usage: tolvane-call ", "tolvane-call"},
};

TEST(ProgramWords, HelpAndVersionPrintToStandardOutputAndExit0) {
  for (const Program& p : kPrograms) {
    const Finished help = runProgram({p.binary, "--help"}, "");
    EXPECT_EQ(help.status, 0) << p.binary;
    EXPECT_EQ(help.out.rfind(p.usageStart, 0), 0u) << p.binary << ": " << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << p.binary << ": " << help.out;
    EXPECT_EQ(help.err, "") << p.binary;

    const Finished version = runProgram({p.binary, "--version"}, "");
    EXPECT_EQ(version.status, 0) << p.binary;
    EXPECT_EQ(version.out.rfind(std::string(p.name) + " version " TOLVANE_VERSION, 0), 0u)
        << p.binary << ": " << version.out;
    EXPECT_EQ(version.out.back(), '\n') << p.binary;
    EXPECT_EQ(version.err, "") << p.binary;
  }
}

// A BBS that hands the gate a configuration spelt like the word, or the
// word with something behind it, runs a gate, which here finds no such
// file: a start-up error, never a help text that a door script would take
// for a pass.
TEST(ProgramWords, TheGateTakesEveryOtherSpellingForAConfiguration) {
  const std::vector<std::vector<std::string>> commandLines = {
      {TOLVANE_BINARY, "--HELP"},
      {TOLVANE_BINARY, "--help", "GATE.CFG"},
      {TOLVANE_BINARY, "-version"},
  };
  const char* const named[] = {"-HELP", "-HELP", "VERSION"};
  for (size_t i = 0; i < commandLines.size(); ++i) {
    const Finished run = runProgram(commandLines[i], "");
    EXPECT_EQ(run.status, 4) << commandLines[i][1];
    EXPECT_NE(run.out.find(std::string("Configuration file:  ") + named[i] + " not found."),
              std::string::npos)
        << run.out;
  }
}

}  // namespace
