// The run log's file on POSIX: appended, never truncated, one whole line per
// write however many nodes write at once, and never a wait on a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/log_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_checks.h"

namespace {

class LogFile : public ::testing::Test {
 protected:
  std::string contents() const { return readWhole(path_); }
  const TempDir temp_{"log"};
  const std::string dir_ = temp_.path();
  const std::string path_ = dir_ + "/tolvane.log";
};

TEST_F(LogFile, IsCreatedForItsOwnerAndAppendedTo) {
  std::string reason;
  ASSERT_TRUE(appendLogLine(path_, "first", &reason)) << reason;
  ASSERT_TRUE(appendLogLine(path_, "second", &reason)) << reason;
  EXPECT_EQ(contents(), "first\nsecond\n");
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(LogFile, AFileThatCannotBeOpenedSaysWhichAndWhy) {
  std::string reason;
  EXPECT_FALSE(appendLogLine(dir_ + "/missing/tolvane.log", "line", &reason));
  EXPECT_EQ(reason, dir_ + "/missing/tolvane.log: No such file or directory");
}

TEST_F(LogFile, AFifoWithNoReaderIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  std::string reason;
  EXPECT_FALSE(appendLogLine(path_, "line", &reason));
  EXPECT_NE(reason.find(path_), std::string::npos);
}

// Lines far longer than a pipe's atomic size, from many writers at once:
// each must arrive whole and none may be lost.
TEST_F(LogFile, ThirtyTwoNodesAppendingAtOnceLoseNoLineAndSplitNone) {
  constexpr int kNodes = 32;
  constexpr int kLines = 50;
  pid_t children[kNodes];
  for (int node = 0; node < kNodes; ++node) {
    children[node] = fork();
    ASSERT_GE(children[node], 0);
    if (children[node] == 0) {
      std::string reason;
      for (int i = 0; i < kLines; ++i) {
        const std::string body(3000 + node, static_cast<char>('A' + node % 26));
        if (!appendLogLine(path_, "node=" + std::to_string(node) + " " + body, &reason)) _exit(1);
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<int, int> seen;
  std::istringstream lines(contents());
  std::string line;
  while (std::getline(lines, line)) {
    int node = -1;
    ASSERT_EQ(sscanf(line.c_str(), "node=%d ", &node), 1) << line.substr(0, 40);
    const std::string body(3000 + node, static_cast<char>('A' + node % 26));
    EXPECT_EQ(line, "node=" + std::to_string(node) + " " + body);
    ++seen[node];
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kNodes));
  for (const auto& [node, count] : seen) EXPECT_EQ(count, kLines) << "node " << node;
}

}  // namespace
