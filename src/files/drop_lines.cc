// The drop-file readers read every value from a whole line and convert it
// here, so a field never runs on into the next line and no stray byte on a
// line can shift the lines behind it.
#include "files/drop_lines.h"

#include <cstdint>
#include <string>

#include "base/text.h"
#include "files/file_numbers.h"
#include "files/number_field.h"
#include "files/text_record_reader.h"
#include "step/step.h"

namespace {

constexpr size_t kPartBytes = 4096;
// A number is found within its line's first bytes; a longer line is junk
// for a number either way.
constexpr size_t kNumberBytes = 64;

// The line's first `limit` bytes, then the rest read through, a part a
// step, each part into `key` when one is given; `spacesBehind`, when given,
// tells whether what followed the kept bytes was spaces alone. False when a
// part raised.
bool readHead(std::string& head, size_t limit, NameKey* key = nullptr,
              bool* spacesBehind = nullptr) {
  LinePart part;
  bool read = step([&] { head = readLinePart(kInfoFile, part, limit); });
  if (read && key != nullptr) addToNameKey(*key, head);
  bool spaces = true;
  while (read && !part.ended) {
    read = step([&] {
      const std::string rest = readLinePart(kInfoFile, part, kPartBytes);
      if (key != nullptr) addToNameKey(*key, rest);
      spaces = spaces && rest.find_first_not_of(' ') == std::string::npos;
    });
  }
  if (spacesBehind != nullptr) *spacesBehind = spaces;
  return read;
}

// A number line, looked at once: its head, and whether the whole line is a
// plain number, whose value `plainValue` then holds (a plain line needs no
// conversion of its own).
bool readNumberLine(std::string& line, bool* plain, int32_t* plainValue) {
  bool spaces = false;
  if (!readHead(line, kNumberBytes, nullptr, &spaces)) return false;
  *plain = spaces && plainNumber(line, plainValue);
  return true;
}

// A number line read once, as one step: a plain line's value is taken as
// it stands, any other line is handed to `convert`.
template <typename Convert>
bool readNumberWith(int32_t& value, bool* holdsNumber, bool* plain, Convert convert) {
  std::string line;
  bool isPlain = false;
  int32_t plainValue = 0;
  if (!readNumberLine(line, &isPlain, &plainValue)) return false;
  if (plain != nullptr) *plain = isPlain;
  return step([&] {
    if (!isPlain) return convert(line);
    value = plainValue;
    if (holdsNumber != nullptr) *holdsNumber = true;
  });
}

}  // namespace

bool skipInfoLines(int count) {
  bool clean = true;
  std::string ignored;
  for (int i = 0; i < count; ++i) clean &= readHead(ignored, kPartBytes);
  return clean;
}

bool readInfoText(std::string& text, size_t limit, NameKey* key, bool* whole) {
  std::string head;
  if (!readHead(head, limit, key, whole)) return false;
  text = trimmed(head, " \t");
  return true;
}

bool readInfoNumber(int32_t& value, bool* holdsNumber, bool* plain) {
  return readNumberWith(value, holdsNumber, plain, [&](const std::string& line) {
    bool written = false;
    const int64_t number = convertNumberField(line, &written);
    if (number < INT32_MIN || number > INT32_MAX) raiseRunTimeError(kOverflow);
    value = static_cast<int32_t>(number);
    if (holdsNumber != nullptr) *holdsNumber = written;
  });
}

bool readInfoSpeed(int32_t& value, bool* holdsNumber, bool* plain) {
  return readNumberWith(value, holdsNumber, plain,
                        [&](const std::string& line) { convertSpeed(line, value, holdsNumber); });
}

void convertSpeed(const std::string& text, int32_t& value, bool* holdsNumber) {
  int64_t number = INT64_MAX;
  bool written = false;
  try {
    number = convertNumberField(text, &written);
  } catch (const RunTimeError& error) {
    if (error.number != kOverflow) throw;
  }
  value = static_cast<int32_t>(number > INT32_MAX   ? INT32_MAX
                               : number < INT32_MIN ? INT32_MIN
                                                    : number);
  *holdsNumber = written;
}

bool readInfoHandle(int64_t& value, bool* holdsNumber) {
  std::string line;
  bool spaces = false;
  return readHead(line, kNumberBytes, nullptr, &spaces) && step([&] {
           // A descriptor is never written in another base or with a
           // suffix: "7abc" or "&H7" names none, and no socket is taken
           // on it.
           const std::string text = trimmed(line, " \t");
           const bool negative = !text.empty() && text[0] == '-';
           uint64_t number = 0;
           *holdsNumber =
               spaces && parseDigits(std::string_view(text).substr(negative ? 1 : 0), 18, &number);
           value = !*holdsNumber ? -1
                   : negative    ? -static_cast<int64_t>(number)
                                 : static_cast<int64_t>(number);
         });
}

void readInfoLevel(DoorInfo& info, int line) {
  bool number = false;
  bool plain = false;
  info.levelHeld = readInfoNumber(info.securityLevel, &number, &plain) && number;
  if (!plain || info.securityLevel > kMaxPlainLevel) info.levelDoubt = notPlainLevel(line);
}

bool plainNumber(const std::string& line, int32_t* value) {
  return smallNumber(trimmed(line, " "), value);
}

std::string notPlain(int line, const char* what) {
  return "line " + std::to_string(line) + " is not a plain " + what;
}

std::string notPlainLevel(int line) { return notPlain(line, "number from 0 to 32767"); }

bool smallNumber(const std::string& text, int32_t* value) {
  uint64_t number = 0;
  if (!parseDigits(text, 9, &number)) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

bool parseComPort(const std::string& line, int16_t* port) {
  std::string text = trimmed(line, " \t");
  if (text.size() >= 3 && sameWord(text.substr(0, 3), "COM")) text.erase(0, 3);
  if (!text.empty() && text.back() == ':') text.pop_back();
  int32_t value = 0;
  if (!smallNumber(text, &value) || value > INT16_MAX) return false;
  *port = static_cast<int16_t>(value);
  return true;
}

bool sameWord(const std::string& text, const char* word) {
  size_t i = 0;
  for (; i < text.size() && word[i] != '\0'; ++i) {
    if (upperCased(text[i]) != word[i]) return false;
  }
  return i == text.size() && word[i] == '\0';
}
