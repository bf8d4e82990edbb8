// Turns the bytes a terminal sends for its keys into the PC's keys: one
// character for a key with a character code, character 0 and the PC scan code
// for a cursor, editing, function or Alt key. A key's escape sequence is one
// key or nothing, never a run of ordinary characters. A lone ESC cannot be
// told from the start of a sequence until a short time has passed without a
// byte; the owner then calls keyTimeout, and keySequencePending says when.
#pragma once

#include <deque>
#include <string>

struct KeyDecoder {
  // The terminal's erase character (termios VERASE), read as Backspace, 8;
  // 0 when the terminal has none.
  unsigned char erase = 127;
  // False for input that is not a terminal: every byte is a key as it stands.
  bool sequences = true;

  enum State { kGround, kEscape, kCsi, kSs3, kLinuxFunction };
  State state = kGround;
  std::string parameters;        // parameter bytes of the sequence being read
  bool overlong = false;         // too many parameter bytes: the sequence is dropped
  std::deque<std::string> keys;  // decoded, not yet taken
};

// Feeds one byte as it came from the terminal.
void feedKeyByte(KeyDecoder& decoder, unsigned char byte);
// No further byte came within the short wait, or the input ended: a lone ESC
// becomes key 27 and a sequence cut short is dropped.
void keyTimeout(KeyDecoder& decoder);
// True while the bytes fed so far end inside a possible sequence.
bool keySequencePending(const KeyDecoder& decoder);
// Takes the oldest decoded key; "" when none waits.
std::string takeKey(KeyDecoder& decoder);
