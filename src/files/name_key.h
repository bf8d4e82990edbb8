// The key a user's name is known by wherever a name is a key (the keys
// file, the lockout, the record of one-time codes): a 64-bit FNV-1a over
// the whole name however long, in one form for every way a host or a
// sysop may write the same name:
//  1. Blanks (spaces, tabs and other control bytes) around the name are
//     left out, and a run of them inside it counts as one space.
//  2. Letters count without their case: ASCII's, and those of the code
//     page the host writes, CP437's and Latin-1's (their letters lie on
//     bytes apart, so one table folds both); a name that is valid UTF-8 is
//     folded as UTF-8 instead, for the letters of the Latin, Greek and
//     Cyrillic alphabets.
// The name comes a part at a time, as a drop-file line is read, so the key
// costs no memory for its length. FNV-1a is no defence against names chosen
// to collide; keying needs none: a collision only makes two names share
// one count or one key (whose code the other cannot type), and what matters
// here is that no name is cut, so two long names never share one by their
// start.
#pragma once

#include <cstdint>
#include <string>

struct NameKey {
  bool started = false;       // a byte that is no blank has been seen
  bool blankPending = false;  // blanks since the last byte that is none
  uint64_t bytes = 0;         // the hash with the names's bytes folded one by one
  uint64_t utf8 = 0;          // the hash with its characters folded as UTF-8
  bool utf8Valid = true;      // everything so far is UTF-8
  uint32_t codePoint = 0;     // the character being decoded
  int pending = 0;            // its continuation bytes still to come
  uint32_t least = 0;         // the least character its length may encode
};

void addToNameKey(NameKey& key, const std::string& part);
// The key of what was added; 0 when it was blanks alone (or nothing).
uint64_t nameKeyValue(const NameKey& key);
// The key of `name` given whole.
uint64_t nameKeyOf(const std::string& name);
// A byte that counts as a blank in a name: space, or a control byte.
bool isNameBlank(unsigned char byte);
