// Word picking works on character positions from 1, with a cursor on the
// last character consumed; a position past the end reads as nothing. The
// end-of-word test comes only after a character was consumed, which is why
// two spaces in a row make an empty word.
#include "run/command_line.h"

#include "base/text.h"

namespace {

bool isSwitchMark(char c) { return c == '/' || c == '-'; }

struct WordCursor {
  const std::string& text;
  int length;
  int pos = 0;  // the last character consumed, from 1
  std::string word;

  // The character at `p`; past the end it reads as 0, which callers tell
  // from a NUL in the text by the position.
  char at(int p) const { return p >= 1 && p <= length ? text[p - 1] : '\0'; }

  void nextWord() {
    word.clear();
    bool complete = false;
    do {
      ++pos;
      const char c = at(pos);
      if (c != ' ') {
        if (pos <= length) word.push_back(c);
      } else {
        complete = true;
        // A switch mark right behind the separating space is dropped.
        if (isSwitchMark(at(pos + 1))) ++pos;
      }
    } while (!complete && pos < length);
  }
};

}  // namespace

ProgramRequest programRequest(int argc, const char* const* argv) {
  if (argc != 2) return ProgramRequest::kRunGate;
  const std::string word = argv[1];
  if (word == "--help") return ProgramRequest::kHelp;
  if (word == "--version") return ProgramRequest::kVersion;
  return ProgramRequest::kRunGate;
}

std::string pickWords(const std::string& text, int16_t first, int16_t count) {
  WordCursor cursor{text, static_cast<int>(text.size()), 0, std::string()};
  if (isSwitchMark(cursor.at(1))) cursor.pos = 1;
  for (int i = 0; i < first; ++i) cursor.nextWord();
  std::string result = first >= 1 ? cursor.word : std::string();
  int taken = 1;
  while (cursor.pos < cursor.length && taken < count) {
    ++taken;
    cursor.nextWord();
    result += ' ';
    result += cursor.word;
  }
  return result;
}

std::string normaliseCommandTail(const std::string& tail) {
  size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return std::string();
  // The operating system ends the tail with a carriage return; anything
  // behind it, or behind a NUL, is not part of what the caller typed.
  size_t end = tail.find_first_of(std::string("\r\0", 2), start);
  if (end == std::string::npos) end = tail.size();
  return upperCased(tail.substr(start, end - start));
}
