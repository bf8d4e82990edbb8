// The drop-file readers read every value from a whole line and convert it
// here, so a field never runs on into the next line and no stray byte on a
// line can shift the lines behind it.
#include "files/drop_lines.h"

#include <cstdint>
#include <string>

#include "files/number_field.h"
#include "files/text_record_reader.h"
#include "step/step.h"

namespace {

constexpr size_t kPartBytes = 4096;
// A number is found within its line's first bytes; a longer line is junk
// for a number either way.
constexpr size_t kNumberBytes = 64;

// The line's first `limit` bytes; the rest is read through.
std::string readHead(size_t limit) {
  LinePart part;
  std::string head = readLinePart(kInfoFile, part, limit);
  while (!part.ended) readLinePart(kInfoFile, part, kPartBytes);
  return head;
}

std::string trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

bool startsWithNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

}  // namespace

bool skipInfoLines(int count) {
  bool clean = true;
  for (int i = 0; i < count; ++i)
    clean &= step([] {
      LinePart part;
      while (!part.ended) readLinePart(kInfoFile, part, kPartBytes);
    });
  return clean;
}

bool readInfoText(std::string& text, size_t limit) {
  return step([&] { text = trimmed(readHead(limit)); });
}

bool readInfoNumber(int32_t& value, bool* holdsNumber) {
  return step([&] {
    const std::string line = readHead(kNumberBytes);
    const int64_t number = convertNumberField(line);
    if (number < INT32_MIN || number > INT32_MAX) raiseRunTimeError(kOverflow);
    value = static_cast<int32_t>(number);
    if (holdsNumber != nullptr) *holdsNumber = startsWithNumber(line);
  });
}

bool readInfoSpeed(int32_t& value, bool* holdsNumber) {
  return step([&] {
    const std::string line = readHead(kNumberBytes);
    int64_t number = INT64_MAX;
    try {
      number = convertNumberField(line);
    } catch (const RunTimeError& error) {
      if (error.number != kOverflow) throw;
    }
    value = static_cast<int32_t>(number > INT32_MAX   ? INT32_MAX
                                 : number < INT32_MIN ? INT32_MIN
                                                      : number);
    *holdsNumber = startsWithNumber(line);
  });
}

bool readInfoHandle(int64_t& value, bool* holdsNumber) {
  return step([&] {
    const std::string line = readHead(kNumberBytes);
    value = convertNumberField(line);
    *holdsNumber = startsWithNumber(line);
  });
}

void readInfoLevel(DoorInfo& info) {
  bool number = false;
  info.levelKnown = readInfoNumber(info.securityLevel, &number) && number && errorFlag() == 0;
}

bool smallNumber(const std::string& text, int32_t* value) {
  if (text.empty() || text.size() > 9) return false;
  int32_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  *value = result;
  return true;
}

bool parseComPort(const std::string& line, int16_t* port) {
  std::string text = trimmed(line);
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
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return i == text.size() && word[i] == '\0';
}
