// Terminals disagree on what their keys send: xterm, the VT220, rxvt and the
// Linux console each have their own forms for Home, End and the function
// keys, and xterm adds modifier parameters (ESC [ 1 ; 5 A for Ctrl-Up). All
// of them end up as the one PC key the operator pressed; the modifier itself
// is not kept, as no part of the door tells a Ctrl-Up from an Up.
#include "console/key_decoder.h"

#include <cstddef>
#include <utility>

#include "base/text.h"
#include "base/wipe.h"

namespace {

constexpr unsigned char kEsc = 27;
constexpr std::size_t kMaxParameters = 16;

// PC scan codes of the keys that have no character code.
enum Scan : unsigned char {
  kShiftTab = 15,
  kF1 = 59,
  kF2 = 60,
  kF3 = 61,
  kF4 = 62,
  kF5 = 63,
  kF6 = 64,
  kF7 = 65,
  kF8 = 66,
  kF9 = 67,
  kF10 = 68,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kF11 = 133,
  kF12 = 134,
};

void pushKey(KeyDecoder& d, unsigned char byte) { d.keys.emplace_back(1, static_cast<char>(byte)); }

void pushExtended(KeyDecoder& d, unsigned char scan) {
  std::string key(1, '\0');
  key += static_cast<char>(scan);
  d.keys.push_back(key);
}

// Alt with a letter or digit: the terminal sends ESC and the character; the
// PC gives the key's scan code.
unsigned char altScan(unsigned char byte) {
  static const char kTopRow[] = "qwertyuiop";  // 16 to 25
  static const char kHomeRow[] = "asdfghjkl";  // 30 to 38
  static const char kLowRow[] = "zxcvbnm";     // 44 to 50
  unsigned char c = byte;
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int i = 0; kTopRow[i]; ++i)
    if (kTopRow[i] == c) return static_cast<unsigned char>(16 + i);
  for (int i = 0; kHomeRow[i]; ++i)
    if (kHomeRow[i] == c) return static_cast<unsigned char>(30 + i);
  for (int i = 0; kLowRow[i]; ++i)
    if (kLowRow[i] == c) return static_cast<unsigned char>(44 + i);
  if (c >= '1' && c <= '9') return static_cast<unsigned char>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

// The first parameter as a number: 0 when there is none, -1 when the
// parameters are not plain numbers (private or intermediate bytes). No key
// has a number above two digits, so a longer one stops growing at a value
// that names no key rather than overflowing.
int firstParameter(const std::string& parameters) {
  constexpr int kNoKey = 1000;
  int value = 0;
  std::size_t i = 0;
  for (; i < parameters.size() && isDigit(parameters[i]); ++i)
    if (value < kNoKey) value = value * 10 + (parameters[i] - '0');
  for (std::size_t j = i; j < parameters.size(); ++j) {
    char c = parameters[j];
    if (c != ';' && !isDigit(c)) return -1;
  }
  return value;
}

// The keys of the VT220 and rxvt forms ESC [ n ~ (rxvt ends them with ^, $
// or @ for Ctrl, Shift and both).
unsigned char numberedKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 11:
      return kF1;
    case 12:
      return kF2;
    case 13:
      return kF3;
    case 14:
      return kF4;
    case 15:
      return kF5;
    case 17:
      return kF6;
    case 18:
      return kF7;
    case 19:
      return kF8;
    case 20:
      return kF9;
    case 21:
      return kF10;
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return 0;
  }
}

// Final letters that name a key in both ESC [ and ESC O forms; rxvt sends
// the lower-case arrows for Shift (ESC [) and Ctrl (ESC O).
unsigned char letterKey(unsigned char final) {
  switch (final) {
    case 'A':
    case 'a':
      return kUp;
    case 'B':
    case 'b':
      return kDown;
    case 'C':
    case 'c':
      return kRight;
    case 'D':
    case 'd':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF2;
    case 'R':
      return kF3;
    case 'S':
      return kF4;
    default:
      return 0;
  }
}

void finishCsi(KeyDecoder& d, unsigned char final) {
  const int number = firstParameter(d.parameters);
  if (d.overlong || number < 0) return;
  unsigned char scan = 0;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    scan = numberedKey(number);
  } else if (final == 'Z') {
    scan = kShiftTab;
  } else {
    scan = letterKey(final);
  }
  if (scan != 0) pushExtended(d, scan);
}

