// The reader's table is fixed: one slot per file number, each holding its
// 512-byte block, fill count and position. Bytes are handed out one at a
// time from the block; the line and field rules below are what decide how
// the configuration, door information and display files are understood.
#include "files/text_record_reader.h"

#include <cstring>

#include "base/wipe.h"
#include "files/number_field.h"
#include "platform/filesys.h"
#include "step/run_time_error.h"
#include "step/step_events.h"

namespace {

constexpr int kBlockSize = 512;
constexpr int kLowestNumber = 1;
constexpr int kHighestNumber = 255;
constexpr int kEnd = -1;  // what taking a byte answers at the end of the data
// A read through a huge line or field is one step however long it takes, so
// every this many blocks (64 KiB) it looks at the run: a terminating signal
// ends the process there, and a due run timer makes the read give up.
constexpr int kBlocksBetweenLooks = 128;

constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr int kCtrlZ = 0x1A;  // the old end-of-file mark; nothing behind it is data
constexpr int kQuote = '"';

// A slot starts all zero, as it stands in the program's zeroed memory: no
// code runs for the 255 of them at start-up, and their pages are touched
// only when a number is used. Every field is set when a file is opened
// under the number; none is read while it is not in use.
struct OpenInputFile {
  bool inUse = false;
  int handle = 0;
  unsigned char* buffer = nullptr;  // this number's block in `blocks`
  int fill = 0;
  int next = 0;             // position of the next byte to deliver
  bool data = false;        // cleared for good once the end of the data is met
  bool anyLineEnd = false;  // LineEnds::kAny: a bare line feed ends a line too
  int32_t line = 0;         // the line the next byte belongs to (1 when opened)
  int32_t column = 0;       // bytes of that line taken so far, NUL bytes not counted
  LinesSeen seen;
};

constinit OpenInputFile files[kHighestNumber + 1];  // slot 0 is never used
int blocksSinceLook = 0;
// The blocks apart from the slots: left untouched until a file is read
// under their number, they cost no memory and no start-up time.
unsigned char blocks[kHighestNumber + 1][kBlockSize];

bool validNumber(int fileNumber) {
  return fileNumber >= kLowestNumber && fileNumber <= kHighestNumber;
}

OpenInputFile& openFile(int fileNumber) {
  if (!validNumber(fileNumber) || !files[fileNumber].inUse) {
    raiseRunTimeError(kBadFileNameOrNumber);
  }
  return files[fileNumber];
}

// A read error leaves the data flag set: the block is empty, so the next
// read asks the file system again rather than pretending the data ended.
// A read that gives up for the run timer leaves the file the same way.
int takeByte(OpenInputFile& f) {
  if (!f.data) return kEnd;
  if (f.next >= f.fill) {
    if (++blocksSinceLook >= kBlocksBetweenLooks) {
      blocksSinceLook = 0;
      if (stepOverdue()) raiseRunTimeError(kPathFileAccessError);
    }
    int count = 0;
    const int answer = fsRead(f.handle, f.buffer, kBlockSize, &count);
    if (answer != 0) {
      f.fill = 0;
      f.next = 0;
      raiseRunTimeError(static_cast<int16_t>(answer));
    }
    f.fill = count;
    f.next = 0;
    if (count == 0) {
      f.data = false;
      return kEnd;
    }
  }
  const int byte = f.buffer[f.next++];
  if (byte == kCtrlZ) {
    --f.next;
    f.data = false;
    return kEnd;
  }
  return byte;
}

// Only ever the one byte just taken, so it is always still in the block.
void pushBack(OpenInputFile& f) { --f.next; }

// True when `byte` ends a line by itself (as the first byte of a line end).
bool endsLine(const OpenInputFile& f, int byte) {
  return byte == kCarriageReturn || (byte == kLineFeed && f.anyLineEnd);
}

// A byte of a line's text (or of a field in it), taken: the first below
// 0x20 is noted with where it stood.
void noteText(OpenInputFile& f, int byte) {
  if (byte < 0x20 && f.seen.controlLine == 0) {
    f.seen.controlLine = f.line;
    f.seen.controlAt = f.column;
  }
  if (byte != 0) ++f.column;
}

void noteLineEnd(OpenInputFile& f, LineEndForm form) {
  if (f.seen.first == LineEndForm::kNone) {
    f.seen.first = form;
  } else if (form != f.seen.first && f.seen.otherLine == 0) {
    f.seen.otherLine = f.line;
    f.seen.other = form;
  }
}

// `first`, a carriage return or (with any line end) a line feed, is
// consumed; the other of the two directly behind it belongs to the same
// line end.
void finishLineEnd(OpenInputFile& f, int first) {
  const int partner = first == kCarriageReturn ? kLineFeed : kCarriageReturn;
  const int byte = takeByte(f);
  const bool pair = byte == partner;
  if (!pair && byte != kEnd) pushBack(f);
  noteLineEnd(f, first == kCarriageReturn ? (pair ? LineEndForm::kCrLf : LineEndForm::kCr)
                                          : (pair ? LineEndForm::kLfCr : LineEndForm::kLf));
  ++f.line;
  f.column = 0;
}

// Lines can be as long as a display file; the run of ordinary bytes left
// in the block goes into the line in one piece, at most `room` bytes of it.
// Answers how many it took.
size_t appendPlainRun(OpenInputFile& f, std::string& line, size_t room) {
  const int start = f.next;
  int stop = start;
  const int end =
      room < static_cast<size_t>(f.fill - start) ? start + static_cast<int>(room) : f.fill;
  while (stop < end) {
    const int byte = f.buffer[stop];
    if (byte < 0x20) {
      if (byte == kCarriageReturn || byte == kLineFeed || byte == 0 || byte == kCtrlZ) break;
      if (f.seen.controlLine == 0) {
        f.seen.controlLine = f.line;
        f.seen.controlAt = f.column + (stop - start);
      }
    }
    ++stop;
  }
  line.append(reinterpret_cast<const char*>(f.buffer + start), static_cast<size_t>(stop - start));
  f.next = stop;
  f.column += stop - start;
  return static_cast<size_t>(stop - start);
}

// Behind a field that ended at a space, a closing quote or the end of the
// data, the terminator proper may still follow. True when the field's line
// ended there (or the data did).
bool finishField(OpenInputFile& f) {
  int byte;
  for (;;) {
    byte = takeByte(f);
    if (byte != ' ') break;
    noteText(f, byte);
  }
  if (endsLine(f, byte)) {
    finishLineEnd(f, byte);
    return true;
  }
  if (byte == ',') {
    noteText(f, byte);
  } else if (byte != kEnd) {
    pushBack(f);
  }
  return byte == kEnd;
}

// A quoted string field keeps its opening quote in the collected bytes: it
// tells the value step to take the bytes as they stand, so a quoted value
// of nothing but spaces survives. `endedLine` tells whether the field's
// line (or the data) ended behind it.
std::string cutField(OpenInputFile& f, bool numeric, bool* endedLine) {
  *endedLine = false;
  int byte;
  for (;;) {
    byte = takeByte(f);
    if (byte != ' ') break;
    noteText(f, byte);
  }
  if (byte == kEnd) raiseRunTimeError(kInputPastEnd);

  std::string field;
  if (!numeric && byte == kQuote) {
    noteText(f, byte);
    field.push_back(static_cast<char>(kQuote));
    for (;;) {
      byte = takeByte(f);
      if (byte == kEnd || byte == kQuote) break;
      noteText(f, byte);
      if (byte != 0) field.push_back(static_cast<char>(byte));
    }
    if (byte == kQuote) {
      noteText(f, byte);
      *endedLine = finishField(f);
    } else {
      *endedLine = true;
    }
    return field;
  }

  // Bare line feeds do not end a field unless any line end does; a carriage
  // return straight behind them is the other half of a reversed pair and is
  // dropped as well.
  bool afterLineFeed = false;
  for (;; byte = takeByte(f)) {
    if (byte == kEnd) {
      *endedLine = true;
      return field;
    }
    if (byte == ',') {
      noteText(f, byte);
      return field;
    }
    if (endsLine(f, byte) && !afterLineFeed) {
      finishLineEnd(f, byte);
      *endedLine = true;
      return field;
    }
    noteText(f, byte);
    if (byte == kCarriageReturn) {
      afterLineFeed = false;
      continue;
    }
    if (byte == kLineFeed) {
      afterLineFeed = true;
      if (numeric) field.push_back('\n');
      continue;
    }
    afterLineFeed = false;
    if (byte == ' ' && numeric) {
      *endedLine = finishField(f);
      return field;
    }
    if (byte != 0) field.push_back(static_cast<char>(byte));
  }
}

// A numeric field's collected bytes are its line's whole text when they
// are digits alone, it began the line and its line ended behind it.
bool plainField(const std::string& field, bool beganLine, bool endedLine) {
  if (!beganLine || !endedLine || field.empty()) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  return true;
}

// Path bytes that DOS never allows in a file name; the colon only behind a
// drive letter.
bool acceptableName(const std::string& path) {
  static const char kForbidden[] = "*?\"+,:;<=>[]|";
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20) return false;
    if (c == ':' && i == 1) {
      const unsigned char drive = static_cast<unsigned char>(path[0]);
      if ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) continue;
    }
    if (std::strchr(kForbidden, c) != nullptr) return false;
  }
  return true;
}

