// Files open for reading under small numbers (1 to 255), with whole-line
// reads, field reads, an end-of-data test and closing.
// Rules every caller relies on:
//  1. All reads of one file share one position; a field read takes one field
//     and its terminator and never skips the rest of a line.
//  2. The data ends at the physical end or at the first 0x1A, whichever comes
//     first; nothing at or behind a 0x1A is ever delivered.
//  3. A file is read in 512-byte blocks, one system read per block.
//  4. Every failure is raised as a RunTimeError; the destination of a failed
//     read keeps its previous value (the caller simply does not assign).
//  5. After error 62 the file stays open and at its end.
//  6. A read that runs long looks at the run every 64 KiB of the file: a
//     terminating signal ends the process there, and once the run timer is
//     due the read gives up with error 75, for the next step check to act.
//  7. A failure in a file's data names the file number and the line the read
//     began on (lines counted from 1 by the line ends taken), for the
//     start-up report.
//  8. Every read notes what it met on the way (linesSeen): the form of each
//     line end and the first byte below 0x20 that was none, so that a
//     decision resting on a file's lines can tell whether they are the lines
//     their writer meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// Which bytes end a line. A display file keeps the classic rule: a carriage
// return (with a line feed behind it) ends a line, and a line feed alone is
// a byte of the screen. The configuration and the door information file are
// written by hand or by hosts that end lines with a bare line feed: there a
// line ends at CR, CR LF, LF or LF CR, each pair one line end, and field
// reads end at any of them as they end at a carriage return.
enum class LineEnds { kCarriageReturn, kAny };

void openForReading(const std::string& path, int fileNumber,
                    LineEnds lineEnds = LineEnds::kCarriageReturn);
std::string readLine(int fileNumber);

// A line taken in parts, each taking at most `limit` bytes of the file
// (dropped NUL bytes included, so a part may be empty), so that a line of any
// length costs no more memory and no more time than one part a step: the
// parts of one line, joined, are exactly what readLine returns, and the
// first part raises what readLine would. Start every line with a fresh
// LinePart and read until `ended`.
struct LinePart {
  bool started = false;
  bool afterLineFeed = false;  // a carriage return next still belongs to the line
  bool ended = false;          // the line end (or the end of the data) is taken
};
std::string readLinePart(int fileNumber, LinePart& part, size_t limit);
// `plainLine`, when given, tells whether the field was its line's whole
// text: decimal digits alone, began the line and ended at its line end (or
// the end of the data), spaces around them aside. `written`, when given, is
// the field as the file holds it, set even when its number does not fit.
int16_t readIntegerField(int fileNumber, bool* plainLine = nullptr, std::string* written = nullptr);
// `holdsNumber`, when given, tells whether the field held a number at all
// (a field without one reads as 0).
int32_t readLongField(int fileNumber, bool* holdsNumber = nullptr, bool* plainLine = nullptr);
std::string readStringField(int fileNumber);
bool atEnd(int fileNumber);
void closeFiles(std::initializer_list<int> fileNumbers);
void closeAllFiles();

// The forms a line end takes: a carriage return or a line feed alone, or
// one of the two pairs.
enum class LineEndForm : int8_t { kNone, kCr, kLf, kCrLf, kLfCr };
// What the reads of a file have met so far. A line break a caller slipped
// into a name shows as a line end of another form than the file's own (a
// bare LF in a file of CR LF lines), or as a control byte in a line.
struct LinesSeen {
  LineEndForm first = LineEndForm::kNone;  // the file's first line end
  int32_t otherLine = 0;                   // the first line that ends otherwise; 0: none
  LineEndForm other = LineEndForm::kNone;  // how it ends
  // The first line holding a byte below 0x20 that ends no line (a NUL byte
  // the reads dropped, a tab, a line end inside a quoted field); 0: none.
  int32_t controlLine = 0;
  // How many bytes of that line a line read delivered before that byte.
  int32_t controlAt = 0;
};
LinesSeen linesSeen(int fileNumber);
// The line the next read of `fileNumber` begins on, as a failure of that
// read would name it; 0 when no file is open under that number.
int32_t nextReadLine(int fileNumber);
// "CR", "LF", "CR LF", "LF CR".
const char* lineEndName(LineEndForm form);

// True while a file is open under `fileNumber` (for tests and the probe).
bool isFileOpen(int fileNumber);
