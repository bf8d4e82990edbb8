// The PC's character set, code page 437, as a terminal shows it: every byte
// has a glyph, the control bytes below 32 included. A screen copy made for a
// PC console is shown on a UTF-8 terminal with those glyphs, while its ANSI
// escape sequences and the few controls a PC console acts on stay controls.
#pragma once

#include <string>

// Appends the UTF-8 form of the glyph of `byte` (byte 0 is a blank).
void appendCp437Glyph(std::string& out, unsigned char byte);

// The screen copy's bytes as they go to the terminal. 0xFF, the PC's blank,
// is a space in any case. With `utf8` every byte above 127, DEL and the
// bytes below 32 other than ESC, CR, LF, BS, TAB and BEL become their
// glyphs; without it everything else passes unchanged.
std::string screenCopyBytes(const std::string& bytes, bool utf8);
