// Where the operator's console writes, decided the same way on every
// platform. TOLVANE_CONSOLE names it: "stderr", "none", or a file path
// (appended to). Unset or empty, the console is on standard output unless
// the caller's line is on standard input and output; then it goes to
// standard error, or nowhere when standard error reaches the caller too
// (it is the caller's own terminal, or SBBSNODE names the node directory of
// the host that shows a door's standard error to its caller).
#pragma once

#include <string>

enum class ConsoleOutput { kStandardOutput, kStandardError, kNowhere, kFile };

// `stdioLine`: the caller's line is on standard input and output;
// `stderrIsTheLine`: standard error is the same device as that line. For
// kFile, `path` is the file.
ConsoleOutput consoleOutputFor(bool stdioLine, bool stderrIsTheLine, std::string* path);
