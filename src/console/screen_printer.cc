// The column is all the printer knows of the screen: the PC's screen keeps
// the cursor in hardware, a terminal does not say where its cursor is, so
// the printer counts what it sends and what the screen copy sends. The screen
// copy's escape sequences are followed only as far as they move the cursor
// along its line; a copy that moves it elsewhere leaves the count a guess
// until the next line end, which is where messages usually start anyway.
#include "console/screen_printer.h"

#include <algorithm>

#include "base/text.h"
#include "console/cp437.h"

namespace {

constexpr int kTabWidth = 8;

// To column 1 of the next line: CR LF, or LF alone where the terminal's
// output processing makes CR LF of it, so that one CR LF arrives either way.
const char* lineEnd(const ScreenPrinter& p) { return p.lineFeedReturns ? "\n" : "\r\n"; }

int nextTabStop(int column, int width) {
  return std::min(((column - 1) / kTabWidth + 1) * kTabWidth + 1, width + 1);
}

// The terminal's cursor: at the last column while a wrap is held.
int cursorColumn(const ScreenPrinter& p) { return std::min(p.column, p.width); }

void restoreColours(ScreenPrinter& p, std::string& out) {
  if (p.output == kPlainText || !p.coloursChanged) return;
  out += "\x1b[0m";
  p.coloursChanged = false;
}

void wrapIfFull(ScreenPrinter& p, std::string& out) {
  if (p.column > p.width) {
    out += lineEnd(p);
    p.column = 1;
  }
}

void showGlyph(ScreenPrinter& p, unsigned char byte, std::string& out) {
  wrapIfFull(p, out);
  if (byte >= 32 && byte < 127) {
    out += static_cast<char>(byte);
  } else if (p.output == kTerminalUtf8) {
    appendCp437Glyph(out, byte);
  } else {
    out += '?';
  }
  ++p.column;
}

void printByte(ScreenPrinter& p, unsigned char byte, std::string& out) {
  switch (byte) {
    case 7:
      out += '\a';
      return;
    case 9: {
      wrapIfFull(p, out);
      const int stop = nextTabStop(p.column, p.width);
      out.append(static_cast<size_t>(stop - p.column), ' ');
      p.column = stop;
      return;
    }
    case 10:
      // Down one line in the same column, scrolling at the bottom: the VT100's
      // index, which output processing leaves alone where a bare LF may not.
      out +=
          "\x1b"
          "D";
      p.column = cursorColumn(p);
      return;
    case 13:
      out += '\r';
      p.column = 1;
      return;
    case 11:
      out += "\x1b[H";
      p.column = 1;
      return;
    case 12:
      out += "\x1b[H\x1b[2J";
      p.column = 1;
      return;
    case 28:
      if (cursorColumn(p) < p.width) {
        out += "\x1b[C";
        p.column = cursorColumn(p) + 1;
      }
      return;
    case 29:
      if (cursorColumn(p) > 1) {
        out += "\x1b[D";
        p.column = cursorColumn(p) - 1;
      }
      return;
    case 30:
      out += "\x1b[A";
      p.column = cursorColumn(p);
      return;
    case 31:
      out += "\x1b[B";
      p.column = cursorColumn(p);
      return;
    default:
      showGlyph(p, byte, out);
  }
}

// Numeric parameter `index` (from 0) of a CSI sequence; 0 when absent.
int parameter(const std::string& parameters, int index) {
  int value = 0;
  int at = 0;
  for (char c : parameters) {
    if (c == ';') {
      if (at == index) return value;
      ++at;
      value = 0;
    } else if (isDigit(c)) {
      value = value * 10 + (c - '0');
    }
  }
  return at == index ? value : 0;
}

void followCsi(ScreenPrinter& p, unsigned char final) {
  const std::string& params = p.copyParameters;
  const int n = std::max(1, parameter(params, 0));
  switch (final) {
    case 'm':
      p.coloursChanged = true;
      break;
    case 'H':
    case 'f':
      p.column = std::clamp(parameter(params, 1), 1, p.width);
      break;
    case 'G':
    case '`':
      p.column = std::clamp(parameter(params, 0), 1, p.width);
      break;
    case 'C':
    case 'a':
      p.column = std::min(p.width, cursorColumn(p) + n);
      break;
    case 'D':
      p.column = std::max(1, cursorColumn(p) - n);
      break;
    case 'E':
    case 'F':
      p.column = 1;
      break;
    case 's':
      p.savedColumn = p.column;
      break;
    case 'u':
      p.column = std::min(p.savedColumn, p.width + 1);
      break;
    default:
      break;
  }
}

enum CopyState { kCopyGround = 0, kCopyEscape = 1, kCopyCsi = 2 };

void followGround(ScreenPrinter& p, unsigned char byte) {
  switch (byte) {
    case 27:
      p.copyState = kCopyEscape;
      return;
    case '\r':
      p.column = 1;
      return;
    case '\n':
      if (p.lineFeedReturns) p.column = 1;
      return;
    case '\b':
      p.column = std::max(1, cursorColumn(p) - 1);
      return;
    case '\t':
      p.column = nextTabStop(cursorColumn(p), p.width);
      return;
    case '\a':
      return;
    default:
      break;
  }
  // Other controls only take a column where they are drawn as glyphs.
  const bool shown = (byte >= 32 && byte != 127) || p.output == kTerminalUtf8;
  if (!shown) return;
  if (p.column > p.width) p.column = 1;
  ++p.column;
}

}  // namespace

void setPrinterWidth(ScreenPrinter& p, int width) {
  p.width = width > 0 ? width : 80;
  p.column = std::min(p.column, p.width + 1);
}

void printItem(ScreenPrinter& p, const std::string& text, std::string& out) {
  if (p.output == kPlainText) {
    out += text;
    return;
  }
  if (text.empty()) return;
  restoreColours(p, out);
  const int room = p.width + 1 - p.column;
  if (p.column != 1 && static_cast<int>(text.size()) > room) {
    out += lineEnd(p);
    p.column = 1;
  }
  for (unsigned char byte : text) printByte(p, byte, out);
}

void printLineEnd(ScreenPrinter& p, std::string& out) {
  restoreColours(p, out);
  out += lineEnd(p);
  p.column = 1;
}

void followScreenCopy(ScreenPrinter& p, const std::string& bytes) {
  for (unsigned char byte : bytes) {
    if (byte == 0xFF) byte = ' ';
    switch (p.copyState) {
      case kCopyEscape:
        if (byte == '[') {
          p.copyState = kCopyCsi;
          p.copyParameters.clear();
          continue;
        }
        p.copyState = kCopyGround;
        if (byte < 0x20) break;                        // cut off; the byte counts on its own
        if (byte == 'c' || byte == 'E') p.column = 1;  // reset, next line
        continue;
      case kCopyCsi:
        if (byte >= 0x20 && byte < 0x40) {
          if (p.copyParameters.size() < 32) p.copyParameters += static_cast<char>(byte);
          continue;
        }
        p.copyState = kCopyGround;
        if (byte >= 0x40 && byte <= 0x7E) {
          followCsi(p, byte);
          continue;
        }
        break;
      default:
        break;
    }
    followGround(p, byte);
  }
}
