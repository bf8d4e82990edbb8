// The text record reader on arbitrary files and arbitrary sequences of reads.
// Input: byte 0 is the number n of reads; the next n bytes choose them (each
// byte modulo 6: readLine, readIntegerField, readLongField, readStringField,
// atEnd, or a line read in parts of 1 to 16 bytes, the size from the byte
// divided by 6); the rest is the file. After the chosen reads the file is
// read with readLine to its end. Beyond not crashing, every input must keep:
//  - no byte at or behind the first 0x1A is ever delivered: the same reads
//    give the same results on the data alone and on the data followed by a
//    0x1A and different bytes behind it;
//  - no delivered line or string holds a NUL or a 0x1A, and no data byte is
//    delivered twice;
//  - every system read asks for one 512-byte block, none is made while the
//    block still holds bytes or once the end has been met;
//  - after error 62 (or atEnd true) the file stays open and at its end:
//    every read raises 62 again and atEnd stays true;
//  - a line read in parts is the line readLine gives, in parts no longer
//    than asked: the same reads with readLine in their place give the same
//    results.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/text_record_reader.h"
#include "fuzz/counting_filesys.h"
#include "fuzz/fuzz_support.h"
#include "step/run_time_error.h"

namespace {

enum Kind { kLine, kInteger, kLong, kString, kAtEnd, kLineParts, kKinds };
// A line in parts shows as a line: its results must be readLine's.
const char kKindNames[] = "LIJSZL";

struct Op {
  Kind kind;
  size_t limit = 0;  // the part size of kLineParts
};

struct Result {
  Kind kind = kLine;
  bool failed = false;
  int16_t error = 0;
  std::string value;  // the line or string, the number, or "1"/"0" for atEnd

