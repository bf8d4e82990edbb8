#include "files/text_record_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/ticks.h"
#include "platform/fake/fake.h"
#include "step/run_time_error.h"
#include "step/step_events.h"
#include "tests/support/printable.h"
#include "tests/support/temp_dir.h"

using namespace std::string_literals;

namespace {

// One read and what it gave: "L" readLine, "S" readStringField, "I"
// readIntegerField, "J" readLongField, "Z" atEnd. Results are written as
// the value, "true"/"false" for atEnd, or "error N".
struct Read {
  char kind;
  std::string gives;
};

std::string performOrThrow(char kind, int fileNumber) {
  switch (kind) {
    case 'L':
      return readLine(fileNumber);
    case 'S':
      return readStringField(fileNumber);
    case 'I':
      return std::to_string(readIntegerField(fileNumber));
    case 'J':
      return std::to_string(readLongField(fileNumber));
    case 'Z':
      return atEnd(fileNumber) ? "true" : "false";
  }
  return "bad kind";
}

std::string perform(char kind, int fileNumber) {
  try {
    return performOrThrow(kind, fileNumber);
  } catch (const RunTimeError& error) {
    return "error " + std::to_string(error.number);
  }
}

std::string openError(const std::string& path, int fileNumber) {
  try {
    openForReading(path, fileNumber);
    return "opened";
  } catch (const RunTimeError& error) {
    return "error " + std::to_string(error.number);
  }
}

class TextRecordReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { closeAllFiles(); }

