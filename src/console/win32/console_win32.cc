// The operator's console on Windows: the screen is standard output (when
// the caller's line is standard input and output, where consoleOutputFor()
// says: standard error, nowhere, or a file), the keyboard the console's
// input records.
//  - On a console, message printing follows the PC's text screen through the
//    screen printer, whose glyphs go out as UTF-16, so every byte shows as
//    the PC draws it whatever the code page. The printer's column is set
//    from the console's real cursor before each message.
//  - The screen copy's bytes go through WriteConsoleA unchanged (0xFF as a
//    space) with the output code page at 437 and virtual-terminal processing
//    on for the run, so ANSI art shows as on the caller's screen.
//  - Redirected output gets the text itself, each line end as CR LF, and the
//    screen copy's bytes.
//  - Keys come from the console's input records: the character for a key
//    that has one (Ctrl-C is character 3: processed input is off for the
//    run), character 0 and the PC's scan code for one that has none.
// Modes and the code page are put back on every way out.
#include "console/win32/console_win32.h"

#include <windows.h>

#include <deque>
#include <string>
#include <utility>

#include "base/wipe.h"
#include "console/console.h"
#include "console/console_target.h"
#include "console/cp437.h"
#include "console/screen_printer.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

namespace {

// PC scan codes that the BIOS gives otherwise than the key's own code.
constexpr unsigned char kScanTab = 0x0F;
constexpr unsigned char kScanF1 = 0x3B;
constexpr unsigned char kScanF10 = 0x44;
constexpr unsigned char kScanF11 = 0x57;
constexpr unsigned char kScanF12 = 0x58;
constexpr unsigned char kBiosF11 = 0x85;  // F11 and F12 came after the BIOS's codes for F1-F10

struct Console {
  bool started = false;
  bool stdioLine = false;  // what the output was set up for

  HANDLE out = nullptr;
  bool ownsOut = false;  // a file TOLVANE_CONSOLE named, opened here
  bool outConsole = false;
  bool outGone = false;
  DWORD outModeFound = 0;
  bool outModeSet = false;
  UINT codePageFound = 0;
  bool codePageSet = false;

  HANDLE in = nullptr;  // console input, nullptr when the door has no keyboard
  DWORD inModeFound = 0;
  bool inModeSet = false;

  ScreenPrinter printer;
  std::deque<std::string> keys;
};

Console con;

void ensureStarted() {
  if (!con.started) startConsole();
}

bool isConsoleHandle(HANDLE handle, DWORD* mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, mode);
}

// Hands `bytes` to redirected output; a reader that has gone takes nothing
// more, and the door carries on for the caller's sake.
void writeBytes(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !con.outGone) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(bytes.size() - done);
    if (!WriteFile(con.out, bytes.data() + done, size, &written, nullptr) || written == 0) {
      con.outGone = true;
    }
    done += written;
  }
}

void writeConsoleUtf8(const std::string& utf8) {
  if (utf8.empty() || con.outGone) return;
  const int size = static_cast<int>(utf8.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (wide <= 0) return;
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), wide);
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(text.size() - done);
    if (!WriteConsoleW(con.out, text.data() + done, count, &written, nullptr) || written == 0) {
      con.outGone = true;
      return;
    }
    done += written;
  }
}

void writeConsoleBytes(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !con.outGone) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(bytes.size() - done);
    if (!WriteConsoleA(con.out, bytes.data() + done, count, &written, nullptr) || written == 0) {
      con.outGone = true;
    }
    done += written;
  }
}

// The printer's width and column from the console itself. A character in
// the last column leaves a console with delayed wrapping at that column,
// where the printer holds its column past the edge; a console that wrapped
// at once is already on the next line.
void syncPrinter() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(con.out, &info)) return;
  const int width = info.dwSize.X;
  setPrinterWidth(con.printer, width);
  const int column = info.dwCursorPosition.X + 1;
  if (con.printer.column == con.printer.width + 1 && column == con.printer.width) return;
  con.printer.column = column;
}

void emitMessage(const std::string& out) {
  if (con.outConsole) {
    writeConsoleUtf8(out);
  } else {
    writeBytes(out);
  }
}

bool pressed(DWORD state, DWORD keys) { return (state & keys) != 0; }

