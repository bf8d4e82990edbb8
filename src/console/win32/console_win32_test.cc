// The console's key presses as the door reads them.
#include "console/win32/console_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "console/win32/console_win32.h"
#include "platform/win32/win32_platform.h"

namespace {

using namespace std::string_literals;

// One key press as a console input record carries it, with the key the door must get. The key is a
// std::string because extended keys begin with a zero byte; their rows use the s suffix, without
// which the literal would end at that byte and compare as empty.
struct KeyCase {
  const char* press;
  WORD virtualKey;
  WORD scan;
  wchar_t character;
  DWORD state;
  std::string key;
};

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
// Windows reports AltGr as right Alt with left Ctrl. The Ctrl bit keeps consoleKeyOf out of its
// Alt branch, so the character is typed.
constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
// Set on real cursor-key records; consoleKeyOf does not look at it, so the scan code alone
// decides.
constexpr DWORD kEnhanced = ENHANCED_KEY;

// Each row: this key press gives the door this key.
const KeyCase kKeys[] = {
    {"a letter is its character", 'A', 0x1E, L'a', 0, "a"},
    {"Shift and a letter is the capital", 'A', 0x1E, L'A', kShift, "A"},
    {"Enter is 13", VK_RETURN, 0x1C, L'\r', 0, "\r"},
    {"Backspace is 8", VK_BACK, 0x0E, L'\b', 0, "\b"},
    {"Escape is 27", VK_ESCAPE, 0x01, 0x1B, 0, "\x1b"},
    {"Ctrl-C is character 3, not a stop", 'C', 0x2E, 3, kCtrl, "\x03"},
    {"Tab is 9", VK_TAB, 0x0F, L'\t', 0, "\t"},
    {"Shift-Tab is the extended key 15", VK_TAB, 0x0F, L'\t', kShift, "\0\x0F"s},
    {"cursor up is 0 and its scan code", VK_UP, 0x48, 0, kEnhanced, "\0H"s},
    {"Delete is 0 and its scan code", VK_DELETE, 0x53, 0, kEnhanced, "\0S"s},
    {"F1 is 0 and 59", VK_F1, 0x3B, 0, 0, "\0;"s},
    {"Shift-F1 is 0 and 84", VK_F1, 0x3B, 0, kShift, "\0\x54"s},
    {"Ctrl-F10 is 0 and 103", VK_F10, 0x44, 0, kCtrl, "\0\x67"s},
    {"Alt-F1 is 0 and 104", VK_F1, 0x3B, 0, kAlt, "\0\x68"s},
    {"F11 is 0 and 133, after the BIOS's older keys", VK_F11, 0x57, 0, 0, "\0\x85"s},
    {"F12 is 0 and 134", VK_F12, 0x58, 0, 0, "\0\x86"s},
    {"Shift-F12 is 0 and 136", VK_F12, 0x58, 0, kShift, "\0\x88"s},
    {"Alt-F11 is 0 and 139", VK_F11, 0x57, 0, kAlt, "\0\x8B"s},
    {"Alt and a letter is 0 and the letter's scan code", 'X', 0x2D, L'x', kAlt, "\0\x2D"s},
    {"Alt-1 is 0 and 120", '1', 0x02, L'1', kAlt, "\0\x78"s},
    {"Alt-0 is 0 and 129", '0', 0x0B, L'0', kAlt, "\0\x81"s},
    {"Alt-= is 0 and 131", VK_OEM_PLUS, 0x0D, L'=', kAlt, "\0\x83"s},
    {"AltGr types its character", 'Q', 0x10, L'@', kAltGr, "@"},
    {"a letter with an accent is its code page 437 byte", 0, 0, 0x00E9, 0, "\x82"},
    {"a box-drawing character is its byte", 0, 0, 0x2554, 0, "\xC9"},
    {"a character code page 437 lacks is no key", 0, 0, 0x20AC, 0, ""},
    {"character 253 never reaches the door", 0, 0, 0x00B2, 0, ""},
    {"Shift alone is no key", VK_SHIFT, 0x2A, 0, kShift, ""},
    {"Ctrl alone is no key", VK_CONTROL, 0x1D, 0, kCtrl, ""},
    {"Ctrl-Break is no key: it stops the door through the control handler", VK_CANCEL, 0x46, 3,
     kCtrl, ""},
    {"a press with neither character nor scan code is no key", 0, 0, 0, 0, ""},
};

// Function keys are worked out from a base for the modifier: Ctrl-F10 is 0x5E + 0x44 - 0x3B =
// 0x67, or 103. Ctrl-C and Ctrl-Break both carry character 3, but Ctrl-Break is dropped by its
// virtual key before the character is read.
TEST(ConsoleKeys, EachPressGivesThePcsKey) {
  for (const KeyCase& c : kKeys) {
    KEY_EVENT_RECORD press{};
    // Filled in for a complete record only: pullKeys, not consoleKeyOf, skips releases and applies
    // the repeat count.
    press.bKeyDown = TRUE;
    press.wRepeatCount = 1;
    press.wVirtualKeyCode = c.virtualKey;
    press.wVirtualScanCode = c.scan;
    // Zero here leads to the scan-code path; anything else is tried as a character, and must have
    // a code page 437 byte other than 0 and 253.
    press.uChar.UnicodeChar = c.character;
    press.dwControlKeyState = c.state;
    EXPECT_EQ(consoleKeyOf(press), c.key) << c.press;
  }
}

}  // namespace
