// A QR code of a text, drawn for a terminal so that a phone can scan it off
// the screen: tolvane-passwd shows a new key's URI this way. Each text line
// holds two rows of modules in half-block characters, dark on light in
// colours set by ANSI sequences, so the code reads the same on a dark
// terminal as on a light one; a quiet zone of four modules all round.
#pragma once

#include <string>

// The drawing, each line ended by "\n"; empty when this build has no QR
// library, when the terminal's character set is not UTF-8, or when the text
// is too long for a QR code.
std::string qrCodeDrawing(const std::string& text);