// ESC O also carries the numeric keypad in application mode, which a
// program before the door may have left on: those keys are their characters.
void finishSs3(KeyDecoder& d, unsigned char final) {
  if (d.overlong || firstParameter(d.parameters) < 0) return;
  if (final >= 'p' && final <= 'y')
    return pushKey(d, static_cast<unsigned char>('0' + final - 'p'));
  switch (final) {
    case 'M':
      return pushKey(d, 13);
    case 'j':
      return pushKey(d, '*');
    case 'k':
      return pushKey(d, '+');
    case 'l':
      return pushKey(d, ',');
    case 'm':
      return pushKey(d, '-');
    case 'n':
      return pushKey(d, '.');
    case 'o':
      return pushKey(d, '/');
    case 'X':
      return pushKey(d, '=');
    default:
      break;
  }
  unsigned char scan = letterKey(final);
  if (scan != 0) pushExtended(d, scan);
}

void startSequence(KeyDecoder& d, KeyDecoder::State state) {
  d.state = state;
  d.parameters.clear();
  d.overlong = false;
}

void addParameter(KeyDecoder& d, unsigned char byte) {
  if (d.parameters.size() < kMaxParameters) {
    d.parameters += static_cast<char>(byte);
  } else {
    d.overlong = true;
  }
}

void feedGround(KeyDecoder& d, unsigned char byte) {
  if (!d.sequences) {
    if (byte != 0 && byte != 253) pushKey(d, byte);
    return;
  }
  if (d.erase != 0 && byte == d.erase) return pushKey(d, 8);
  if (byte == kEsc) return startSequence(d, KeyDecoder::kEscape);
  // A zero byte (Ctrl-@ or Ctrl-Space) and 253 never reach the door.
  if (byte == 0 || byte == 253) return;
  pushKey(d, byte);
}

}  // namespace

void feedKeyByte(KeyDecoder& d, unsigned char byte) {
  switch (d.state) {
    case KeyDecoder::kGround:
      return feedGround(d, byte);

    case KeyDecoder::kEscape:
      if (byte == '[') return startSequence(d, KeyDecoder::kCsi);
      if (byte == 'O') return startSequence(d, KeyDecoder::kSs3);
      // The first ESC stood alone; the second may start a sequence.
      if (byte == kEsc) return pushKey(d, kEsc);
      d.state = KeyDecoder::kGround;
      if (unsigned char scan = altScan(byte)) return pushExtended(d, scan);
      pushKey(d, kEsc);
      return feedGround(d, byte);

    case KeyDecoder::kCsi:
    case KeyDecoder::kSs3:
    case KeyDecoder::kLinuxFunction:
      break;
  }

  // Inside a sequence only the bytes 32 to 126 belong to it; anything else
  // means it was cut off, so the part read is dropped and the byte counts
  // on its own.
  if (byte < 0x20 || byte > 0x7E) {
    d.state = KeyDecoder::kGround;
    return feedGround(d, byte);
  }
  const KeyDecoder::State state = d.state;
  if (state == KeyDecoder::kLinuxFunction) {
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    d.state = KeyDecoder::kGround;
    if (byte >= 'A' && byte <= 'E') pushExtended(d, static_cast<unsigned char>(kF1 + byte - 'A'));
    return;
  }
  if (state == KeyDecoder::kCsi && byte == '[' && d.parameters.empty())
    return startSequence(d, KeyDecoder::kLinuxFunction);
  // rxvt ends its Shift forms with '$', which is otherwise an intermediate.
  const bool final = byte >= 0x40 || (state == KeyDecoder::kCsi && byte == '$');
  if (!final) return addParameter(d, byte);
  d.state = KeyDecoder::kGround;
  if (state == KeyDecoder::kCsi) {
    finishCsi(d, byte);
  } else {
    finishSs3(d, byte);
  }
}

void keyTimeout(KeyDecoder& d) {
  if (d.state == KeyDecoder::kEscape) pushKey(d, kEsc);
  d.state = KeyDecoder::kGround;
  d.parameters.clear();
  d.overlong = false;
}

bool keySequencePending(const KeyDecoder& d) { return d.state != KeyDecoder::kGround; }

std::string takeKey(KeyDecoder& d) {
  if (d.keys.empty()) return "";
  // Keys are the password's characters: none stays behind in the queue.
  std::string key = std::move(d.keys.front());
  wipeText(d.keys.front());
  d.keys.pop_front();
  return key;
}
