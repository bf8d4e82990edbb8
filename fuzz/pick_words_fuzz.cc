// pickWords on arbitrary command tails. Input: bytes 0 and 1 are `first`,
// bytes 2 and 3 `count` (little-endian 16-bit signed); the rest is the text.
// Beyond not crashing, every input must keep:
//  - the result is at most `count` words (one when `count` is below 1),
//    joined by single spaces, each a run of the text's bytes without a
//    space, so it is never longer than the text and the joining spaces;
//  - asking for one word more only ever adds to the end of the result;
//  - the tail of normal command lines (single spaces, no switch marks)
//    splits into exactly its words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "run/command_line.h"

namespace {

std::vector<std::string> splitAtSpaces(const std::string& text) {
  std::vector<std::string> words(1);
  for (char c : text) {
    if (c == ' ') {
      words.emplace_back();
    } else {
      words.back().push_back(c);
    }
  }
  return words;
}

// No leading, trailing or doubled space and no switch mark anywhere.
bool plainWords(const std::string& text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  if (text.find("  ") != std::string::npos) return false;
  return text.find_first_of("/-") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 4) return 0;
  const int16_t first = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  const int16_t count = static_cast<int16_t>(bytes[2] | bytes[3] << 8);
  const std::string text(reinterpret_cast<const char*>(bytes) + 4, size - 4);
  const std::string copy = text;
  const std::string picked = pickWords(text, first, count);
  const std::string detail = "text '" + printable(text) + "' first " + std::to_string(first) +
                             " count " + std::to_string(count) + " gave '" + printable(picked) +
                             "'";
  if (text != copy) ruleBroken("pickWords never changes its arguments", detail);

  const std::vector<std::string> words = splitAtSpaces(picked);
  const size_t most = count < 1 ? 1 : static_cast<size_t>(count);
  if (words.size() > most) ruleBroken("at most count words", detail);
  for (const std::string& word : words)
    if (text.find(word) == std::string::npos) ruleBroken("every word comes from the text", detail);
  if (picked.size() > text.size() + most - 1) ruleBroken("never longer than the text", detail);

  if (count >= 1 && count < INT16_MAX) {
    const std::string more = pickWords(text, first, static_cast<int16_t>(count + 1));
    if (more.compare(0, picked.size(), picked) != 0)
      ruleBroken("one word more only adds to the end",
                 detail + ", one more '" + printable(more) + "'");
  }

  if (plainWords(text) && first >= 1 && count >= 1) {
    const std::vector<std::string> all = splitAtSpaces(text);
    std::string expected;
    for (size_t i = static_cast<size_t>(first) - 1;
         i < all.size() && i < static_cast<size_t>(first) - 1 + most; ++i) {
      if (!expected.empty()) expected += ' ';
      expected += all[i];
    }
    if (picked != expected)
      ruleBroken("plain words are picked as they stand",
                 detail + ", expected '" + printable(expected) + "'");
  }
  return 0;
}
