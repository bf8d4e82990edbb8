// The local keyboard's key decoder on arbitrary byte streams from a
// terminal. Input: byte 0 is the terminal's erase character, byte 1 bit 0
// says whether the input is a terminal (sequences decoded); the rest is the
// stream, where 0xFE and a byte other than 0xFE stand for the short wait
// running out (keyTimeout) and then that byte, and 0xFE 0xFE for one 0xFE.
// Beyond not crashing, every input must keep:
//  - every key is one nonzero character other than 253, or NUL and a
//    nonzero scan code; never more keys than bytes fed;
//  - the bytes of an unfinished sequence stay bounded;
//  - after keyTimeout no sequence is pending, and nothing read before it
//    changes what the bytes after it give;
//  - input that is not a terminal gives every byte as it stands but NUL
//    and 253; a stream without ESC gives its bytes, the erase character
//    as Backspace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr unsigned char kTimeoutMark = 0xFE;
constexpr size_t kParameterBound = 64;

struct Event {
  bool timeout;
  unsigned char byte;
};

KeyDecoder fresh(unsigned char erase, bool sequences) {
  KeyDecoder d;
  d.erase = erase;
  d.sequences = sequences;
  return d;
}

std::vector<std::string> takeAll(KeyDecoder& d) {
  std::vector<std::string> keys;
  for (std::string key = takeKey(d); !key.empty(); key = takeKey(d)) keys.push_back(key);
  return keys;
}

std::string shown(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += "[" + printable(key) + "]";
  return text;
}

// Feeds `events` from `from` to the end, taking keys as a console would.
std::vector<std::string> decode(KeyDecoder& d, const std::vector<Event>& events, size_t from,
                                const std::string& input) {
  std::vector<std::string> keys;
  size_t fed = 0;
  for (size_t i = from; i < events.size(); ++i) {
    if (events[i].timeout) {
      keyTimeout(d);
      if (keySequencePending(d)) ruleBroken("no sequence is pending after keyTimeout", input);
      continue;
    }
    feedKeyByte(d, events[i].byte);
    ++fed;
    if (d.parameters.size() > kParameterBound)
      ruleBroken("an unfinished sequence stays bounded", input);
    for (const std::string& key : takeAll(d)) {
      const bool character = key.size() == 1 && key[0] != '\0' && key[0] != '\xFD';
      const bool extended = key.size() == 2 && key[0] == '\0' && key[1] != '\0';
      if (!character && !extended)
        ruleBroken("a key is a character or NUL and a scan code",
                   input + " gave " + printable(key));
      keys.push_back(key);
    }
    if (keys.size() > fed) ruleBroken("never more keys than bytes", input + " gave " + shown(keys));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  const unsigned char erase = bytes[0];
  const bool sequences = (bytes[1] & 1) != 0;
  std::vector<Event> events;
  for (size_t i = 2; i < size; ++i) {
    if (bytes[i] == kTimeoutMark && i + 1 < size) {
      ++i;
      if (bytes[i] != kTimeoutMark) events.push_back({true, 0});
    }
    events.push_back({false, bytes[i]});
  }
  const std::string input = printable(std::string(reinterpret_cast<const char*>(bytes), size));

  KeyDecoder d = fresh(erase, sequences);
  const std::vector<std::string> keys = decode(d, events, 0, input);

  // What follows a timeout decodes as on a fresh decoder.
  for (size_t t = 0; t < events.size(); ++t) {
    if (!events[t].timeout) continue;
    KeyDecoder before = fresh(erase, sequences);
    std::vector<std::string> whole;
    for (size_t i = 0; i < t; ++i) {
      if (events[i].timeout) {
        keyTimeout(before);
      } else {
        feedKeyByte(before, events[i].byte);
      }
    }
    keyTimeout(before);
    whole = takeAll(before);
    KeyDecoder after = fresh(erase, sequences);
    for (const std::string& key : decode(after, events, t + 1, input)) whole.push_back(key);
    if (whole != keys)
      ruleBroken("nothing before a timeout changes what comes after it",
                 input + "\nwhole " + shown(keys) + "\nsplit " + shown(whole));
    break;
  }

  bool hasEsc = false;
  std::vector<std::string> plain;
  for (const Event& e : events) {
    if (e.timeout) continue;
    if (e.byte == 27) hasEsc = true;
    if (sequences && erase != 0 && e.byte == erase) {
      plain.push_back("\b");
    } else if (e.byte != 0 && e.byte != 253) {
      plain.push_back(std::string(1, static_cast<char>(e.byte)));
    }
  }
  if (!sequences && keys != plain)
    ruleBroken("input that is not a terminal gives its bytes as they stand",
               input + " gave " + shown(keys));
  if (sequences && !hasEsc && keys != plain)
    ruleBroken("a stream without ESC gives its bytes", input + " gave " + shown(keys));
  return 0;
}
