#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string glyph(unsigned char byte) {
  std::string out;
  appendCp437Glyph(out, byte);
  return out;
}

TEST(Cp437, GlyphsAreThePcsPictures) {
  const struct {
    unsigned char byte;
    const char* utf8;
  } rows[] = {
      {'A', "A"},       {0, " "},  // blank
      {1, "\u263A"},               // smiley
      {3, "\u2665"},               // heart
      {27, "\u2190"},              // ESC's arrow
      {127, "\u2302"},             // house
      {0x80, "\u00C7"},            // C cedilla
      {0xB0, "\u2591"},            // light shade
      {0xC9, "\u2554"},            // double box corner
      {0xDB, "\u2588"},            // full block
      {0xE1, "\u00DF"},            // sharp s, also beta
      {0xFE, "\u25A0"},            // square
      {0xFF, "\u00A0"},            // the PC's blank
  };
  for (const auto& row : rows) EXPECT_EQ(glyph(row.byte), row.utf8) << int{row.byte};
}

TEST(ScreenCopy, OnAUtf8TerminalShowsGlyphsAndKeepsTheConsoleControls) {
  const struct {
    const char* sentence;
    std::string in;
    std::string out;
  } rows[] = {
      {"plain text passes", "Hello", "Hello"},
      {"an ANSI colour sequence passes whole", "\x1b[1;31mX\x1b[0m", "\x1b[1;31mX\x1b[0m"},
      {"CR, LF, BS, TAB and BEL pass", "\r\n\b\t\a", "\r\n\b\t\a"},
      {"box drawing becomes its glyphs", "\xc9\xcd\xbb", "\u2554\u2550\u2557"},
      {"a form feed is its glyph, not a clear", "\x0c", "\u2640"},
      {"a glyph byte below 32 is its picture", "\x01\x10", "\u263A\u25BA"},
      {"DEL is the house", "\x7f", "\u2302"},
      {"0xFF is a space",
       "a\xff"
       "b",
       "a b"},
      {"a zero byte is a blank", std::string("a\0b", 3), "a b"},
  };
  for (const auto& row : rows) EXPECT_EQ(screenCopyBytes(row.in, true), row.out) << row.sentence;
}

TEST(ScreenCopy, ElsewhereTheBytesPassUnchangedButForTheBlank) {
  const std::string every = [] {
    std::string s;
    for (int b = 0; b < 255; ++b) s += static_cast<char>(b);
    return s;
  }();
  EXPECT_EQ(screenCopyBytes(every, false), every);
  EXPECT_EQ(screenCopyBytes("\xff\xff", false), "  ");
}

TEST(ScreenCopy, OnAUtf8TerminalNoOtherControlByteGetsThrough) {
  for (int b = 0; b < 256; ++b) {
    const std::string out = screenCopyBytes(std::string(1, static_cast<char>(b)), true);
    const bool passes = b == 27 || b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == '\a';
    for (unsigned char c : out) {
      if (passes) continue;
      EXPECT_TRUE(c >= 32 && c != 127) << "byte " << b << " sends control " << int{c};
    }
  }
}

}  // namespace
