// Trailing blanks are left out without keeping them: the hash runs on over
// them in `running`, and only a byte that is no blank makes it the kept one.
#include "files/name_key.h"

#include <string>

#include "base/text.h"

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

uint64_t mixed(uint64_t hash, unsigned char byte) { return (hash ^ byte) * kPrime; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void addToNameKey(NameKey& key, const std::string& part) {
  for (char c : part) {
    if (!key.started) {
      if (isBlank(c)) continue;
      key.started = true;
      key.running = kOffsetBasis;
    }
    key.running = mixed(key.running, static_cast<unsigned char>(upperCased(c)));
    if (!isBlank(c)) key.kept = key.running;
  }
}

uint64_t nameKeyValue(const NameKey& key) { return key.started ? key.kept : 0; }

uint64_t nameKeyOf(const std::string& name) {
  NameKey key;
  addToNameKey(key, name);
  return nameKeyValue(key);
}
