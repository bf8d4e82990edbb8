// Picking words out of the command tail. Only the space separates words; a
// "/" or "-" standing first or right after a separating space is a switch
// mark and is dropped. Never fails, never changes its arguments.
#pragma once

#include <cstdint>
#include <string>

// What a command line asks of the program itself rather than of a gate:
// exactly one argument, "--help" or "--version", written so. Any other
// command line names a configuration, "--HELP" or "-help" among them.
enum class ProgramRequest { kRunGate, kHelp, kVersion };
ProgramRequest programRequest(int argc, const char* const* argv);

// Up to `count` words from word `first` (from 1), joined by single spaces.
std::string pickWords(const std::string& text, int16_t first, int16_t count);

// The command tail as the door sees it: leading spaces skipped, cut at the
// first carriage return or NUL, a to z upper-cased, trailing spaces kept.
std::string normaliseCommandTail(const std::string& tail);
