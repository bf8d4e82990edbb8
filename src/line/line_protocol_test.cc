// The plumbing every platform's line shares: the offers at open, what
// arrives decoded into the queue and wiped, telnet's answers sent as far as
// the line takes them, and the door's bytes behind the answers still queued.
#include "line/line_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A line that takes at most `room` bytes a call until it is full, or is gone.
std::string sent;
int64_t room = 0;
bool gone = false;

int64_t scriptedSend(const char* bytes, size_t size) {
  if (gone) return -1;
  const int64_t taken = static_cast<int64_t>(size) < room ? static_cast<int64_t>(size) : room;
  sent.append(bytes, static_cast<size_t>(taken));
  room -= taken;
  return taken;
}

void lineTakes(int64_t bytes) {
  sent.clear();
  room = bytes;
  gone = false;
}

const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SGA

TEST(LineProtocol, ATelnetLineSendsItsOffersAtOpenAndAPlainOneNothing) {
  const struct {
    const char* sentence;
    bool telnet;
    TelnetMode mode;
    std::string offers;
  } rows[] = {
      {"negotiating", true, TelnetMode::kNegotiating, kOffers},
      {"plain telnet", true, TelnetMode::kPlain, ""},
      {"no telnet", false, TelnetMode::kNegotiating, ""},
  };
  for (const auto& row : rows) {
    LineProtocol line;
    line.telnet = row.telnet;
    line.mode = row.mode;
    lineTakes(100);
    EXPECT_TRUE(startLineProtocol(line, scriptedSend)) << row.sentence;
    EXPECT_EQ(sent, row.offers) << row.sentence;
    stopLineProtocol(line);
  }
}

TEST(LineProtocol, AnswersTheLineCannotTakeNowWaitForTheNextSend) {
  LineProtocol line;
  line.telnet = true;
  lineTakes(4);
  EXPECT_TRUE(startLineProtocol(line, scriptedSend));
  EXPECT_EQ(sent, kOffers.substr(0, 4)) << "a full line is no failure";
  std::string wire;
  encodeForLine(line, "a\xff", &wire);
  EXPECT_EQ(wire, kOffers.substr(4) + "a\xff\xff")
      << "what is left goes ahead of the door's bytes, which are escaped";
  gone = true;
  EXPECT_TRUE(flushTelnetNow(scriptedSend)) << "nothing left to send";
  char ask[] = "\xff\xfd\x18";  // DO TERMINAL-TYPE, refused
  takeReceived(line, ask, 3);
  EXPECT_FALSE(flushTelnetNow(scriptedSend)) << "a line found gone";
  stopLineProtocol(line);
}

TEST(LineProtocol, ReceivedBytesReachTheQueueDecodedAndAreWiped) {
  const struct {
    const char* sentence;
    bool telnet;
    std::string arrives;
    std::string queued;
  } rows[] = {
      {"a plain line keeps every byte", false, "pw\xff\xf1\r", "pw\xff\xf1\r"},
      {"a telnet line drops commands", true, "pw\xff\xf1\r", "pw\r"},
  };
  for (const auto& row : rows) {
    LineProtocol line;
    line.telnet = row.telnet;
    lineTakes(100);
    startLineProtocol(line, scriptedSend);
    std::string buffer = row.arrives;
    takeReceived(line, buffer.data(), buffer.size());
    EXPECT_EQ(buffer, std::string(row.arrives.size(), '\0')) << row.sentence;
    std::string queued;
    while (line.received.hasByte()) queued.push_back(static_cast<char>(line.received.takeByte()));
    EXPECT_EQ(queued, row.queued) << row.sentence;
    stopLineProtocol(line);
  }
}

TEST(LineProtocol, StoppingDropsWhatWasNotRead) {
  LineProtocol line;
  char typed[] = "secret";
  takeReceived(line, typed, 6);
  stopLineProtocol(line);
  EXPECT_FALSE(line.received.hasByte());
}

}  // namespace
