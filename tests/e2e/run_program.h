// A program run to its end on pipes, for the tests of the sysop's programs
// and of the door's answers that come before any run.
#pragma once

#include <string>
#include <vector>

struct Finished {
  int status = -1;  // the exit status, -1 when it did not exit by itself
  std::string out;
  std::string err;
};

// Runs `argv` (found on PATH when it names no directory) with `input` on a
// pipe as its standard input, to its end. Small inputs only: the whole of
// `input` is written before anything is read.
Finished runProgram(const std::vector<std::string>& argv, const std::string& input);