  std::string text() const {
    return std::string(1, kKindNames[kind]) +
           (failed ? " error " + std::to_string(error) : " " + value);
  }
};

Result perform(Op op, int fileNumber) {
  Result r;
  r.kind = op.kind;
  try {
    switch (op.kind) {
      case kLineParts: {
        LinePart part;
        while (!part.ended) {
          const std::string piece = readLinePart(fileNumber, part, op.limit);
          if (piece.size() > op.limit)
            ruleBroken("a line part is never longer than asked",
                       std::to_string(piece.size()) + " bytes for " + std::to_string(op.limit));
          r.value += piece;
        }
        break;
      }
      case kLine:
        r.value = readLine(fileNumber);
        break;
      case kInteger:
        r.value = std::to_string(readIntegerField(fileNumber));
        break;
      case kLong:
        r.value = std::to_string(readLongField(fileNumber));
        break;
      case kString:
        r.value = readStringField(fileNumber);
        break;
      case kAtEnd:
      case kKinds:
        r.value = atEnd(fileNumber) ? "1" : "0";
        break;
    }
  } catch (const RunTimeError& error) {
    r.failed = true;
    r.error = error.number;
  }
  return r;
}

size_t dataLength(const std::string& file) {
  const size_t mark = file.find('\x1A');
  return mark == std::string::npos ? file.size() : mark;
}

// One file through the reads; checks every rule that one file can show.
// Every kind of read once more behind the end proves the end holds; a raised
// error costs more than all else here, so only the file as given does that.
std::vector<std::string> readThrough(const std::string& name, const std::string& file,
                                     int fileNumber, const std::vector<Op>& ops, bool proveTheEnd) {
  const std::string path = writeScratchFile(name, file);
  const size_t data = dataLength(file);
  // Up to the block that holds the 0x1A; without one, every block and the
  // read that finds nothing more.
  const long blocks = data < file.size() ? static_cast<long>(data / 512) + 1
                                         : static_cast<long>((data + 511) / 512) + 1;
  // Reports are written only when a rule breaks: building them for every
  // read would cost more than the reads.
  auto where = [&] { return "file '" + printable(file) + "'"; };

  fsReadCount() = FsReadCount{};
  try {
    openForReading(path, fileNumber);
  } catch (const RunTimeError& error) {
    ruleBroken("a file just written opens", where() + " error " + std::to_string(error.number));
  }

  std::vector<std::string> results;
  bool atItsEnd = false;
  long readsAtEnd = 0;
  size_t delivered = 0;
  auto step = [&](Op op) {
    const Kind kind = op.kind;
    const Result r = perform(op, fileNumber);
    results.push_back(r.text());
    auto detail = [&] {
      return where() + "\nread " + std::to_string(results.size()) + ": " + printable(r.text());
    };
    // A number may still overflow its field or contradict its type mark.
    const bool numeric = kind == kInteger || kind == kLong;
    if (r.failed && r.error != kInputPastEnd &&
        !(numeric && (r.error == kOverflow || r.error == kTypeMismatch)))
      ruleBroken("a file of data reads without a file error", detail());
    if (!r.failed && (kind == kLine || kind == kLineParts || kind == kString)) {
      if (r.value.find('\x1A') != std::string::npos)
        ruleBroken("no 0x1A is ever delivered", detail());
      if (r.value.find('\0') != std::string::npos) ruleBroken("NUL bytes are dropped", detail());
      delivered += r.value.size();
      if (delivered > data) ruleBroken("no data byte is delivered twice", detail());
    }
    const bool endNow =
        (r.failed && r.error == kInputPastEnd) || (kind == kAtEnd && r.value == "1");
    if (atItsEnd) {
      if (kind == kAtEnd ? r.value != "1" : !(r.failed && r.error == kInputPastEnd))
        ruleBroken("after the end every read raises 62 and atEnd stays true", detail());
      if (fsReadCount().calls != readsAtEnd)
        ruleBroken("no system read once the end has been met", detail());
    } else if (endNow) {
      atItsEnd = true;
      readsAtEnd = fsReadCount().calls;
    }
    if (fsReadCount().wrongSize != 0) ruleBroken("every system read asks for 512 bytes", detail());
    if (fsReadCount().calls > blocks)
      ruleBroken("one system read per 512-byte block, none past the block holding the end",
                 detail() + "\nreads " + std::to_string(fsReadCount().calls) + " for " +
                     std::to_string(data) + " bytes of data");
  };

  for (Op op : ops) step(op);
  // Each readLine that does not fail takes at least one byte.
  for (size_t guard = 0;; ++guard) {
    if (atItsEnd) break;
    if (guard > data + 1) ruleBroken("readLine comes to the end of the data", where());
    step({kLine});
  }
  if (proveTheEnd) {
    const size_t compared = results.size();
    for (int kind = 0; kind < kKinds; ++kind) step({static_cast<Kind>(kind), 3});
    results.resize(compared);
  }
  if (!isFileOpen(fileNumber)) ruleBroken("after error 62 the file stays open", where());
  closeFiles({fileNumber});
  if (isFileOpen(fileNumber)) ruleBroken("closing frees the number", where());
  return results;
}

void expectSame(const std::vector<std::string>& a, const std::vector<std::string>& b,
                const std::string& rule, const std::string& file) {
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)";
    const std::string y = i < b.size() ? b[i] : "(none)";
    if (x != y)
      ruleBroken(rule, "file '" + printable(file) + "'\nread " + std::to_string(i + 1) + ": '" +
                           printable(x) + "' against '" + printable(y) + "'");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const size_t count = bytes[0] < size - 1 ? bytes[0] : size - 1;
  std::vector<Op> ops;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[1 + i];
    ops.push_back({static_cast<Kind>(b % kKinds), static_cast<size_t>(b / kKinds % 16 + 1)});
  }
  const std::string file(reinterpret_cast<const char*>(bytes) + 1 + count, size - 1 - count);

  const std::vector<std::string> given = readThrough("given", file, 1, ops, true);
  std::vector<Op> whole = ops;
  bool parts = false;
  for (Op& op : whole) {
    if (op.kind == kLineParts) op = {kLine}, parts = true;
  }
  if (parts)
    expectSame(given, readThrough("whole", file, 3, whole, false),
               "a line read in parts is the line readLine gives", file);
  const size_t data = dataLength(file);
  if (data < file.size()) {
    const std::string alone = file.substr(0, data);
    expectSame(given, readThrough("alone", alone, 255, ops, false),
               "the same reads on the data alone give the same results", file);
    std::string other = alone + '\x1A';
    for (size_t i = data + 1; i < file.size(); ++i) other += static_cast<char>(~file[i]);
    if (file.size() == data + 1) other += "x\r\n";
    expectSame(given, readThrough("other", other, 2, ops, false),
               "the bytes behind a 0x1A change nothing", file);
  }
  return 0;
}
