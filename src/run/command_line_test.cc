#include "run/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PickCase {
  const char* tail;
  int16_t first;
  int16_t count;
  const char* picked;
};

// Each row: from this tail, word `first`, at most `count` words, give this.
const PickCase kPickCases[] = {
    {"", 1, 1, ""},
    {"C:\\DOORS\\GATE.CFG", 1, 1, "C:\\DOORS\\GATE.CFG"},
    {"/GATE.CFG", 1, 1, "GATE.CFG"},
    {"-GATE.CFG", 1, 1, "GATE.CFG"},
    {"--GATE.CFG", 1, 1, "-GATE.CFG"},
    {"GATE.CFG EXTRA WORDS", 1, 1, "GATE.CFG"},
    {"GATE.CFG ", 1, 1, "GATE.CFG"},
    {"A /B C", 2, 1, "B"},
    {"A -B C", 2, 1, "B"},
    {"A /B C", 1, 3, "A B C"},
    {"A B C", 1, 10, "A B C"},
    {"A B C", 3, 1, "C"},
    {"A B C", 4, 1, ""},
    {"A  B", 2, 1, ""},
    {"A  B", 3, 1, "B"},
    {"A  B", 1, 3, "A  B"},
    {" GATE.CFG", 1, 1, ""},
    {" GATE.CFG", 2, 1, "GATE.CFG"},
    {"A\tB C", 1, 1, "A\tB"},
    {"A/B", 1, 1, "A/B"},
    {"A //B", 2, 1, "/B"},
    {"/", 1, 1, ""},
    {"A B", 0, 1, ""},
    {"A B", -1, 2, " A"},
    {"A B", 1, 0, "A"},
};

TEST(PickWords, TableOfTails) {
  for (const PickCase& c : kPickCases) {
    EXPECT_EQ(pickWords(c.tail, c.first, c.count), c.picked)
        << "tail '" << c.tail << "' first " << c.first << " count " << c.count;
  }
}

// The text the run hands over is its own, switch marks and all, and the
// routine keeps nothing between calls: the same question, the same answer.
TEST(PickWords, LeavesItsArgumentAloneAndKeepsNothingBetweenCalls) {
  for (const PickCase& c : kPickCases) {
    std::string tail = c.tail;
    const std::string first = pickWords(tail, c.first, c.count);
    EXPECT_EQ(tail, c.tail) << "tail '" << c.tail << "'";
    EXPECT_EQ(pickWords(tail, c.first, c.count), first) << "tail '" << c.tail << "' asked again";
  }
}

struct TailCase {
  std::string handedOver;
  std::string seen;
};

// Each row: the operating system hands over this, the door sees that.
const TailCase kTailCases[] = {
    {"", ""},
    {"   ", ""},
    {"  gate.cfg", "GATE.CFG"},
    {"gate.cfg  ", "GATE.CFG  "},
    {"gate.cfg\rjunk", "GATE.CFG"},
    {std::string("gate\0.cfg", 9), "GATE"},
    {"\tgate", "\tGATE"},
    {"c:\\d\xe4r\\x.cfg", "C:\\D\xe4R\\X.CFG"},
};

TEST(PickWordsTail, NormalisedAsTheDoorSeesIt) {
  for (const TailCase& c : kTailCases) {
    EXPECT_EQ(normaliseCommandTail(c.handedOver), c.seen) << "tail '" << c.handedOver << "'";
  }
}

struct RequestCase {
  const char* sentence;
  std::vector<const char*> args;  // after the program's name
  ProgramRequest request;
};

// Only the two exact words alone answer for the program; every other
// command line is a gate's, so that a host's script can never turn a gate
// into a help text by the case or the marks of its argument.
const RequestCase kRequestCases[] = {
    {"--help alone asks for the usage", {"--help"}, ProgramRequest::kHelp},
    {"--version alone asks for the version", {"--version"}, ProgramRequest::kVersion},
    {"no argument runs the default gate", {}, ProgramRequest::kRunGate},
    {"--HELP names the configuration -HELP", {"--HELP"}, ProgramRequest::kRunGate},
    {"-help names the configuration HELP", {"-help"}, ProgramRequest::kRunGate},
    {"-h is no request", {"-h"}, ProgramRequest::kRunGate},
    {"--help with a configuration behind it runs a gate",
     {"--help", "GATE.CFG"},
     ProgramRequest::kRunGate},
    {"a configuration with --version behind it runs a gate",
     {"GATE.CFG", "--version"},
     ProgramRequest::kRunGate},
    {"--help with a space behind it is another word", {"--help "}, ProgramRequest::kRunGate},
};

TEST(ProgramRequest, OnlyTheExactWordAloneAsksForTheProgram) {
  for (const RequestCase& c : kRequestCases) {
    std::vector<const char*> argv{"tolvane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);
    EXPECT_EQ(programRequest(static_cast<int>(argv.size()) - 1, argv.data()), c.request)
        << c.sentence;
  }
}

}  // namespace