  std::string fixture(const std::string& bytes, const std::string& name = "f.txt") {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  // Opens `bytes` as file 1 and performs `reads` in order.
  void expectReads(const std::string& bytes, const std::vector<Read>& reads,
                   LineEnds lineEnds = LineEnds::kCarriageReturn) {
    closeAllFiles();
    openForReading(fixture(bytes), 1, lineEnds);
    for (size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(printable(perform(reads[i].kind, 1)), printable(reads[i].gives))
          << "file '" << printable(bytes) << "', read " << i + 1 << " (" << reads[i].kind << ")";
    }
  }

  const TempDir temp_{"reader"};
  const std::string dir_ = temp_.path();
};

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// Each row: a file of these bytes reads as these lines, and then is at its end.
const std::vector<LineCase> kLineCases = {
    {"", {}},
    {"\x1A", {}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\r\nlast", {"a", "last"}},
    {"a\rb", {"a", "b"}},
    {"a\r\r\nb", {"a", "", "b"}},
    {"\r\n\r\n", {"", ""}},
    {"  x \t \r\n", {"  x \t "}},
    {"a\nb\nc\r\nd", {"a\nb\nc", "d"}},
    {"a\n\rb\r\n", {"a\n\rb"}},
    {"a\n\n\rb\r", {"a\n\n\rb"}},
    {"a\n\r\rb", {"a\n\r", "b"}},
    {"a\0b\0\r\n"s, {"ab"}},
    {"ab\r\n\x1A", {"ab"}},
    {"ab\x1A"
     "cd\r\nef",
     {"ab"}},
    {"ab\r\x1A", {"ab"}},
    // A NUL is dropped but still stands between its neighbours: it keeps a
    // carriage return from pairing with the line feed on its other side.
    {"a\n\0\rb\r\n"s, {"a\n", "b"}},
    {"a\r\0\nb"s, {"a", "\nb"}},
    {"a\r\0"s, {"a", ""}},
};

// Each row: with any line end (the configuration and the door information
// file), a file of these bytes reads as these lines. CR, CR LF, LF and LF CR
// are one line end each, taken from left to right.
const std::vector<LineCase> kAnyLineEndCases = {
    {"a\nb\n", {"a", "b"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\n\rb\n\r", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\nlast", {"a", "last"}},
    {"a\n\nb", {"a", "", "b"}},
    {"a\r\n\nb", {"a", "", "b"}},
    {"a\n\r\nb", {"a", "", "b"}},
    {"a\n\r\rb", {"a", "", "b"}},
    {"\n", {""}},
    {"a\n\x1A"
     "b\n",
     {"a"}},
    {"a\n\0\rb"s, {"a", "", "b"}},
    {"a\0b\n"s, {"ab"}},
};

void expectLines(const LineCase& c, const std::function<void(const std::vector<Read>&)>& reader) {
  std::vector<Read> reads;
  for (const std::string& line : c.lines) reads.push_back({'L', line});
  reads.push_back({'Z', "true"});
  reads.push_back({'L', "error 62"});
  reads.push_back({'Z', "true"});
  reader(reads);
}

TEST_F(TextRecordReaderTest, LinesAreCutAtTheirLineEnds) {
  for (const LineCase& c : kLineCases)
    expectLines(c, [&](const std::vector<Read>& reads) { expectReads(c.bytes, reads); });
  for (const LineCase& c : kAnyLineEndCases) {
    expectLines(
        c, [&](const std::vector<Read>& reads) { expectReads(c.bytes, reads, LineEnds::kAny); });
  }
}

// The same files read in parts of every size from one byte up: the parts,
// joined, are the lines, none is longer than asked, and the end comes where
// it comes for whole lines. A part that stops right behind a line feed must
// still take a carriage return next as part of the line.
TEST_F(TextRecordReaderTest, LinePartsJoinToTheLinesOfAWholeLineRead) {
  std::vector<std::pair<LineCase, LineEnds>> cases;
  for (const LineCase& c : kLineCases) cases.push_back({c, LineEnds::kCarriageReturn});
  for (const LineCase& c : kAnyLineEndCases) cases.push_back({c, LineEnds::kAny});
  cases.push_back({{std::string(600, 'x') + "\r\n" + std::string(1100, 'y'),
                    {std::string(600, 'x'), std::string(1100, 'y')}},
                   LineEnds::kCarriageReturn});
  cases.push_back({{std::string(511, '\n') + "\r\n", {std::string(511, '\n') + "\r\n"}},
                   LineEnds::kCarriageReturn});
  cases.push_back(
      {{std::string(511, 'x') + "\n\r" + "y", {std::string(511, 'x'), "y"}}, LineEnds::kAny});
  for (const auto& [c, lineEnds] : cases) {
    for (size_t limit : {1, 2, 3, 7, 511, 512, 4096}) {
      closeAllFiles();
      openForReading(fixture(c.bytes), 1, lineEnds);
      std::vector<std::string> lines;
      while (!atEnd(1)) {
        LinePart part;
        std::string line;
        while (!part.ended) {
          const std::string piece = readLinePart(1, part, limit);
          EXPECT_LE(piece.size(), limit) << printable(c.bytes);
          line += piece;
        }
        lines.push_back(line);
      }
      std::vector<std::string> expected = c.lines;
      std::vector<std::string> got;
      for (const std::string& line : lines) got.push_back(printable(line));
      for (std::string& line : expected) line = printable(line);
      EXPECT_EQ(got, expected) << "file '" << printable(c.bytes) << "' in parts of " << limit;
      LinePart past;
      EXPECT_THROW(readLinePart(1, past, limit), RunTimeError);
      EXPECT_TRUE(atEnd(1));
    }
  }
}

// A part is bounded by the bytes it takes from the file, not only by those
// it keeps: a long run of NUL bytes, all dropped, comes in empty parts.
TEST_F(TextRecordReaderTest, APartTakesNoMoreOfTheFileThanItsLimit) {
  openForReading(fixture(std::string(5000, '\0') + "x\r\nnext\r\n"), 1);
  LinePart part;
  std::string line;
  int parts = 0;
  while (!part.ended) {
    line += readLinePart(1, part, 100);
    ++parts;
  }
  EXPECT_EQ(line, "x");
  EXPECT_EQ(parts, 51) << "fifty empty parts of a hundred NUL bytes each, then the line";
  EXPECT_EQ(perform('L', 1), "next");
}

// A read through a huge field looks at the run timer as it goes: once the
// timer is due it gives up with error 75, leaving the file readable, so the
// next step check can start the failure ending.
TEST_F(TextRecordReaderTest, AReadStillGoingWhenTheRunTimerIsDueGivesUp) {
  const std::string path = fixture(std::string(1 << 20, '\0') + "7\r\n");
  fakeReset();
  resetStepEvents();
  armTimer(120, [] {});
  openForReading(path, 1);
  EXPECT_EQ(perform('I', 1), "7") << "before the timer is due the read runs to its end";
  closeAllFiles();
  openForReading(path, 1);
  fakeSetTick(secondsToTicks(120));
  EXPECT_EQ(perform('I', 1), "error 75");
  EXPECT_TRUE(timerExpiryPending());
  EXPECT_TRUE(isFileOpen(1));
  resetStepEvents();
  EXPECT_EQ(perform('I', 1), "7") << "the read goes on where it gave up";
  fakeReset();
}

struct FieldCase {
  std::string bytes;
  std::vector<Read> reads;
};

// Each row: a file of these bytes gives these reads in this order.
const std::vector<FieldCase> kFieldCases = {
    {"12,34\r\n", {{'I', "12"}, {'I', "34"}, {'Z', "true"}}},
    {"12 34\r\nnext\r\n", {{'I', "12"}, {'L', "34"}, {'L', "next"}}},
    {"  12  \r\nnext\r\n", {{'I', "12"}, {'L', "next"}}},
    {"12 \nnext", {{'I', "12"}, {'L', "\nnext"}}},
    {"12 \n34\r\n", {{'I', "12"}, {'I', "34"}}},
    {"12  ,  34", {{'I', "12"}, {'I', "34"}, {'Z', "true"}}},
    {"\r\nnext\r\n", {{'I', "0"}, {'L', "next"}}},
    {"\r\nnext\r\n", {{'S', ""}, {'L', "next"}}},
    {"abc,12abc,2.5,3.5,&H1F\r\n", {{'I', "0"}, {'I', "12"}, {'I', "2"}, {'I', "4"}, {'I', "31"}}},
    {"\"12\",7", {{'I', "0"}, {'I', "7"}}},
    {"1\t000\r\n", {{'I', "1000"}}},
    {"\t12\r\n", {{'I', "12"}}},
    {"12\n34\r\n", {{'I', "1234"}}},
    {"12\n\r34\r\n", {{'I', "1234"}}},
    {"12\x1A"
     "34",
     {{'I', "12"}, {'Z', "true"}, {'I', "error 62"}}},
    {"  ", {{'I', "error 62"}, {'Z', "true"}}},
    {"  hello world  \r\n", {{'S', "hello world"}}},
    {"  hello world  \r\n", {{'L', "  hello world  "}}},
    {"a,b\r\n", {{'S', "a"}, {'S', "b"}}},
    {"a b ,c\r\n", {{'S', "a b"}, {'S', "c"}}},
    {"\ta\t\r\n", {{'S', "a\t"}}},
    {"a\0b,c"s, {{'S', "ab"}, {'S', "c"}}},
    {"     \r\nx\r\n", {{'S', ""}, {'L', "x"}}},
    {"ab\ncd\r\n", {{'S', "abcd"}}},
    {"ab\n\rcd\r\n", {{'S', "abcd"}}},
    {"\"a,b\"\r\nnext\r\n", {{'S', "a,b"}, {'L', "next"}}},
    {"\"   \"\r\n", {{'S', "   "}}},
    {"\"a\r\nb\0\"\r\nnext"s, {{'S', "a\r\nb"}, {'L', "next"}}},
    {"\"abc", {{'S', "abc"}, {'Z', "true"}}},
    {"\"ab\"  , next\r\n", {{'S', "ab"}, {'S', "next"}}},
    {"\"ab\"cd\r\n", {{'S', "ab"}, {'S', "cd"}}},
    {"\"\",x", {{'S', ""}, {'S', "x"}}},
    {"x,12 rest\r\n", {{'S', "x"}, {'I', "12"}, {'L', "rest"}}},
};

TEST_F(TextRecordReaderTest, FieldsAreCutAndConverted) {
  for (const FieldCase& c : kFieldCases) expectReads(c.bytes, c.reads);
}

// Each row, with any line end: a field read ends at a bare line feed (and
// takes a carriage return behind it) as it ends at a carriage return; inside
// quotes a line feed is still part of the value.
const std::vector<FieldCase> kAnyLineEndFieldCases = {
    {"12\n34\n", {{'I', "12"}, {'I', "34"}, {'Z', "true"}}},
    {"12\n\r34\n\r", {{'J', "12"}, {'J', "34"}, {'Z', "true"}}},
    {"ab\ncd\n", {{'S', "ab"}, {'S', "cd"}}},
    {"12 \nnext\n", {{'I', "12"}, {'L', "next"}}},
    {"\nnext\n", {{'I', "0"}, {'L', "next"}}},
    {"\nnext\n", {{'S', ""}, {'L', "next"}}},
    {"\"a\nb\"\nnext", {{'S', "a\nb"}, {'L', "next"}}},
    {"40000\n7\n", {{'I', "error 6"}, {'I', "7"}}},
    {"SFDOORS.DAT\n20\nN\n", {{'L', "SFDOORS.DAT"}, {'J', "20"}, {'S', "N"}, {'Z', "true"}}},
};

TEST_F(TextRecordReaderTest, FieldsEndAtAnyLineEndWhereAnyEndsALine) {
  for (const FieldCase& c : kAnyLineEndFieldCases) expectReads(c.bytes, c.reads, LineEnds::kAny);
}

// What the reads met, read line by line to the end with any line end: the
// form of the first line end, the first line ending otherwise, and the
// first line holding a byte below 0x20 that ends no line, with how many of
// its bytes came before it.
TEST_F(TextRecordReaderTest, TheReadsNoteTheirFilesLineEndsAndControlBytes) {
  struct Row {
    const char* sentence;
    std::string bytes;
    LineEndForm first;
    int32_t otherLine;
    LineEndForm other;
    int32_t controlLine;
    int32_t controlAt;
  } rows[] = {
      {"CR LF throughout", "a\r\nb\r\nc\r\n", LineEndForm::kCrLf, 0, LineEndForm::kNone, 0, 0},
      {"LF throughout, the last line without one", "a\nb\nc", LineEndForm::kLf, 0,
       LineEndForm::kNone, 0, 0},
      {"LF CR throughout", "a\n\rb\n\r", LineEndForm::kLfCr, 0, LineEndForm::kNone, 0, 0},
      {"CR throughout", "a\rb\r", LineEndForm::kCr, 0, LineEndForm::kNone, 0, 0},
      {"a bare LF in a file of CR LF lines", "1\r\nEVE\n0\r\n50\r\n", LineEndForm::kCrLf, 2,
       LineEndForm::kLf, 0, 0},
      {"a bare CR in a file of CR LF lines", "1\r\nEVE\r0\r\n", LineEndForm::kCrLf, 2,
       LineEndForm::kCr, 0, 0},
      {"CR LF in a file of LF lines, as WWIV's CHAIN.TXT line 20", "1\n2\n38400\r\n4\n",
       LineEndForm::kLf, 3, LineEndForm::kCrLf, 0, 0},
      {"a bare CR in a file of LF lines", "1\nEVE\r0\n", LineEndForm::kLf, 2, LineEndForm::kCr, 0,
       0},
      {"only the first line ending otherwise is noted", "1\n2\r3\r\n", LineEndForm::kLf, 2,
       LineEndForm::kCr, 0, 0},
      {"a NUL the line read drops", "1\r\nEVE\0X\r\n"s, LineEndForm::kCrLf, 0, LineEndForm::kNone,
       2, 3},
      {"an escape and a tab", "1\r\nab\x1b[2J\r\n\t\r\n", LineEndForm::kCrLf, 0, LineEndForm::kNone,
       2, 2},
      {"a control byte far into a long line", "1\n" + std::string(3000, 'a') + "\x0b\n",
       LineEndForm::kLf, 0, LineEndForm::kNone, 2, 3000},
      {"an empty file", "", LineEndForm::kNone, 0, LineEndForm::kNone, 0, 0},
  };
  for (const Row& row : rows) {
    closeAllFiles();
    openForReading(fixture(row.bytes), 2, LineEnds::kAny);
    while (!atEnd(2)) readLine(2);
    const LinesSeen seen = linesSeen(2);
    EXPECT_EQ(seen.first, row.first) << row.sentence;
    EXPECT_EQ(seen.otherLine, row.otherLine) << row.sentence;
    EXPECT_EQ(seen.other, row.other) << row.sentence;
    EXPECT_EQ(seen.controlLine, row.controlLine) << row.sentence;
    EXPECT_EQ(seen.controlAt, row.controlAt) << row.sentence;
  }
  closeFiles({2});
  EXPECT_THROW(linesSeen(2), RunTimeError) << "nothing is open under the number";
}

// Field reads note the same, a line end inside quotes as a control byte;
// and a number field tells whether it was its line's whole text.
TEST_F(TextRecordReaderTest, ANumberFieldTellsWhetherItWasItsLinesWholeText) {
  struct Row {
    const char* sentence;
    std::string bytes;
    bool plain;
  } rows[] = {
      {"digits alone", "11\r\n", true},
      {"spaces around them", "  11  \r\n", true},
      {"the last line, without a line end", "11", true},
      {"a comma behind", "1,00\r\n", false},
      {"text behind a space", "11 x\r\n", false},
      {"hexadecimal", "&HFFFF\r\n", false},
      {"octal", "&O177777\r\n", false},
      {"a sign", "+11\r\n", false},
      {"a point", "11.0\r\n", false},
      {"a type mark", "11%\r\n", false},
      {"a tab", "\t11\r\n", false},
      {"no number", "x\r\n", false},
  };
  for (const Row& row : rows) {
    closeAllFiles();
    openForReading(fixture(row.bytes), 2, LineEnds::kAny);
    bool plain = !row.plain;
    try {
      readLongField(2, nullptr, &plain);
    } catch (const RunTimeError&) {
    }
    EXPECT_EQ(plain, row.plain) << row.sentence;
  }
  // A field that did not begin its line is not the line's whole text.
  closeAllFiles();
  openForReading(fixture("5,11\r\n"), 2, LineEnds::kAny);
  bool plain = true;
  readIntegerField(2, &plain);
  readIntegerField(2, &plain);
  EXPECT_FALSE(plain) << "the second field of a line";
  // A quoted field runs over line ends, which count as control bytes.
  closeAllFiles();
  openForReading(fixture("\"TRUE\r\n50\"\r\n"), 2, LineEnds::kAny);
  EXPECT_EQ(readStringField(2), "TRUE\r\n50");
  EXPECT_EQ(linesSeen(2).controlLine, 1);
}

// Where each failure happened: the file number and the line the read began
// on, counted by the line ends the file's own rule takes; none for an open.
TEST_F(TextRecordReaderTest, AFailureNamesItsFileAndTheLineItsReadBeganOn) {
  struct Row {
    const char* sentence;
    std::string bytes;
    LineEnds lineEnds;
    std::string reads;  // kinds, the last of which fails
    int32_t line;
  } rows[] = {
      {"a read past the end of three lines is on line 4", "a\nb\nc\n", LineEnds::kAny, "LLLL", 4},
      {"an overflow is on the line its field began on", "1\n40000\n", LineEnds::kAny, "II", 2},
      {"a bare line feed is no line end for a display file", "a\nb\r\n", LineEnds::kCarriageReturn,
       "LL", 2},
      {"a type mark the number contradicts", "x\r\n\r\n1.5%\r\n", LineEnds::kAny, "LLI", 3},
      {"a field that begins behind spaces on the line before", "7   \n\n40000", LineEnds::kAny,
       "ILI", 3},
  };
  for (const Row& row : rows) {
    closeAllFiles();
    openForReading(fixture(row.bytes), 3, row.lineEnds);
    for (size_t i = 0; i + 1 < row.reads.size(); ++i)
      EXPECT_EQ(perform(row.reads[i], 3).rfind("error", 0), std::string::npos) << row.sentence;
    try {
      performOrThrow(row.reads.back(), 3);
      ADD_FAILURE() << row.sentence << ": no error";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.fileNumber, 3) << row.sentence;
      EXPECT_EQ(error.line, row.line) << row.sentence;
    }
  }
  closeAllFiles();
  try {
    openForReading(dir_ + "/missing", 4);
    ADD_FAILURE() << "a missing file opened";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.fileNumber, 4);
    EXPECT_EQ(error.line, 0) << "an open is on no line";
  }
}

// Each row: numbers at the edges of the two field sizes, and what a failed
// conversion leaves behind (its field is gone, the next read goes on).
const std::vector<FieldCase> kRangeCases = {
    {"32767,-32768,32768,-32769,5",
     {{'I', "32767"}, {'I', "-32768"}, {'I', "error 6"}, {'I', "error 6"}, {'I', "5"}}},
    {"40000\r\n7\r\n", {{'I', "error 6"}, {'I', "7"}}},
    {"40000\r\n", {{'J', "40000"}}},
    {"2147483647,-2147483648,2147483648,-2147483649,5",
     {{'J', "2147483647"}, {'J', "-2147483648"}, {'J', "error 6"}, {'J', "error 6"}, {'J', "5"}}},
    {"32767.5,32766.5", {{'I', "error 6"}, {'I', "32766"}}},
    {"&HFFFF,&HFFFF,&H8000,&H80000000,&H10000,&H10000",
     {{'I', "-1"},
      {'J', "-1"},
      {'I', "-32768"},
      {'J', "-2147483648"},
      {'I', "error 6"},
      {'J', "65536"}}},
    {"1.0%,5\r\n", {{'I', "error 13"}, {'I', "5"}}},
    {"32768%,40000&", {{'J', "error 13"}, {'J', "40000"}}},
};

TEST_F(TextRecordReaderTest, NumbersAtTheEdgesOfTheirSize) {
  for (const FieldCase& c : kRangeCases) expectReads(c.bytes, c.reads);
}

TEST_F(TextRecordReaderTest, PastTheEndTheFileStaysOpenAndAtItsEnd) {
  openForReading(fixture("x\r\n"), 1);
  EXPECT_EQ(perform('L', 1), "x");
  for (char kind : {'L', 'S', 'I', 'J'}) EXPECT_EQ(perform(kind, 1), "error 62") << kind;
  EXPECT_EQ(perform('Z', 1), "true");
  EXPECT_TRUE(isFileOpen(1));
}

TEST_F(TextRecordReaderTest, BlocksAreReadWhole512BytesAtATime) {
  // A line that runs across the block boundary, and a line end split by it.
  expectReads(std::string(600, 'x') + "\r\ny", {{'L', std::string(600, 'x')}, {'L', "y"}});
  expectReads(std::string(511, 'x') + "\r\ny", {{'L', std::string(511, 'x')}, {'L', "y"}});
  expectReads(std::string(511, 'x') + "\r\n\r\n", {{'L', std::string(511, 'x')}, {'L', ""}});
  // A 0x1A as the first byte of the second block still ends the data.
  expectReads(std::string(510, 'x') +
                  "\r\n\x1A"
                  "after\r\n",
              {{'L', std::string(510, 'x')}, {'Z', "true"}, {'L', "error 62"}});

  // The first read takes exactly bytes 0 to 511: changing the file behind
  // the reader's back shows only from byte 512 on.
  closeAllFiles();
  const std::string path = fixture(std::string(1024, 'a'));
  openForReading(path, 1);
  ASSERT_EQ(perform('Z', 1), "false");
  {
    std::fstream patch(path, std::ios::binary | std::ios::in | std::ios::out);
    patch.seekp(500);
    patch << std::string(24, 'b');
  }
  EXPECT_EQ(perform('L', 1), std::string(512, 'a') + std::string(12, 'b') + std::string(500, 'a'));
}

TEST_F(TextRecordReaderTest, LongLinesHaveNoLimit) {
  const std::string line(100000, 'q');
  expectReads(line + "\r\n" + line, {{'L', line}, {'S', line}});
}

struct OpenCase {
  std::string path;  // "@" stands for the fixture directory
  int fileNumber;
  std::string gives;
};

// Each row: opening this path under this number gives that; the checks
// run in a fixed order, so a row with two faults shows which comes first.
const std::vector<OpenCase> kOpenCases = {
    {"", 1, "error 52"},
    {"", 0, "error 52"},
    {"@/a*b", 1, "error 64"},
    {"@/a?b", 1, "error 64"},
    {"@/a\x01", 1, "error 64"},
    {"@/a\"b", 1, "error 64"},
    {"@/a+b", 1, "error 64"},
    {"@/a,b", 1, "error 64"},
    {"@/a;b", 1, "error 64"},
    {"@/a<b", 1, "error 64"},
    {"@/a=b", 1, "error 64"},
    {"@/a>b", 1, "error 64"},
    {"@/a[b", 1, "error 64"},
    {"@/a]b", 1, "error 64"},
    {"@/a|b", 1, "error 64"},
    {"@/a:b", 1, "error 64"},
    {"1:f.txt", 1, "error 64"},
    {"@/a*b", 0, "error 64"},
    {"@/" + std::string(NAME_MAX + 1, 'n'), 1, "error 64"},
    {"@/" + std::string(PATH_MAX, 'n'), 1, "error 64"},
    {"@" +
         [] {
           std::string deep;
           while (deep.size() < PATH_MAX) deep += "/d";
           return deep;
         }(),
     1, "error 64"},
    {"@/f.txt", 0, "error 52"},
    {"@/f.txt", 256, "error 52"},
    {"@/f.txt", -1, "error 52"},
    {"@/missing", 0, "error 52"},
    {"@/missing", 1, "error 53"},
    {"@/nodir/f.txt", 1, "error 76"},
    {"@/f.txt", 1, "opened"},
    {"@/f.txt", 255, "opened"},
    {"C:@/f.txt", 1, "opened"},
    {"c:@\\F.TXT", 1, "opened"},
};

TEST_F(TextRecordReaderTest, OpenChecksInOrderAndAFailureLeavesTheNumberFree) {
  fixture("x");
  for (const OpenCase& c : kOpenCases) {
    closeAllFiles();
    std::string path = c.path;
    if (size_t at = path.find('@'); at != std::string::npos) path.replace(at, 1, dir_);
    EXPECT_EQ(openError(path, c.fileNumber), c.gives)
        << "path '" << printable(c.path) << "' number " << c.fileNumber;
    EXPECT_EQ(isFileOpen(c.fileNumber), c.gives == "opened") << "number " << c.fileNumber;
  }
}

TEST_F(TextRecordReaderTest, NumbersInUseAndClosing) {
  const std::string path = fixture("one\r\ntwo\r\n");
  openForReading(path, 1);
  EXPECT_EQ(openError(path, 1), "error 55");
  EXPECT_EQ(openError(dir_ + "/missing", 1), "error 55");
  EXPECT_EQ(perform('L', 1), "one");  // the refused open left file 1 as it was

  // The same file under a second number has a position of its own.
  openForReading(path, 2);
  EXPECT_EQ(perform('L', 2), "one");
  EXPECT_EQ(perform('L', 1), "two");

  closeFiles({0, 3, 1, 256, -5});
  EXPECT_FALSE(isFileOpen(1));
  EXPECT_TRUE(isFileOpen(2));
  for (char kind : {'L', 'S', 'I', 'J', 'Z'}) EXPECT_EQ(perform(kind, 1), "error 52") << kind;
  for (int number : {0, 256, -1}) EXPECT_EQ(perform('L', number), "error 52") << number;
  EXPECT_EQ(perform('Z', 0), "error 52");

  openForReading(path, 1);
  EXPECT_EQ(perform('L', 1), "one");
  closeAllFiles();
  EXPECT_FALSE(isFileOpen(1));
  EXPECT_FALSE(isFileOpen(2));
  closeAllFiles();
}

TEST_F(TextRecordReaderTest, AReadErrorIsRaisedAndLeavesTheFileOpen) {
  // A directory opens but cannot be read as data; the error repeats, since
  // it is not taken for the end of the data.
  openForReading(dir_, 1);
  EXPECT_EQ(perform('L', 1), "error 75");
  EXPECT_TRUE(isFileOpen(1));
  EXPECT_EQ(perform('Z', 1), "error 75");
  EXPECT_EQ(perform('I', 1), "error 75");
}

TEST(TextRecordReaderMessages, EachNumberHasItsFixedText) {
  const std::pair<int16_t, const char*> kTexts[] = {
      {6, "Overflow"},        {13, "Type mismatch"},     {52, "Bad file name or number"},
      {53, "File not found"}, {55, "File already open"}, {62, "Input past end of file"},
      {64, "Bad file name"},  {70, "Permission denied"}, {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (const auto& [number, text] : kTexts) {
    EXPECT_STREQ(RunTimeError(number).message(), text) << "error " << number;
    // Raised, it reaches a catch of any exception with its text, as main's
    // last resort catches one raised before the trap is installed.
    bool caught = false;
    try {
      raiseRunTimeError(number);
    } catch (const std::exception& error) {
      caught = true;
      EXPECT_STREQ(error.what(), text) << "error " << number;
      const auto* raised = dynamic_cast<const RunTimeError*>(&error);
      ASSERT_NE(raised, nullptr) << "error " << number;
      EXPECT_EQ(raised->number, number);
    }
    EXPECT_TRUE(caught) << "error " << number << " was not raised";
  }
  EXPECT_STREQ(RunTimeError(99).message(), "Unprintable error") << "a number no operation raises";
}

}  // namespace
