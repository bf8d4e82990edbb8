// The caller's line as every platform provides it (line/serial_device.h),
// held to one contract on each, against the real platform: every kind of
// line the door meets, driven from the caller's end (line_peer_posix.h,
// line_peer_win32.h in tests/support/), carries bytes as its protocol says,
// loses its carrier when the caller goes, hangs up for good at the first DTR
// drop, drops what was typed ahead, gives a stalled write up at its
// deadline, keeps a flood to its queue, and leaves a line the host passed
// open. The telnet protocol itself is the telnet table's and the libtelnet
// comparison's; here only its wiring into the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ticks.h"
#include "events/wait.h"
#include "line/line_choice.h"
#include "line/receive_queue.h"
#include "line/serial_device.h"
#include "platform/clock.h"
#ifdef _WIN32
#include "tests/support/line_peer_win32.h"
#else
#include "tests/support/line_peer_posix.h"
#endif

namespace {

// What the line makes of the bytes: nothing, telnet commands dropped (a
// host that speaks telnet itself relays them), or the door's own telnet.
enum class Protocol { kRaw, kPlainTelnet, kNegotiating };
// How the door is told its line.
enum class Naming { kNumber, kTelnetNumber, kName, kHandedSocket, kHandedSerial };

struct LineCase {
  const char* id;
  const char* sentence;
  PeerKind peer;
  Naming naming;
  Protocol protocol;
};

const LineCase kLines[] = {
    {"FdSocket", "a socket named fd:N", PeerKind::kSocket, Naming::kNumber, Protocol::kPlainTelnet},
    {"TelnetSocket", "a socket named telnet:N", PeerKind::kSocket, Naming::kTelnetNumber,
     Protocol::kNegotiating},
    {"HandedSocket", "a socket the door information file hands over", PeerKind::kSocket,
     Naming::kHandedSocket, Protocol::kPlainTelnet},
    {"Tcp", "a connection of the door's own to tcp:HOST:PORT", PeerKind::kListener, Naming::kName,
     Protocol::kPlainTelnet},
    {"Device", "a device the door opens by its name", PeerKind::kDevice, Naming::kName,
     Protocol::kRaw},
    {"HandedSerial", "a serial port the door information file hands over", PeerKind::kPassedDevice,
     Naming::kHandedSerial, Protocol::kRaw},
};

const int64_t kWaitTicks = secondsToTicks(10);
const std::string kOffers = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SGA

// Waits (bounded) until the line has given the door `count` bytes, or, for
// a `count` of 0, until it has gone; answers what was read.
std::string readFromLine(size_t count) {
  std::string got;
  const int64_t deadline = clockTick() + kWaitTicks;
  while (clockTick() < deadline) {
    while ((count == 0 || got.size() < count) && deviceInputWaiting()) {
      got += static_cast<char>(deviceReadByte());
    }
    if (count > 0 ? got.size() >= count : !deviceCarrier()) break;
    waitForEvent(deadline, kWakeOnLine);
  }
  return got;
}

// Bytes that are no telnet command, so that they travel unchanged on
// every line.
std::string screenOf(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i % 251));
  return bytes;
}

class LineContract : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override {
    const LineCase& c = GetParam();
    ASSERT_TRUE(peer.setUp(c.peer)) << "the caller's end cannot be set up";
    const std::string number = std::to_string(peer.doorHandle());
    switch (c.naming) {
      case Naming::kNumber:
        setCom1("fd:" + number);
        break;
      case Naming::kTelnetNumber:
        setCom1("telnet:" + number);
        break;
      case Naming::kName:
        setCom1(peer.doorName());
        break;
      case Naming::kHandedSocket:
        chooseLine({1, LineHandedOver::kSocket, peer.doorHandle()});
        break;
      case Naming::kHandedSerial:
        chooseLine({1, LineHandedOver::kSerialHandle, peer.doorHandle()});
        break;
    }
    std::string reason;
    ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
    ASSERT_TRUE(peer.connect()) << "the caller's end cannot reach the door's";
  }
  void TearDown() override {
    deviceClose();
    setCom1("");
    forgetLineChoice();
  }
  bool negotiating() const { return GetParam().protocol == Protocol::kNegotiating; }
  // What the caller receives first: the door's offers on a line it
  // negotiates, nothing on any other.
  std::string opening() const { return negotiating() ? kOffers : ""; }
  // The door's end is the host's, not the door's own.
  bool passed() const { return GetParam().naming != Naming::kName; }

  LinePeer peer;
};