// The BIOS's scan code for a key that has no character: function keys
// count Shift, Ctrl and Alt in their codes; every other key gives its own.
unsigned char biosScan(unsigned char scan, DWORD state) {
  const bool shift = pressed(state, SHIFT_PRESSED);
  const bool ctrl = pressed(state, LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const bool alt = pressed(state, LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  if (scan >= kScanF1 && scan <= kScanF10) {
    const int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : kScanF1;
    return static_cast<unsigned char>(base + scan - kScanF1);
  }
  if (scan == kScanF11 || scan == kScanF12) {
    const int base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : kBiosF11;
    return static_cast<unsigned char>(base + scan - kScanF11);
  }
  return scan;
}

// The PC's Alt codes for the top row: 1 to 9, 0, minus and equals.
unsigned char altDigitScan(wchar_t c) {
  if (c >= L'1' && c <= L'9') return static_cast<unsigned char>(0x78 + (c - L'1'));
  if (c == L'0') return 0x81;
  if (c == L'-') return 0x82;
  if (c == L'=') return 0x83;
  return 0;
}

}  // namespace

std::string consoleKeyOf(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_CANCEL:  // Ctrl-Break: it reaches the door through the control handler
      return "";
    default:
      break;
  }
  const DWORD state = key.dwControlKeyState;
  const unsigned char scan = static_cast<unsigned char>(key.wVirtualScanCode);
  const wchar_t c = key.uChar.UnicodeChar;
  const bool ctrl = pressed(state, LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const bool alt = pressed(state, LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  std::string extended(1, '\0');
  if (c == 0) {
    if (scan == 0) return "";
    return extended + static_cast<char>(biosScan(scan, state));
  }
  // Alt with a letter or the top row is an extended key on the PC; Ctrl and
  // Alt together are AltGr, which types characters.
  if (alt && !ctrl) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))
      return extended + static_cast<char>(scan);
    if (unsigned char digit = altDigitScan(c)) return extended + static_cast<char>(digit);
  }
  if (c == L'\t' && pressed(state, SHIFT_PRESSED)) return extended + static_cast<char>(kScanTab);
  char byte = 0;
  BOOL unmapped = FALSE;
  if (WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, &c, 1, &byte, 1, nullptr, &unmapped) != 1 ||
      unmapped) {
    return "";
  }
  // A zero byte and 253 never reach the door.
  const unsigned char code = static_cast<unsigned char>(byte);
  if (code == 0 || code == 253) return "";
  return std::string(1, byte);
}

namespace {

// Takes in every input record the console holds, without waiting.
void pullKeys() {
  ensureStarted();
  if (con.in == nullptr) return;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(con.in, &waiting)) {
      con.in = nullptr;  // the console has gone; no more keys
      return;
    }
    if (waiting == 0) return;
    INPUT_RECORD records[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(con.in, records, 32, &got) || got == 0) {
      con.in = nullptr;
      return;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      if (!key.bKeyDown) continue;
      const std::string decoded = consoleKeyOf(key);
      if (decoded.empty()) continue;
      for (WORD n = 0; n < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++n) {
        con.keys.push_back(decoded);
      }
    }
    // Keys are the password's characters: none stays behind here.
    wipeBytes(records, sizeof records);
  }
}

// Standard error is the caller's line when it is the very handle of
// standard input or output.
bool stderrIsTheLine() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  return err != nullptr && err != INVALID_HANDLE_VALUE &&
         (err == GetStdHandle(STD_INPUT_HANDLE) || err == GetStdHandle(STD_OUTPUT_HANDLE));
}

