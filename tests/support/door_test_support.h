// A door installation in a temporary directory, run in-process on the
// scripted platform. Tests change the lines they care about; the rest is a
// working remote node on COM1 with ANSI graphics, password "SECRET". (The
// end-to-end runs have theirs in tests/e2e/harness.h, DoorDirectory, with
// other defaults: level 100 against threshold 0.)
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "caller/run_outcome.h"
#include "platform/fake/fake.h"
#include "run/door_run.h"
#include "run/node_lock.h"
#include "tests/support/temp_dir.h"

// A failed expectation names the outcome by its exit status.
inline void PrintTo(RunOutcome outcome, std::ostream* out) {
  *out << "RunOutcome " << static_cast<int>(outcome);
}

// Runs the door in-process on `tail` and answers how the run ended, from
// the exit status the scripted platform caught.
inline RunOutcome runGate(const std::string& tail = "GATE.CFG") {
  return static_cast<RunOutcome>(fakeRunToExit([&] { run(tail); }));
}

struct DoorFiles {
  std::vector<std::string> config = {"SFDOORS.DAT", "20",          "Y",           "SECRET",
                                     "3",           "*",           "PROMPT1.TXT", "PROMPT2.ANS",
                                     "PROMPT3.RIP", "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"};
  std::vector<std::string> info = defaultInfo();
  // Display file contents by name; a name set to nullptr-like "-" is not written.
  std::vector<std::pair<std::string, std::string>> screens = {
      {"PROMPT1.TXT", "p1\r\n"}, {"PROMPT2.ANS", "p2\r\n"}, {"PROMPT3.RIP", "p3\r\n"},
      {"ACCESS1.TXT", "a1\r\n"}, {"ACCESS2.ANS", "a2\r\n"}, {"ACCESS3.RIP", "a3\r\n"}};

  static std::vector<std::string> defaultInfo() {
    std::vector<std::string> lines(34, "0");
    lines[0] = "7";
    lines[1] = "JOHN CALLER";
    lines[2] = "HISPASS";
    lines[3] = "JOHN";
    lines[4] = "19200";   // line 5: speed
    lines[5] = "1";       // line 6: COM1
    lines[9] = "TRUE";    // line 10: ANSI
    lines[10] = "50";     // line 11: security level
    lines[33] = "FALSE";  // line 34: RIP
    return lines;
  }
};

// Joins lines with CR LF, as BBS software writes them.
inline std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Types `text` on the caller's line, one byte a tick from `tick`.
inline void callerTypes(int64_t tick, const std::string& text) {
  for (char c : text) fakeLineAt(tick++, std::string(1, c));
}
inline void operatorTypes(int64_t tick, const std::string& text) {
  for (char c : text) fakeKeyAt(tick++, std::string(1, c));
}

// Log entries of one kind ("dtr", "tone", ...), each with its tick.
inline std::vector<std::pair<int64_t, std::string>> logOf(const std::string& kind) {
  std::vector<std::pair<int64_t, std::string>> found;
  for (const auto& entry : fakeRecord().log)
    if (entry.second.rfind(kind, 0) == 0) found.push_back(entry);
  return found;
}

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    fakeReset();
  }
  void TearDown() override {
    // The run's node lock lies in the test's directory, which goes with it.
    releaseNodeLock();
    std::filesystem::current_path(previous_);
  }

  static void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // Writes the installation and runs the door on `tail`; answers how the
  // run ended.
  RunOutcome runDoor(const DoorFiles& files, const std::string& tail = "GATE.CFG") {
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [name, bytes] : files.screens) writeFile(name, bytes);
    return runGate(tail);
  }

  const TempDir temp_{"test"};
  const std::string dir_ = temp_.path();
  std::filesystem::path previous_;
};