TEST_P(LineContract, CarriesBytesAsItsProtocolSays) {
  const Protocol protocol = GetParam().protocol;
  EXPECT_EQ(deviceWrite("1", clockTick() + kWaitTicks), kWriteDone);
  EXPECT_EQ(peer.receives(opening().size() + 1), opening() + "1");
  // The door's bytes: 0xFF is doubled only where the door speaks telnet.
  const std::string wire = negotiating() ? "\xff\xff\xfb\x01" : "\xff\xfb\x01";
  EXPECT_EQ(deviceWrite("\xff\xfb\x01", clockTick() + kWaitTicks), kWriteDone);
  EXPECT_EQ(peer.receives(wire.size()), wire);
  // The caller's: a NOP, an escaped 0xFF, a request for the terminal type.
  const std::string typed =
      "a\xff\xf1"
      "b\xff\xff"
      "c\xff\xfd\x18"
      "d\r";
  const std::string keys = protocol == Protocol::kRaw ? typed
                                                      : "ab\xff"
                                                        "cd\r";
  ASSERT_TRUE(peer.sends(typed));
  EXPECT_EQ(readFromLine(keys.size()), keys);
  // Only the door's own telnet answers, and ahead of its next bytes.
  const std::string answer = negotiating() ? "\xff\xfc\x18" : "";  // WONT TERMINAL-TYPE
  EXPECT_EQ(deviceWrite("z", clockTick() + kWaitTicks), kWriteDone);
  EXPECT_EQ(peer.receives(answer.size() + 1), answer + "z");
}

TEST_P(LineContract, TheCallerGoingIsCarrierLoss) {
  ASSERT_TRUE(peer.sends("xy"));
  if (peer.deliversBeforeHangUp()) {
    peer.hangsUp();
    EXPECT_EQ(readFromLine(0), "xy") << "bytes before the hang-up are read first";
  } else {
    EXPECT_EQ(readFromLine(2), "xy");
    peer.hangsUp();
    EXPECT_EQ(readFromLine(0), "");
  }
  EXPECT_FALSE(deviceCarrier());
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(deviceWrite("late", clockTick() + kWaitTicks), kWriteCarrierLost);
}

TEST_P(LineContract, TheFirstDtrDropHangsUpForGood) {
  EXPECT_EQ(deviceWrite("bye", clockTick() + kWaitTicks), kWriteDone);
  deviceSetDtr(false);
  peer.doorClosedItsEnd();
  EXPECT_EQ(peer.receives(opening().size() + 3), opening() + "bye")
      << "what was sent is still delivered";
  EXPECT_TRUE(peer.seesEnd()) << "then the caller's end sees the line go";
  if (passed()) {
    EXPECT_FALSE(peer.doorEndOpen()) << "the host's handle is given up";
  }
  EXPECT_FALSE(deviceCarrier());
  EXPECT_FALSE(doorWatchesLine()) << "the door's wait no longer looks at the line";
  deviceSetDtr(true);
  EXPECT_FALSE(deviceCarrier()) << "raising DTR does not bring the line back";
  deviceSetDtr(false);
  EXPECT_EQ(deviceWrite("x", clockTick() + kWaitTicks), kWriteCarrierLost);
}

TEST_P(LineContract, DiscardDropsWhatTheCallerTypedAhead) {
  ASSERT_TRUE(peer.sends("junk"));
  EXPECT_EQ(readFromLine(1), "j");
  deviceDiscardInput();
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(deviceReadByte(), 0) << "nothing waits: 0";
  ASSERT_TRUE(peer.sends("k"));
  EXPECT_EQ(readFromLine(1), "k");
}

TEST_P(LineContract, AMegabyteScreenArrivesWhole) {
  const std::string screen = screenOf(1 << 20);
  peer.receiveInBackground(opening().size() + screen.size());
  EXPECT_EQ(deviceWrite(screen, clockTick() + kWaitTicks), kWriteDone);
  EXPECT_TRUE(peer.finishBackground());
  EXPECT_TRUE(peer.backgroundReceived() == opening() + screen);
}

TEST_P(LineContract, ACallerWhoReadsNothingStallsTheWriteAtItsDeadline) {
  // More than any line's buffers hold; half a second of real time.
  const std::string screen(16 << 20, 'x');
  EXPECT_EQ(deviceWrite(screen, clockTick() + 9), kWriteStalled);
  EXPECT_TRUE(deviceCarrier()) << "a stall is no carrier loss";
  EXPECT_EQ(deviceWrite(screen, clockTick() - 1), kWriteStalled)
      << "past the deadline a blocked line gives up at once";
}

TEST_P(LineContract, ACallerWhoFloodsTheLineFillsTheDoorsQueueAndTheLineGoesOn) {
  // The door takes the flood in as it comes, as it does while it waits out
  // a pause and reads no key.
  const std::string flood = screenOf(size_t{4} << 20);
  peer.sendInBackground(flood);
  const int64_t deadline = clockTick() + kWaitTicks;
  bool carrier = true;
  while (carrier && !peer.backgroundDone() && clockTick() < deadline) carrier = deviceCarrier();
  ASSERT_TRUE(peer.finishBackground()) << "the door took the flood in too slowly";
  ASSERT_TRUE(carrier) << "a flood is no carrier loss";
  std::string queued;
  while (queued.size() < kReceiveQueueBytes && deviceInputWaiting()) {
    queued.push_back(static_cast<char>(deviceReadByte()));
  }
  EXPECT_TRUE(queued == flood.substr(0, kReceiveQueueBytes)) << "the first bytes are kept";
  // What is still on its way overruns the queue too; the caller's keys
  // arrive once it has been taken in (each look makes room for them).
  std::string after;
  const int64_t again = clockTick() + kWaitTicks;
  while (after.find("after") == std::string::npos && clockTick() < again) {
    waitForEvent(clockTick() + 2, kWakeOnLine);
    while (deviceInputWaiting()) after.push_back(static_cast<char>(deviceReadByte()));
    ASSERT_TRUE(peer.sends("after"));
  }
  EXPECT_NE(after.find("after"), std::string::npos);
}

