// Both folds run side by side, since whether the name is UTF-8 is known
// only at its end; a blank is hashed only once a byte that is none follows
// it, so blanks at the end never count.
#include "files/name_key.h"

#include <cstdint>
#include <string>

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

uint64_t mixed(uint64_t hash, unsigned char byte) { return (hash ^ byte) * kPrime; }

// A byte in capitals: ASCII, CP437's accented letters (0x80 to 0xA5) and
// Latin-1's (0xC0 to 0xFE).
unsigned char foldedByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  switch (c) {
    case 0x81:
      return 0x9A;  // ü
    case 0x82:
      return 0x90;  // é
    case 0x84:
      return 0x8E;  // ä
    case 0x86:
      return 0x8F;  // å
    case 0x87:
      return 0x80;  // ç
    case 0x91:
      return 0x92;  // æ
    case 0x94:
      return 0x99;  // ö
    case 0xA4:
      return 0xA5;  // ñ
    default:
      break;
  }
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  return c;
}

// A character in capitals: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic.
uint32_t foldedCharacter(uint32_t c) {
  if (c < 0x80) return foldedByte(static_cast<unsigned char>(c));
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs, capital first, with the runs that start on an odd number.
    const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (oddRun) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

void mixCharacter(uint64_t& hash, uint32_t c) {
  if (c < 0x80) {
    hash = mixed(hash, static_cast<unsigned char>(c));
  } else if (c < 0x800) {
    hash = mixed(hash, static_cast<unsigned char>(0xC0 | (c >> 6)));
    hash = mixed(hash, static_cast<unsigned char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    hash = mixed(hash, static_cast<unsigned char>(0xE0 | (c >> 12)));
    hash = mixed(hash, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
    hash = mixed(hash, static_cast<unsigned char>(0x80 | (c & 0x3F)));
  } else {
    hash = mixed(hash, static_cast<unsigned char>(0xF0 | (c >> 18)));
    hash = mixed(hash, static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
    hash = mixed(hash, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
    hash = mixed(hash, static_cast<unsigned char>(0x80 | (c & 0x3F)));
  }
}

// One byte of the name for the UTF-8 fold; a byte that cannot stand where
// it is ends the fold for the whole name.
void addUtf8(NameKey& key, unsigned char c) {
  if (!key.utf8Valid) return;
  if (key.pending > 0) {
    if ((c & 0xC0) != 0x80) {
      key.utf8Valid = false;
      return;
    }
    key.codePoint = (key.codePoint << 6) | (c & 0x3F);
    if (--key.pending > 0) return;
    const uint32_t c32 = key.codePoint;
    if (c32 < key.least || c32 > 0x10FFFF || (c32 >= 0xD800 && c32 <= 0xDFFF)) {
      key.utf8Valid = false;
      return;
    }
    mixCharacter(key.utf8, foldedCharacter(c32));
    return;
  }
  if (c < 0x80) {
    key.utf8 = mixed(key.utf8, foldedByte(c));
  } else if ((c & 0xE0) == 0xC0) {
    key.codePoint = c & 0x1F;
    key.pending = 1;
    key.least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    key.codePoint = c & 0x0F;
    key.pending = 2;
    key.least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    key.codePoint = c & 0x07;
    key.pending = 3;
    key.least = 0x10000;
  } else {
    key.utf8Valid = false;
  }
}

void addByte(NameKey& key, unsigned char c) {
  key.bytes = mixed(key.bytes, foldedByte(c));
  addUtf8(key, c);
}

}  // namespace

bool isNameBlank(unsigned char byte) { return byte <= 0x20 || byte == 0x7F; }

void addToNameKey(NameKey& key, const std::string& part) {
  for (char signedByte : part) {
    const unsigned char c = static_cast<unsigned char>(signedByte);
    if (isNameBlank(c)) {
      if (key.started) key.blankPending = true;
      if (key.pending > 0) key.utf8Valid = false;
      continue;
    }
    if (!key.started) {
      key.started = true;
      key.bytes = kOffsetBasis;
      key.utf8 = kOffsetBasis;
    } else if (key.blankPending) {
      addByte(key, ' ');
    }
    key.blankPending = false;
    addByte(key, c);
  }
}

uint64_t nameKeyValue(const NameKey& key) {
  if (!key.started) return 0;
  const uint64_t value = key.utf8Valid && key.pending == 0 ? key.utf8 : key.bytes;
  // 0 stands for no name.
  return value == 0 ? 1 : value;
}

uint64_t nameKeyOf(const std::string& name) {
  NameKey key;
  addToNameKey(key, name);
  return nameKeyValue(key);
}
