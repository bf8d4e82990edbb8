/*
 * Checks the screen printer without a terminal: each case sets a starting column, passes in
 * message text or screen-copy bytes, and compares the bytes appended to a string, the column left
 * behind, or both. Table rows each get a fresh printer, so their order does not matter; tests of
 * state carried between calls keep one printer throughout. Terminal cases use a width of ten, so
 * short strings reach the edge.
 */
#include "console/screen_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A terminal ten columns wide, the cursor at `column`.
ScreenPrinter terminalAt(int column, PrinterOutput output = kTerminalUtf8) {
  ScreenPrinter p;
  p.output = output;
  setPrinterWidth(p, 10);
  // Set after the width, so the requested value is the one that stands; 11 means column 10 is
  // filled and the wrap still pending.
  p.column = column;
  return p;
}

struct Row {
  const char* sentence;
  int column;  // before
  std::string item;
  std::string out;
  int after;  // column after
};

// The column is compared as well as the bytes, because a wrong column would only show in a later
// item's output.
void check(const Row& row, PrinterOutput output = kTerminalUtf8) {
  ScreenPrinter p = terminalAt(row.column, output);
  std::string out;
  printItem(p, row.item, out);
  EXPECT_EQ(out, row.out) << row.sentence;
  EXPECT_EQ(p.column, row.after) << row.sentence;
}

TEST(ScreenPrinter, WrapsAsThePcScreenDoes) {
  // From column 6 five places are left: five characters fill them and leave 11, while six go to a
  // new line first and end at 7.
  const Row rows[] = {
      {"text that fits stays on the line", 3, "abc", "abc", 6},
      {"text that exactly fills the line stays on it", 6, "abcde", "abcde", 11},
      {"an item longer than the room left starts on a new line", 6, "abcdef", "\r\nabcdef", 7},
      {"in column 1 a long item is not moved first", 1, "abcdefghijkl", "abcdefghij\r\nkl", 3},
      {"a character past the edge goes to the next line", 11, "x", "\r\nx", 2},
      {"an empty item prints nothing, even at the edge", 11, "", "", 11},
  };
  for (const Row& row : rows) check(row);
}

TEST(ScreenPrinter, ActsOnlyOnTheScreensOwnControls) {
  // Tab stops are columns 1, 9 and 17: from 9 the next lies past the edge, so two spaces end at
  // 11. The line feed's literal is split because D is a hex digit and would join the escape before
  // it.
  const Row rows[] = {
      {"bell rings", 3, "\a", "\a", 3},
      {"tab moves to the next stop of eight", 3, "\t", std::string(6, ' '), 9},
      {"tab stops at the right edge", 9, "\t", "  ", 11},
      {"carriage return goes to column 1", 5, "\r", "\r", 1},
      {"line feed goes down in the same column", 5, "\n",
       "\x1b"
       "D",
       5},
      {"11 homes the cursor", 5, "\x0b", "\x1b[H", 1},
      {"12 clears the screen", 5, "\x0c", "\x1b[H\x1b[2J", 1},
      {"28 moves right", 5, "\x1c", "\x1b[C", 6},
      {"29 moves left", 5, "\x1d", "\x1b[D", 4},
      {"29 in column 1 does nothing", 1, "\x1d", "", 1},
      {"30 moves up", 5, "\x1e", "\x1b[A", 5},
      {"31 moves down", 5, "\x1f", "\x1b[B", 5},
  };
  for (const Row& row : rows) check(row);
}

TEST(ScreenPrinter, ShowsEveryOtherControlAsAGlyphSoNoSequenceGetsThrough) {
  // The column counts glyphs, not UTF-8 bytes: the arrow is three bytes but one column, so four
  // characters end at 5.
  const Row rows[] = {
      {"ESC is its arrow, the sequence behind it plain text", 1, "\x1b[2J", "\u2190[2J", 5},
      {"backspace is its glyph", 1, "\b", "\u25D8", 2},
      {"a byte above 127 is its glyph", 1, "\xc9", "\u2554", 2},
      {"DEL is its glyph", 1, "\x7f", "\u2302", 2},
      {"the 8-bit CSI is its glyph", 1, "\x9b", "\u00A2", 2},
  };
  for (const Row& row : rows) check(row);
  const Row ascii[] = {
      {"without UTF-8 ESC is a question mark", 1, "\x1b[2J", "?[2J", 5},
      {"without UTF-8 a byte above 127 is a question mark", 1, "\xc9\x9b", "??", 3},
  };
  for (const Row& row : ascii) check(row, kTerminalAscii);
}