// Frees the number whatever the file system says; answers the close's answer.
// The block is overwritten: the configuration file's holds the password.
int release(OpenInputFile& f) {
  const int answer = fsClose(f.handle);
  wipeBytes(f.buffer, kBlockSize);
  f.inUse = false;
  f.handle = 0;
  f.fill = 0;
  f.next = 0;
  f.data = false;
  f.anyLineEnd = false;
  f.line = 1;
  f.column = 0;
  f.seen = LinesSeen{};
  return answer;
}

// The line's bytes go into `line` until the line ends (answers true) or
// `limit` bytes of the file have been taken, dropped NUL bytes included, so
// that a part is bounded in time as well as in memory (a run of NUL bytes
// gives empty parts). A carriage return straight behind line feeds
// is part of the line: such files were written with reversed line ends, and
// the line runs on. A part never stops between a carriage return and the
// line feed behind it, so parts cut a line exactly as one read would.
bool collectLine(OpenInputFile& f, LinePart& part, std::string& line, size_t limit) {
  if (!part.started) {
    if (takeByte(f) == kEnd) raiseRunTimeError(kInputPastEnd);
    pushBack(f);
    part.started = true;
  }
  size_t taken = 0;
  while (taken < limit) {
    const int byte = takeByte(f);
    if (byte == kEnd) return true;
    ++taken;
    if (endsLine(f, byte) && !part.afterLineFeed) {
      finishLineEnd(f, byte);
      return true;
    }
    noteText(f, byte);
    if (byte == kCarriageReturn) {
      line.push_back('\r');
      part.afterLineFeed = false;
    } else if (byte == kLineFeed) {
      line.push_back('\n');
      part.afterLineFeed = true;
    } else {
      part.afterLineFeed = false;
      if (byte == 0) continue;
      line.push_back(static_cast<char>(byte));
      taken += appendPlainRun(f, line, limit - taken);
    }
  }
  return false;
}

