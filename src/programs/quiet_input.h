// Reading a password from the terminal without echo, for tolvane-passwd. The
// terminal is put back as it was on every way out, a signal included.
#pragma once

#include <string>

// True when standard input is a terminal (a console on Windows).
bool inputIsTerminal();
// The same for standard output and for standard error.
bool outputIsTerminal();
bool errorIsTerminal();
// Shows `prompt` on the terminal and reads one line from standard input with
// echo off; false at the end of input. The line end is not kept.
bool readQuietLine(const char* prompt, std::string* line);
// Reads one line from standard input as it is; false at the end of input.
bool readPlainLine(std::string* line);