TEST(ScreenPrinter, LineEndsAreCrLfToColumnOne) {
  ScreenPrinter p = terminalAt(7);
  std::string out;
  printLineEnd(p, out);
  EXPECT_EQ(out, "\r\n");
  EXPECT_EQ(p.column, 1);
}

// A terminal whose output processing turns LF into CR LF gets LF alone for
// every line end, the wraps included, so that one CR LF reaches it.
TEST(ScreenPrinter, ATerminalThatAddsTheCarriageReturnGetsLineFeedsAlone) {
  ScreenPrinter p = terminalAt(6);
  p.lineFeedReturns = true;
  std::string out;
  // Six characters exceed the five places left, so a line feed comes first; the next item finds
  // four places, moves down, fills ten columns and wraps again for q.
  printItem(p, "abcdef", out);
  printItem(p, "ghijklmnopq", out);
  printLineEnd(p, out);
  EXPECT_EQ(out, "\nabcdef\nghijklmnop\nq\n");
  EXPECT_EQ(p.column, 1);
}

TEST(ScreenPrinter, OutputThatIsNotATerminalGetsTheTextItself) {
  // The default printer is plain text with width 80, so 100 characters would show any wrapping.
  ScreenPrinter p;
  std::string out;
  printItem(p, "Configuration file:  ", out);
  printItem(p, std::string(100, 'x') + "\x1b[2J\n\t\xc9", out);
  printLineEnd(p, out);
  EXPECT_EQ(out, "Configuration file:  " + std::string(100, 'x') + "\x1b[2J\n\t\xc9\r\n");
}

TEST(ScreenPrinter, FollowsTheScreenCopysCursorAlongTheLine) {
  const struct {
    const char* sentence;
    int column;
    std::string copy;
    int after;
  } rows[] = {
      {"text moves the cursor", 1, "abc", 4},
      {"a line full of text holds the cursor at the edge", 1, "abcdefghij", 11},
      {"text past the edge wraps", 1, "abcdefghijkl", 3},
      {"carriage return goes to column 1", 5, "ab\r", 1},
      {"a bare line feed keeps the column", 5, "\n", 5},
      {"backspace goes back one", 5, "\b", 4},
      {"a colour sequence does not move the cursor", 1, "\x1b[1;33mab", 3},
      {"cursor position takes the column", 1, "\x1b[5;7H", 7},
      {"cursor home is column 1", 6, "\x1b[H", 1},
      {"cursor forward moves right", 2, "\x1b[3C", 5},
      {"cursor back moves left and stops at 1", 3, "\x1b[9D", 1},
      {"save and restore bring the column back", 4, "\x1b[sabc\x1b[u", 4},
      {"an escape sequence split across copies is followed", 1, "\x1b[", 1},
  };
  for (const auto& row : rows) {
    ScreenPrinter p = terminalAt(row.column);
    followScreenCopy(p, row.copy);
    EXPECT_EQ(p.column, row.after) << row.sentence;
  }
  // The sequence state must last between calls: the halves join to set column 4, and x moves to 5.
  // Read alone, 4Gx would be three characters and end at 4.
  ScreenPrinter p = terminalAt(1);
  followScreenCopy(p, "\x1b[");
  followScreenCopy(p, "4Gx");
  EXPECT_EQ(p.column, 5) << "the second half of a split sequence finishes it";
}

TEST(ScreenPrinter, AMessageAfterColouredScreenCopyPutsTheColoursBackFirst) {
  ScreenPrinter p = terminalAt(1);
  followScreenCopy(p, "\x1b[1;31mRED\r\n");
  std::string out;
  // The line end is the first message output, so the reset goes ahead of its CR LF and the item
  // after it gets none.
  printLineEnd(p, out);
  printItem(p, "Dropped", out);
  EXPECT_EQ(out, "\x1b[0m\r\nDropped") << "once, before the first message output";
}

}  // namespace