// A string field's value from its collected bytes: a quoted value as it
// stands, any other without leading blanks and trailing spaces.
std::string stringValue(std::string field) {
  const size_t start = field.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  if (field[start] == kQuote) {
    const size_t close = field.find(static_cast<char>(kQuote), start + 1);
    if (close != std::string::npos) field.erase(close);
    field.erase(0, start + 1);
    return field;
  }
  field.erase(field.find_last_not_of(' ') + 1);
  field.erase(0, start);
  return field;
}

// Runs `read` on the file open under `fileNumber`; a failure is marked with
// the file and the line the read began on. The field reads consume their
// field (and line end) before converting it, so the line is the one the
// read started on, not the one it left the file at.
template <typename Read>
auto inFile(int fileNumber, Read&& read) {
  int32_t line = 0;
  try {
    OpenInputFile& f = openFile(fileNumber);
    line = f.line;
    return read(f);
  } catch (RunTimeError& error) {
    error.fileNumber = fileNumber;
    error.line = line;
    throw;
  }
}

void openAt(const std::string& path, int fileNumber, LineEnds lineEnds) {
  if (path.empty()) raiseRunTimeError(kBadFileNameOrNumber);
  if (!acceptableName(path) || fsPathTooLong(path)) raiseRunTimeError(kBadFileName);
  if (!validNumber(fileNumber)) raiseRunTimeError(kBadFileNameOrNumber);
  OpenInputFile& f = files[fileNumber];
  if (f.inUse) raiseRunTimeError(kFileAlreadyOpen);
  int handle = -1;
  const int answer = fsOpenForReading(path, &handle);
  if (answer != 0) raiseRunTimeError(static_cast<int16_t>(answer));
  f.inUse = true;
  f.handle = handle;
  f.buffer = blocks[fileNumber];
  f.fill = 0;
  f.next = 0;
  f.data = true;
  f.anyLineEnd = lineEnds == LineEnds::kAny;
  f.line = 1;
  f.column = 0;
  f.seen = LinesSeen{};
}

}  // namespace