TEST_P(LineContract, ALineTheHostPassedStaysOpenAfterTheDoorAndItsOwnIsClosed) {
  deviceClose();
  if (passed()) {
    EXPECT_TRUE(peer.doorEndOpen());
  } else {
    EXPECT_TRUE(peer.seesEnd());
  }
}

std::string idOf(const ::testing::TestParamInfo<LineCase>& row) { return row.param.id; }

INSTANTIATE_TEST_SUITE_P(Lines, LineContract, ::testing::ValuesIn(kLines), idOf);

// A socket has a half the caller can close alone.
class SocketContract : public LineContract {};

std::vector<LineCase> socketLines() {
  std::vector<LineCase> sockets;
  for (const LineCase& c : kLines) {
    if (c.peer == PeerKind::kSocket || c.peer == PeerKind::kListener) sockets.push_back(c);
  }
  return sockets;
}

TEST_P(SocketContract, TheCallerStoppingSendingIsCarrierLoss) {
  ASSERT_TRUE(peer.stopsSending());
  EXPECT_EQ(readFromLine(0), "");
  EXPECT_FALSE(deviceCarrier());
}

INSTANTIATE_TEST_SUITE_P(Sockets, SocketContract, ::testing::ValuesIn(socketLines()), idOf);

// The door's own telnet: answers it owes the caller go out as soon as the
// line takes them, ahead of what the door sends next, and a discard that
// drops the caller's keys still answers what came with them.
class TelnetLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.setUp(PeerKind::kSocket));
    setCom1("telnet:" + std::to_string(peer.doorHandle()));
    std::string reason;
    ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
    ASSERT_EQ(peer.receives(kOffers.size()), kOffers);
  }
  void TearDown() override {
    deviceClose();
    setCom1("");
  }
  LinePeer peer;
};

TEST_F(TelnetLine, AnswersGoOutAheadOfTheNextScreenBytes) {
  ASSERT_TRUE(peer.sends("\xff\xfd\x18k"));  // DO TERMINAL-TYPE, then a key
  EXPECT_EQ(readFromLine(1), "k");
  EXPECT_EQ(deviceWrite("screen", clockTick() + kWaitTicks), kWriteDone);
  EXPECT_EQ(peer.receives(9), "\xff\xfc\x18screen");  // WONT TERMINAL-TYPE
}

TEST_F(TelnetLine, ADiscardStillAnswersNegotiations) {
  ASSERT_TRUE(peer.sends("abc\xff\xfd\x18"));
  // The door's wait wakes once the bytes are there; the discard takes them.
  waitForEvent(clockTick() + kWaitTicks, kWakeOnLine);
  deviceDiscardInput();
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(peer.receives(3), "\xff\xfc\x18");
}

// Refusals name the port, what it names and why, in the same words on
// every platform (the system's own reason where it gives one).
TEST(LineOpen, RefusalsSayWhichPortAndWhy) {
  LinePeer peer;
  const std::string notSocket = std::to_string(peer.notSocketHandle());
  const std::string unused = std::to_string(kUnusedHandle);
  const struct {
    const char* sentence;
    int port;
    std::string com1;
    LineChoice chosen;
    std::string reason;
    bool exact;  // or a system's reason follows
  } rows[] = {
      {"port 0 is no port", 0, "", {}, "COM0: no such port", true},
      {"a number must be a number",
       1,
       "fd:abc",
       {},
       std::string("COM1 (fd:abc): not a ") + kPeerNumberKind + " number",
       true},
      {"a number the door was not given",
       1,
       "fd:" + unused,
       {},
       "COM1 (fd:" + unused + "): ",
       false},
      {"a device that is not there",
       1,
       kMissingDevice,
       {},
       std::string("COM1 (") + kMissingDevice + "): ",
       false},
      {"a socket handed over that is none",
       1,
       "",
       {1, LineHandedOver::kSocket, std::stoll(notSocket)},
       "COM1 (fd:" + notSocket + "): not a socket",
       true},
  };
  for (const auto& row : rows) {
    setCom1(row.com1);
    chooseLine(row.chosen);
    std::string reason;
    EXPECT_FALSE(deviceOpen(row.port, &reason)) << row.sentence;
    if (row.exact) {
      EXPECT_EQ(reason, row.reason) << row.sentence;
    } else {
      EXPECT_EQ(reason.rfind(row.reason, 0), 0u) << row.sentence << ": " << reason;
      EXPECT_GT(reason.size(), row.reason.size()) << row.sentence << ": the system's reason";
    }
    EXPECT_FALSE(deviceCarrier()) << row.sentence;
  }
  setCom1("");
  forgetLineChoice();
}

}  // namespace
