// What a TOLVANE_COMn value names.
#include "line/line_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake.h"

namespace {

// Four digits is the limit here, so 9999 would be read and the five-digit 12345 is refused, both
// from a variable and from a hand-over.
constexpr LineNumbers kDescriptors{4, "descriptor"};
// Hands over nothing for port 2, so the rows that use it reach the default device once the
// variable is unset or empty.
const LineChoice kNoChoice;

// One value of TOLVANE_COM2 and what lineNameFor makes of it. The mapping, text and number are
// compared only in rows that open; the reason is compared in all of them.
struct Naming {
  const char* sentence;
  const char* value;  // nullptr: the variable is unset
  // Empty where a row sets a value that opens, which shows that the variable needs no default
  // behind it.
  std::string defaultDevice;
  bool opens;
  LineMapping mapping;
  std::string text;
  uint64_t number;
  // Empty for a row that opens: success must leave the caller's string untouched.
  std::string reason;
};

// The refused numbers fail at different points of the same path. For "telnet:12345" the prefix
// matches and sets kTelnet, then five digits exceed the four allowed; "fd:" leaves no digits to
// read, and "fd:-1" has a sign where a digit must stand. "Stdio" matches no word or prefix, since
// the comparison is exact, and so falls through to kPath.
const Naming kNamings[] = {
    {.sentence = "an unset variable gives the default device",
     .value = nullptr,
     .defaultDevice = "/dev/ttyS1",
     .opens = true,
     .mapping = LineMapping::kPath,
     .text = "/dev/ttyS1",
     .number = 0,
     .reason = ""},
    {.sentence = "an empty variable counts as unset",
     .value = "",
     .defaultDevice = "/dev/ttyS1",
     .opens = true,
     .mapping = LineMapping::kPath,
     .text = "/dev/ttyS1",
     .number = 0,
     .reason = ""},
    {.sentence = "no variable and no default is no line",
     .value = nullptr,
     .defaultDevice = "",
     .opens = false,
     .mapping = LineMapping::kPath,
     .text = "",
     .number = 0,
     .reason = "COM2: no device for this port (set TOLVANE_COM2)"},
    {.sentence = "a device path is taken as written",
     .value = "/dev/ttyUSB0",
     .defaultDevice = "",
     .opens = true,
     .mapping = LineMapping::kPath,
     .text = "/dev/ttyUSB0",
     .number = 0,
     .reason = ""},
    {.sentence = "stdio is standard input and output",
     .value = "stdio",
     .defaultDevice = "",
     .opens = true,
     .mapping = LineMapping::kStdio,
     .text = "stdio",
     .number = 0,
     .reason = ""},
    {.sentence = "fd:N is an inherited number",
     .value = "fd:7",
     .defaultDevice = "",
     .opens = true,
     .mapping = LineMapping::kNumbered,
     .text = "fd:7",
     .number = 7,
     .reason = ""},
    {.sentence = "telnet:N is an inherited telnet socket",
     .value = "telnet:12",
     .defaultDevice = "",
     .opens = true,
     .mapping = LineMapping::kTelnet,
     .text = "telnet:12",
     .number = 12,
     .reason = ""},
    {.sentence = "fd: without digits is refused",
     .value = "fd:",
     .defaultDevice = "",
     .opens = false,
     .mapping = LineMapping::kNumbered,
     .text = "fd:",
     .number = 0,
     .reason = "COM2 (fd:): not a descriptor number"},
    {.sentence = "fd: with a sign is refused",
     .value = "fd:-1",
     .defaultDevice = "",
     .opens = false,
     .mapping = LineMapping::kNumbered,
     .text = "fd:-1",
     .number = 0,
     .reason = "COM2 (fd:-1): not a descriptor number"},
    {.sentence = "a number longer than the platform's numbers is refused",
     .value = "telnet:12345",
     .defaultDevice = "",
     .opens = false,
     .mapping = LineMapping::kTelnet,
     .text = "telnet:12345",
     .number = 0,
     .reason = "COM2 (telnet:12345): not a descriptor number"},
    {.sentence = "Stdio in another case is a device name",
     .value = "Stdio",
     .defaultDevice = "",
     .opens = true,
     .mapping = LineMapping::kPath,
     .text = "Stdio",
     .number = 0,
     .reason = ""},
};

TEST(LineName, ReadsWhatTheVariableNames) {
  for (const Naming& row : kNamings) {
    // A row with a null value sets nothing, so it depends on this to find the variable unset
    // whatever row ran before it.
    fakeReset();
    // The null check keeps unset and empty apart: "" is really set, and lineNameFor must then
    // treat it as if it were not.
    if (row.value) fakeSetEnvironment("TOLVANE_COM2", row.value);
    // Made anew for each row because lineNameFor writes just the fields a mapping needs: a path's
    // number is 0 only through the member's initializer.
    LineName name;
    std::string reason;
    EXPECT_EQ(lineNameFor(2, kNoChoice, row.defaultDevice, kDescriptors, &name, &reason), row.opens)
        << row.sentence;
    EXPECT_EQ(reason, row.reason) << row.sentence;
    // A refused name may be partly filled: for "fd:" the text and mapping are already set when the
    // digits fail, so its fields mean nothing to a caller.
    if (!row.opens) continue;
    EXPECT_EQ(name.mapping, row.mapping) << row.sentence;
    EXPECT_EQ(name.text, row.text) << row.sentence;
    EXPECT_EQ(name.number, row.number) << row.sentence;
  }
}

// The address is split at its last colon. "[::1]:65535" gives the host "[::1]", which loses its
// brackets, and port 65535. "tcp:2323" has no colon left after the prefix, and "tcp::2323" has one
// at position 0, so neither has a host. 65536 has the five digits allowed and is refused by the
// range check instead.
TEST(LineName, TcpNamesAnAddressTheDoorConnectsTo) {
  const struct {
    const char* value;
    bool opens;
    // The host and port of refused rows are placeholders; the loop goes on to the next row before
    // comparing them.
    const char* host;
    uint64_t port;
  } rows[] = {
      {"tcp:127.0.0.1:2323", true, "127.0.0.1", 2323},
      {"tcp:localhost:1", true, "localhost", 1},
      {"tcp:[::1]:65535", true, "::1", 65535},
      {"tcp:127.0.0.1:0", false, "", 0},
      {"tcp:127.0.0.1:65536", false, "", 0},
      {"tcp:127.0.0.1:", false, "", 0},
      {"tcp::2323", false, "", 0},
      {"tcp:2323", false, "", 0},
      {"tcp:127.0.0.1:23x", false, "", 0},
  };
  for (const auto& row : rows) {
    // Each row sets the same variable again, so no reset is needed between rows, only after the
    // last.
    fakeSetEnvironment("TOLVANE_COM2", row.value);
    LineName name;
    std::string reason;
    ASSERT_EQ(lineNameFor(2, kNoChoice, "", kDescriptors, &name, &reason), row.opens) << row.value;
    if (!row.opens) {
      // The message quotes the value with its "tcp:" prefix, because the text is stored before the
      // address is parsed.
      EXPECT_EQ(reason, std::string("COM2 (") + row.value + "): not an address as tcp:HOST:PORT");
      continue;
    }
    EXPECT_EQ(name.mapping, LineMapping::kTcp) << row.value;
    EXPECT_EQ(name.host, row.host) << row.value;
    // The port of an address travels in the same member as a descriptor number; the mapping tells
    // which of the two it is.
    EXPECT_EQ(name.number, row.port) << row.value;
  }
  fakeReset();
}

// A choice made for one port and a question about the same or another port. As in the table above,
// mapping, text and number count only in rows that open.
struct HandOver {
  const char* sentence;
  // In order: the port the choice is for, what kind of line it hands over, and the handle.
  LineChoice chosen;
  int port;  // the port named
  bool opens;
  LineMapping mapping;
  std::string text;
  uint64_t number;
  std::string reason;
};

// Each row: with TOLVANE_COMn unset, the run's choice names the line so.
const HandOver kHandOvers[] = {
    {.sentence = "a socket handed over must be a socket",
     .chosen = {1, LineHandedOver::kSocket, 7},
     .port = 1,
     .opens = true,
     .mapping = LineMapping::kNumberedSocket,
     .text = "fd:7",
     .number = 7,
     .reason = ""},
    {.sentence = "a serial port handed over is whatever its number is",
     .chosen = {1, LineHandedOver::kSerialHandle, 5},
     .port = 1,
     .opens = true,
     .mapping = LineMapping::kNumbered,
     .text = "fd:5",
     .number = 5,
     .reason = ""},
    {.sentence = "standard input and output handed over",
     .chosen = {1, LineHandedOver::kStdio, 0},
     .port = 1,
     .opens = true,
     .mapping = LineMapping::kStdio,
     .text = "stdio",
     .number = 0,
     .reason = ""},
    {.sentence = "a COM port keeps its default",
     .chosen = {1, LineHandedOver::kComPort, 0},
     .port = 1,
     .opens = true,
     .mapping = LineMapping::kPath,
     .text = "/dev/ttyS0",
     .number = 0,
     .reason = ""},
    {.sentence = "another port keeps its default",
     .chosen = {1, LineHandedOver::kSocket, 7},
     .port = 2,
     .opens = true,
     .mapping = LineMapping::kPath,
     .text = "/dev/ttyS0",
     .number = 0,
     .reason = ""},
    {.sentence = "a handle longer than the platform's numbers is refused",
     .chosen = {1, LineHandedOver::kSocket, 12345},
     .port = 1,
     .opens = false,
     .mapping = LineMapping::kNumberedSocket,
     .text = "",
     .number = 0,
     .reason = "COM1 (fd:12345): not a descriptor number"},
    {.sentence = "a handle below 0 is refused",
     .chosen = {1, LineHandedOver::kSerialHandle, -1},
     .port = 1,
     .opens = false,
     .mapping = LineMapping::kNumbered,
     .text = "",
     .number = 0,
     .reason = "COM1 (fd:-1): not a descriptor number"},
};

// Follows lineNameFor past the unset variable. The choice is used when its port is the one asked
// for and its kind is not kComPort; otherwise the default is. A handle of -1 is refused by its
// sign, 12345 by its length.
TEST(LineName, AHandedOverLineStandsInForTheDefaultOfItsPortOnly) {
  // Once is enough: no row sets a variable.
  fakeReset();
  for (const HandOver& row : kHandOvers) {
    LineName name;
    std::string reason;
    // The default is the same for port 1 and port 2, so "/dev/ttyS0" in the result shows that the
    // hand-over was passed by.
    EXPECT_EQ(lineNameFor(row.port, row.chosen, "/dev/ttyS0", kDescriptors, &name, &reason),
              row.opens)
        << row.sentence;
    EXPECT_EQ(reason, row.reason) << row.sentence;
    if (!row.opens) continue;
    EXPECT_EQ(name.mapping, row.mapping) << row.sentence;
    EXPECT_EQ(name.text, row.text) << row.sentence;
    EXPECT_EQ(name.number, row.number) << row.sentence;
  }
}

TEST(LineName, TheSysopsVariableWinsOverWhatTheFileHandsOver) {
  fakeReset();
  fakeSetEnvironment("TOLVANE_COM1", "telnet:9");
  LineName name;
  std::string reason;
  // Variable, hand-over and default are all present and all differ, so a result of 9 can have come
  // from the variable alone.
  ASSERT_TRUE(
      lineNameFor(1, {1, LineHandedOver::kSocket, 7}, "/dev/ttyS0", kDescriptors, &name, &reason));
  EXPECT_EQ(name.mapping, LineMapping::kTelnet);
  EXPECT_EQ(name.number, 9u);
  fakeReset();
}

TEST(LineName, PortsBelowOneHaveNoLine) {
  LineName name;
  std::string reason;
  // The default "x" is not empty, so the refusal comes from the port check and not from a missing
  // device. That check runs before the environment is read, which is why this test needs no reset.
  EXPECT_FALSE(lineNameFor(0, kNoChoice, "x", {9, "descriptor"}, &name, &reason));
  EXPECT_EQ(reason, "COM0: no such port");
}

TEST(LineName, MessagesNameThePortAndWhatItIs) {
  LineName name;
  // Only the text goes into the message; the mapping may stay at its initial kPath.
  name.text = "telnet:5";
  EXPECT_EQ(describeLine(3, name), "COM3 (telnet:5)");
}

// The console and the run's record say which device the line is and what
// chose it, so that a COM port sent to the machine's own serial port shows.
TEST(LineName, TheAssignmentNamesWhereTheLineComesFrom) {
  struct Row {
    const char* sentence;
    const char* value;  // TOLVANE_COM1, nullptr when unset
    // With kComPort the choice gives a port but no line, so the name comes from the variable or
    // the default.
    LineChoice chosen;
    std::string assignment;
  };
  const Row rows[] = {
      {"the platform's default",
       nullptr,
       {1, LineHandedOver::kComPort, 0},
       "COM1 = /dev/ttyS0 (default)"},
      {"the sysop's variable",
       "stdio",
       {1, LineHandedOver::kComPort, 0},
       "COM1 = stdio (TOLVANE_COM1)"},
      {"the door information file's hand-over",
       nullptr,
       {1, LineHandedOver::kSocket, 7},
       "COM1 = fd:7 (drop file)"},
  };
  for (const Row& row : rows) {
    // The second row's "stdio" would otherwise still be set in the third and win over the
    // hand-over.
    fakeReset();
    if (row.value != nullptr) fakeSetEnvironment("TOLVANE_COM1", row.value);
    LineName name;
    std::string reason;
    ASSERT_TRUE(lineNameFor(1, row.chosen, "/dev/ttyS0", kDescriptors, &name, &reason))
        << row.sentence;
    EXPECT_EQ(lineAssignment(1, name), row.assignment) << row.sentence;
  }
  fakeReset();
}

// A platform's reading for the scan below: the test's own ports, so that
// the scan is seen to ask the platform about exactly the ports the entries
// name. Port 6 and port 12345 are on standard input and output.
bool testNaming(int port, LineName* name, std::string* reason) {
  // A refusal, so that the scan is seen to go on to the next entry instead of stopping at it.
  if (port == 9) {
    *reason = "COM9: refused";
    return false;
  }
  name->mapping = port == 6 || port == 12345 ? LineMapping::kStdio : LineMapping::kPath;
  name->text = std::to_string(port);
  return true;
}
bool isStdio(const LineName& name) { return name.mapping == LineMapping::kStdio; }

struct ScanCase {
  const char* sentence;
  // Without the closing null pointer, which the test adds.
  std::vector<const char*> environment;
  bool takesStdio;
};

// 65542 is 65536 + 6: cut to 16 bits it would turn into port 6 and wrongly match. The long run of
// sixes is given up at 66666, the first value above 32767, well before an int could overflow.
// "TOLVANE_COM6X=x" and the bare "TOLVANE_COM6" fail because "=" must follow the digits directly.
const ScanCase kScans[] = {
    {"no variables", {"PATH=/bin", "HOME=/home/bbs"}, false},
    {"a port beyond the first four", {"PATH=/bin", "TOLVANE_COM6=x"}, true},
    {"any port a door information file can give", {"TOLVANE_COM12345=x"}, true},
    {"a port only elsewhere on a line", {"TOLVANE_COM5=x", "TOLVANE_COM7=x"}, false},
    {"a name in another case is the platform's to read", {"tolvane_com6=x"}, true},
    {"a leading zero names no port the door reads", {"TOLVANE_COM06=x"}, false},
    {"a port above a 16-bit number", {"TOLVANE_COM65542=x"}, false},
    {"a number too long for any port", {"TOLVANE_COM66666666666666666666666666=x"}, false},
    {"a longer name is another variable", {"TOLVANE_COM6X=x", "XTOLVANE_COM6=x"}, false},
    {"no number", {"TOLVANE_COM=x"}, false},
    {"an entry without a value", {"TOLVANE_COM6"}, false},
    {"a port the platform refuses is passed over", {"TOLVANE_COM9=x", "TOLVANE_COM6=x"}, true},
};

TEST(LineName, TheEnvironmentIsSearchedForALineOnStandardInputOrOutput) {
  for (const ScanCase& row : kScans) {
    std::vector<char*> environment;
    // The cast only fits the char** parameter; the scan reads the entries and writes none.
    for (const char* entry : row.environment) environment.push_back(const_cast<char*>(entry));
    // The scan has no length to go by and stops at this null pointer.
    environment.push_back(nullptr);
    EXPECT_EQ(someLineTakesStdio(environment.data(), testNaming, isStdio), row.takesStdio)
        << row.sentence;
  }
  EXPECT_FALSE(someLineTakesStdio(nullptr, testNaming, isStdio)) << "no environment at all";
}

TEST(LineName, OnceTheRunHasChosenOnlyItsLineCountsForStandardInputAndOutput) {
  char entry[] = "TOLVANE_COM6=x";
  char* environment[] = {entry, nullptr};
  EXPECT_TRUE(runLineTakesStdio(nullptr, environment, testNaming, isStdio))
      << "before the choice, any port the environment names";
  const LineChoice com2{2, LineHandedOver::kComPort, 0};
  // The environment still names port 6, but the scan is no longer made: port 2 is asked about, and
  // testNaming gives it a path.
  EXPECT_FALSE(runLineTakesStdio(&com2, environment, testNaming, isStdio));
  const LineChoice com6{6, LineHandedOver::kComPort, 0};
  // Only the choice's port is passed on to testNaming, so its kind, kComPort here, does not
  // matter.
  EXPECT_TRUE(runLineTakesStdio(&com6, environment, testNaming, isStdio));
  const LineChoice local;
  EXPECT_FALSE(runLineTakesStdio(&local, environment, testNaming, isStdio)) << "a local run";
}

}  // namespace