void openForReading(const std::string& path, int fileNumber, LineEnds lineEnds) {
  try {
    openAt(path, fileNumber, lineEnds);
  } catch (RunTimeError& error) {
    error.fileNumber = fileNumber;
    throw;
  }
}

std::string readLine(int fileNumber) {
  return inFile(fileNumber, [](OpenInputFile& f) {
    LinePart part;
    std::string line;
    collectLine(f, part, line, std::string::npos);
    return line;
  });
}

std::string readLinePart(int fileNumber, LinePart& part, size_t limit) {
  return inFile(fileNumber, [&](OpenInputFile& f) {
    std::string line;
    if (part.ended) return line;
    part.ended = collectLine(f, part, line, limit > 0 ? limit : 1);
    return line;
  });
}

// The field is cut (and consumed) before it is converted, so `plainLine`
// is set even when the conversion fails.
int64_t numberField(OpenInputFile& f, bool* holdsNumber, bool* plainLine,
                    std::string* written = nullptr) {
  const bool beganLine = f.column == 0;
  bool endedLine = false;
  const std::string field = cutField(f, true, &endedLine);
  if (plainLine != nullptr) *plainLine = plainField(field, beganLine, endedLine);
  if (written != nullptr) *written = field;
  return convertNumberField(field, holdsNumber);
}

int16_t readIntegerField(int fileNumber, bool* plainLine, std::string* written) {
  return inFile(fileNumber, [&](OpenInputFile& f) {
    const int64_t value = numberField(f, nullptr, plainLine, written);
    if (value < -32768 || value > 32767) raiseRunTimeError(kOverflow);
    return static_cast<int16_t>(value);
  });
}

int32_t readLongField(int fileNumber, bool* holdsNumber, bool* plainLine) {
  return inFile(fileNumber, [&](OpenInputFile& f) {
    const int64_t value = numberField(f, holdsNumber, plainLine);
    if (value < INT32_MIN || value > INT32_MAX) raiseRunTimeError(kOverflow);
    return static_cast<int32_t>(value);
  });
}

std::string readStringField(int fileNumber) {
  return inFile(fileNumber, [](OpenInputFile& f) {
    bool endedLine = false;
    return stringValue(cutField(f, false, &endedLine));
  });
}

bool atEnd(int fileNumber) {
  return inFile(fileNumber, [](OpenInputFile& f) {
    if (!f.data) return true;
    if (takeByte(f) == kEnd) return true;
    pushBack(f);
    return false;
  });
}

// Every listed number is seen to even when one close fails; the failure is
// raised once the list is done.
void closeFiles(std::initializer_list<int> fileNumbers) {
  int failed = 0;  // the first number whose close failed
  for (int fileNumber : fileNumbers) {
    if (!validNumber(fileNumber) || !files[fileNumber].inUse) continue;
    if (release(files[fileNumber]) != 0 && failed == 0) failed = fileNumber;
  }
  if (failed != 0) {
    RunTimeError error(kPathFileAccessError);
    error.fileNumber = failed;
    throw error;
  }
}

// Runs at every ending, where nothing is left to report a failure to.
void closeAllFiles() {
  for (int fileNumber = kLowestNumber; fileNumber <= kHighestNumber; ++fileNumber) {
    if (files[fileNumber].inUse) release(files[fileNumber]);
  }
}

LinesSeen linesSeen(int fileNumber) {
  return inFile(fileNumber, [](OpenInputFile& f) { return f.seen; });
}

const char* lineEndName(LineEndForm form) {
  switch (form) {
    case LineEndForm::kCr:
      return "CR";
    case LineEndForm::kLf:
      return "LF";
    case LineEndForm::kCrLf:
      return "CR LF";
    case LineEndForm::kLfCr:
      return "LF CR";
    case LineEndForm::kNone:
      break;
  }
  return "no line end";
}

int32_t nextReadLine(int fileNumber) { return isFileOpen(fileNumber) ? files[fileNumber].line : 0; }

bool isFileOpen(int fileNumber) { return validNumber(fileNumber) && files[fileNumber].inUse; }
