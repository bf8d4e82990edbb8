// How values that come from files and the environment are shown, in the
// operator's messages and in the run's log, so that none can pass for
// something else there: a line, a field, a closing quote or a terminal's
// control sequence.
#pragma once

#include <cstddef>
#include <string>

// `text` with every byte outside printable ASCII, and the double quote and
// the backslash, written as \xNN: what is left can stand between quotes and
// never hold one. More than `limit` bytes of `text` are cut, with "..."
// behind what is kept.
std::string escapedText(const std::string& text, size_t limit);

// A user's name as every message names it: as the door information file
// gives it, without the blanks around it, escaped and cut at 64 bytes.
std::string shownUserName(const std::string& name);

// The longest path a message shows.
constexpr size_t kShownPathBytes = 255;
// A path as a message shows it: up to its first byte outside printable
// ASCII and at most kShownPathBytes, with "..." where it was cut. A path
// read from a line whose line end the door did not take for one (a NEL, a
// Unicode line separator) runs on into the lines behind it, the password
// among them; a screen must never show that.
std::string shownPath(const std::string& path);
