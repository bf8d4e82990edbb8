// The key the lockout counts a user's refusals under: a 64-bit FNV-1a over
// the whole name however long, upper-cased as the gate upper-cases, blanks
// (spaces and tabs) around it left out. The name comes a part at a time, as
// a drop-file line is read, so the key costs no memory for its length.
// FNV-1a is no defence against names chosen to collide; keying needs none:
// a collision only makes two names share one count, and what matters here
// is that no name is cut, so two long names never share one by their start.
#pragma once

#include <cstdint>
#include <string>

struct NameKey {
  bool started = false;  // a byte that is no blank has been seen
  uint64_t kept = 0;     // the hash up to the last byte that is no blank
  uint64_t running = 0;  // the hash with the blanks behind that byte too
};

void addToNameKey(NameKey& key, const std::string& part);
// The key of what was added; 0 when it was blanks alone (or nothing).
uint64_t nameKeyValue(const NameKey& key);
// The key of `name` given whole.
uint64_t nameKeyOf(const std::string& name);
