// Message printing on a terminal as on the PC's text screen: the cursor's
// column is followed against the terminal's width, a character that would
// pass the right edge goes to the next line, an item longer than the room
// left starts on a new line unless the cursor is in column 1, and only bell,
// tab, LF, CR, 11, 12 and 28 to 31 act; every other byte is shown as a glyph,
// so no text can send an escape sequence. Output that is not a terminal gets
// the text itself, each line end as CR LF.
#pragma once

#include <string>

enum PrinterOutput {
  kPlainText,      // not a terminal
  kTerminalAscii,  // a terminal whose character set cannot show the PC's glyphs
  kTerminalUtf8,   // a UTF-8 terminal: glyphs as code page 437 draws them
};

struct ScreenPrinter {
  PrinterOutput output = kPlainText;
  int width = 80;
  // 1 to width + 1; width + 1 once a character has filled the last column,
  // as a terminal holds its cursor there until the next character comes.
  int column = 1;
  // The terminal turns LF into CR LF (output processing left on).
  bool lineFeedReturns = false;
  // The screen copy has set colours since the last message: messages are
  // light grey on black, so the next one puts the attributes back first.
  bool coloursChanged = false;
  // Where the screen copy's bytes stand within an escape sequence.
  int copyState = 0;
  std::string copyParameters;
  int savedColumn = 1;
};

// A new width (0 or less keeps 80, the PC's).
void setPrinterWidth(ScreenPrinter& printer, int width);
// Appends to `out` what the terminal must receive for message `text`.
void printItem(ScreenPrinter& printer, const std::string& text, std::string& out);
// Appends a line end to column 1 of the next line: CR LF, or LF alone where
// the terminal turns LF into CR LF itself.
void printLineEnd(ScreenPrinter& printer, std::string& out);
// Follows the cursor and colours through screen-copy bytes sent unchanged.
void followScreenCopy(ScreenPrinter& printer, const std::string& bytes);
