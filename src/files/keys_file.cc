// The keys file is read through the platform's file system directly, not
// the text record reader: none of the door's field rules apply to it, and
// its permission bits are looked at on the very handle it is read from.
#include "files/keys_file.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/wipe.h"
#include "files/key_uri.h"
#include "files/name_key.h"
#include "platform/filesys.h"
#include "step/run_time_error.h"
#include "step/step.h"

namespace {

constexpr int kBlockBytes = 65536;

// What is wrong with a name as the file gives it, "" when nothing: a
// control byte is no part of any name a host writes, and one the sysop
// typed by mistake would make the key apply to no one.
std::string nameProblem(const std::string& name) {
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) return "a NUL byte in the user's name";
    if (byte < 0x20 || byte == 0x7F) return "a control byte in the user's name";
  }
  return "";
}

// The lines, each end CR, LF, CR LF or LF CR; each line is one copy of
// its bytes, so nothing of a key is left behind in a grown buffer.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
      ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Appends `count` bytes, wiping the old buffer whenever it has to grow.
void appendWiping(std::string& text, const unsigned char* bytes, int count) {
  const size_t needed = text.size() + static_cast<size_t>(count);
  if (needed > text.capacity()) {
    std::string grown;
    grown.reserve(needed * 2);
    grown.append(text);
    wipeText(text);
    text.swap(grown);
  }
  text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

void wipeAll(std::vector<std::string>& texts) {
  for (std::string& text : texts) wipeText(text);
}

}  // namespace

void readKeysText(const std::string& path, const std::string& text, uint64_t userKey,
                  KeysFileRead* read) {
  *read = KeysFileRead{};
  std::vector<std::string> lines = linesOf(text);
  std::map<uint64_t, size_t> named;  // each name's key with its line
  for (size_t i = 0; i < lines.size() && read->problem.empty(); ++i) {
    const std::string& line = lines[i];
    const std::string where = path + " line " + std::to_string(i + 1) + ": ";
    // A line of blanks is as empty as one without them.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      read->problem = where + "no TAB between the user's name and the key";
      break;
    }
    const std::string given = line.substr(0, tab);
    const std::string problem = nameProblem(given);
    if (!problem.empty()) {
      read->problem = where + problem;
      break;
    }
    const uint64_t name = nameKeyOf(given);
    if (name == 0) {
      read->problem = where + "no user's name before the TAB";
      break;
    }
    const auto earlier = named.find(name);
    if (earlier != named.end()) {
      read->problem =
          where + "a second key for the user of line " + std::to_string(earlier->second);
      break;
    }
    named.emplace(name, i + 1);
    std::string rest = line.substr(tab + 1);
    // Spaces and tabs around the key are no part of it.
    std::string uri = trimmed(rest, " \t");
    wipeText(rest);
    OneTimeKey key;
    std::string uriProblem;
    const bool good = readKeyUri(uri, &key, &uriProblem);
    wipeText(uri);
    if (!good) {
      read->problem = where + uriProblem;
      break;
    }
    if (userKey != 0 && name == userKey) {
      read->found = true;
      read->key = key;
    }
    wipeText(key.secret);
  }
  wipeAll(lines);
  if (!read->problem.empty()) {
    wipeText(read->key.secret);
    read->found = false;
  }
}

void readKeysFile(const std::string& path, uint64_t userKey, KeysFileRead* read) {
  *read = KeysFileRead{};
  int handle = -1;
  int answer = 0;
  int bits = 0;
  std::string refused;
  step([&] {
    answer = fsOpenGuarded(path, &handle, &refused);
    if (answer == 0) bits = fsPermissionBits(handle);
  });
  if (answer != 0 && !refused.empty()) {
    // Whoever could write the file could give a user a key of their own.
    read->problem = path + ": " + refused +
                    "; the gate takes its keys only from a file of its own user's or root's, "
                    "in folders no one else may change";
    return;
  }
  if (answer != 0) {
    read->problem = path + ": " + RunTimeError(static_cast<int16_t>(answer)).message();
    return;
  }
  std::string text;
  std::vector<unsigned char> block(kBlockBytes);
  int count = 1;
  while (answer == 0 && count > 0 && text.size() <= kMaxKeysFileBytes) {
    step([&] {
      answer = fsRead(handle, block.data(), kBlockBytes, &count);
      if (answer == 0) appendWiping(text, block.data(), count);
    });
  }
  wipeBytes(block.data(), block.size());
  step([&] { fsClose(handle); });
  if (answer != 0) {
    read->problem = path + ": " + RunTimeError(static_cast<int16_t>(answer)).message();
  } else if (bits > 0 && (bits & 066) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(bits));
    read->problem = path + ": others than its owner may read or write it (mode " + mode +
                    "); the gate takes its keys only from a file its owner alone can use " +
                    "(chmod 600)";
  } else if (text.size() > kMaxKeysFileBytes) {
    read->problem = path + ": longer than 1 MiB, more than any keys file holds";
  } else {
    readKeysText(path, text, userKey, read);
  }
  wipeText(text);
}