void setUpOutput() {
  con.stdioLine = lineTakesStdio();
  std::string path;
  switch (consoleOutputFor(con.stdioLine, con.stdioLine && stderrIsTheLine(), &path)) {
    case ConsoleOutput::kStandardOutput:
      con.out = GetStdHandle(STD_OUTPUT_HANDLE);
      break;
    case ConsoleOutput::kStandardError:
      con.out = GetStdHandle(STD_ERROR_HANDLE);
      break;
    case ConsoleOutput::kNowhere:
      con.out = nullptr;
      break;
    case ConsoleOutput::kFile: {
      // Append access alone: every write lands at the file's end. A link by
      // its name is refused (openOwnFile), and shows nothing.
      std::string refused;
      con.out = openOwnFile(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, &refused);
      con.ownsOut = con.out != INVALID_HANDLE_VALUE;
      break;
    }
  }
  if (con.out == nullptr || con.out == INVALID_HANDLE_VALUE) con.outGone = true;
  con.outConsole = !con.outGone && isConsoleHandle(con.out, &con.outModeFound);
  if (con.outConsole) {
    con.outModeSet = SetConsoleMode(con.out, con.outModeFound | ENABLE_PROCESSED_OUTPUT |
                                                 ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    con.codePageFound = GetConsoleOutputCP();
    if (con.codePageFound != 437) con.codePageSet = SetConsoleOutputCP(437) != 0;
    con.printer.output = kTerminalUtf8;
    syncPrinter();
  } else {
    con.printer.output = kPlainText;
  }
}

void putOutputBack() {
  if (con.outModeSet) {
    SetConsoleMode(con.out, con.outModeFound);
    con.outModeSet = false;
  }
  if (con.codePageSet) {
    SetConsoleOutputCP(con.codePageFound);
    con.codePageSet = false;
  }
}

}  // namespace

void startConsole() {
  if (con.started) return;
  con.started = true;
  setUpOutput();
  const bool stdioLine = con.stdioLine;

  // The keyboard is the console's, also when standard input is the caller's
  // line or is redirected: the operator sits at the console either way.
  HANDLE in = stdioLine ? nullptr : GetStdHandle(STD_INPUT_HANDLE);
  if (isConsoleHandle(in, &con.inModeFound)) {
    con.in = in;
  } else {
    in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE && isConsoleHandle(in, &con.inModeFound)) {
      con.in = in;
    } else if (in != INVALID_HANDLE_VALUE) {
      CloseHandle(in);
    }
  }
  if (con.in != nullptr) {
    // Keys one at a time, unechoed, Ctrl-C among them; no quick-edit
    // selection either, which would hold the door's output (and the caller)
    // while the operator's mouse marks text.
    DWORD mode = con.inModeFound | ENABLE_EXTENDED_FLAGS;
    mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                ENABLE_QUICK_EDIT_MODE | ENABLE_MOUSE_INPUT |
                                ENABLE_VIRTUAL_TERMINAL_INPUT);
    con.inModeSet = SetConsoleMode(con.in, mode) != 0;
  }
}

void restoreConsole() {
  putOutputBack();
  if (con.inModeSet) {
    SetConsoleMode(con.in, con.inModeFound);
    con.inModeSet = false;
  }
}

// Only the output moves: the keyboard is the console's on every line.
void retargetConsole() {
  if (!con.started || con.stdioLine == lineTakesStdio()) return;
  putOutputBack();
  if (con.ownsOut) CloseHandle(con.out);
  con.out = nullptr;
  con.ownsOut = false;
  con.outConsole = false;
  con.outGone = false;
  con.printer = ScreenPrinter{};
  setUpOutput();
}

HANDLE consoleInputHandle() { return con.in; }

bool consoleHasBuffered() {
  pullKeys();
  return !con.keys.empty();
}

void printText(const std::string& text) {
  ensureStarted();
  if (con.outConsole) syncPrinter();
  std::string out;
  printItem(con.printer, text, out);
  emitMessage(out);
}

void printLine(const std::string& text) {
  ensureStarted();
  if (con.outConsole) syncPrinter();
  std::string out;
  printItem(con.printer, text, out);
  printLineEnd(con.printer, out);
  emitMessage(out);
}

void writeText(const std::string& bytes) {
  ensureStarted();
  const std::string shown = screenCopyBytes(bytes, false);
  if (con.outConsole) {
    writeConsoleBytes(shown);
    followScreenCopy(con.printer, bytes);
  } else {
    writeBytes(shown);
  }
}

std::string pollKey() {
  pullKeys();
  if (con.keys.empty()) return "";
  std::string key = std::move(con.keys.front());
  wipeText(con.keys.front());
  con.keys.pop_front();
  return key;
}

size_t keysWaiting() {
  pullKeys();
  return con.keys.size();
}

bool consoleRedirected() {
  ensureStarted();
  return !(con.in != nullptr && con.outConsole);
}

// The console's keyboard is opened as CONIN$ when standard input is
// redirected, so only a process without a console has none.
bool consoleHasKeyboard() {
  ensureStarted();
  return con.in != nullptr;
}
