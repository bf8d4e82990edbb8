// The POSIX line layer against real lines: a pty pair (the door opens the
// slave by its path, the test plays the caller on the master) and socket
// pairs handed over as fd:N and telnet:N.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/serial_device.h"

namespace {

const int64_t kFarDeadline = INT64_MAX / 2;

void setCom(int port, const std::string& value) {
  setenv(("TOLVANE_COM" + std::to_string(port)).c_str(), value.c_str(), 1);
}

void clearComs() {
  for (int port = 1; port <= 9; ++port) unsetenv(("TOLVANE_COM" + std::to_string(port)).c_str());
}

// Everything the peer can read within `ms` of quiet.
std::string readFor(int fd, int ms = 200) {
  std::string got;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

std::string takeAll() {
  std::string got;
  while (deviceInputWaiting()) got.push_back(static_cast<char>(deviceReadByte()));
  return got;
}

// Waits (bounded) until the door's side sees what the peer sent.
std::string takeWithin(size_t want) {
  std::string got;
  for (int i = 0; i < 200 && got.size() < want; ++i) {
    got += takeAll();
    if (got.size() < want) poll(nullptr, 0, 5);
  }
  return got;
}

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override { clearComs(); }
  void TearDown() override {
    deviceClose();
    clearComs();
    for (int fd : fds) close(fd);
  }
  int keep(int fd) {
    fds.push_back(fd);
    return fd;
  }
  // A pty whose slave the door opens by path; the test holds the master
  // and, until `releaseSlave`, a slave descriptor of its own.
  void openPty() {
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    slavePath = name;
    keep(master);
  }
  void releaseSlave() {
    close(slave);
    slave = -1;
  }
  // A socket pair: the door gets `doorEnd` through `mapping` ("fd:" or
  // "telnet:"), the test is the caller on `peer`.
  void openSockets(const std::string& mapping) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    doorEnd = ends[0];
    peer = keep(ends[1]);
    setCom(1, mapping + std::to_string(doorEnd));
    std::string reason;
    ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  }
  std::vector<int> fds;
  int master = -1;
  int slave = -1;
  std::string slavePath;
  int doorEnd = -1;
  int peer = -1;
};

// --- Which ports open and what a refusal says -------------------------------

struct RefusalCase {
  const char* says;
  int port;
  const char* value;  // TOLVANE_COMn for that port, nullptr for none
  const char* reason;
};

const RefusalCase kRefusals[] = {
    {"a port above 4 without a variable has no device", 5, nullptr,
     "COM5: no device for this port (set TOLVANE_COM5)"},
    {"port 0 is no port", 0, nullptr, "COM0: no such port"},
    {"a missing device is named with the system's reason", 1, "/nonexistent/ttyQ9",
     "COM1 (/nonexistent/ttyQ9): No such file or directory"},
    {"fd: needs a number", 2, "fd:three", "COM2 (fd:three): not a descriptor number"},
    {"telnet: needs a number", 3, "telnet:", "COM3 (telnet:): not a descriptor number"},
    {"a descriptor the door did not inherit is refused", 4, "fd:987",
     "COM4 (fd:987): Bad file descriptor"},
};

TEST_F(LineTest, RefusedPortsSayWhichPortDeviceAndWhy) {
  for (const RefusalCase& c : kRefusals) {
    clearComs();
    if (c.value != nullptr) setCom(c.port, c.value);
    std::string reason;
    EXPECT_FALSE(deviceOpen(c.port, &reason)) << c.says;
    EXPECT_EQ(reason, c.reason) << c.says;
    EXPECT_EQ(lineInputFd(), -1) << c.says;
  }
}

TEST_F(LineTest, APortAbove4OpensWhenItsVariableNamesALine) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  keep(ends[1]);
  setCom(7, "fd:" + std::to_string(ends[0]));
  std::string reason;
  EXPECT_TRUE(deviceOpen(7, &reason)) << reason;
  EXPECT_TRUE(deviceCarrier());
}

TEST_F(LineTest, AReadOnlyDescriptorIsRefused) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  keep(ends[0]);
  keep(ends[1]);
  setCom(1, "fd:" + std::to_string(ends[0]));
  std::string reason;
  EXPECT_FALSE(deviceOpen(1, &reason));
  EXPECT_EQ(reason, "COM1 (fd:" + std::to_string(ends[0]) + "): not open for writing");
}

struct StdioCase {
  const char* says;
  int port;
  const char* value;
  bool takes;
};

const StdioCase kStdioCases[] = {
    {"stdio takes standard input and output", 1, "stdio", true},
    {"fd:0 takes standard input", 2, "fd:0", true},
    {"fd:1 takes standard output", 3, "fd:1", true},
    {"telnet:0 takes standard input", 4, "telnet:0", true},
    {"telnet:1 takes standard output", 1, "telnet:1", true},
    {"fd:2 leaves both alone", 1, "fd:2", false},
    {"telnet:5 leaves both alone", 2, "telnet:5", false},
    {"a device path leaves both alone", 1, "/dev/ttyS0", false},
    {"fd:10 is not fd:1", 1, "fd:10", false},
    {"a port beyond the first four counts too", 7, "stdio", true},
};

TEST_F(LineTest, LineTakesStdioWhenAnyPortNamesDescriptor0Or1) {
  EXPECT_FALSE(lineTakesStdio()) << "no variable set";
  for (const StdioCase& c : kStdioCases) {
    clearComs();
    setCom(c.port, c.value);
    EXPECT_EQ(lineTakesStdio(), c.takes) << c.says;
  }
}

// --- A pty line ---------------------------------------------------------------

TEST_F(LineTest, PtyLineCarriesBytesBothWaysUnchanged) {
  openPty();
  setCom(1, slavePath);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  EXPECT_TRUE(deviceCarrier());
  EXPECT_FALSE(lineNeedsCarrierPolling()) << "a pty has no modem lines";
  std::string screen = "\x1b[2J\r\nline\n\x11\x13\xff\x03";
  EXPECT_EQ(deviceWrite(screen, kFarDeadline), kWriteDone);
  EXPECT_EQ(readFor(master), screen) << "raw mode: no CR added, XON/XOFF and ^C pass";
  std::string typed = "pw\r\x7f\x03\x1a\x11";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(takeWithin(typed.size()), typed) << "no echo, no signals, CR stays CR";
  EXPECT_EQ(readFor(master, 50), "") << "nothing echoed back to the caller";
}

TEST_F(LineTest, PtyLineLosesCarrierWhenTheCallerSideHangsUp) {
  openPty();
  setCom(1, slavePath);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  releaseSlave();
  ASSERT_TRUE(deviceCarrier());
  close(master);
  fds.clear();
  EXPECT_FALSE(deviceCarrier());
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(deviceWrite("after", kFarDeadline), kWriteCarrierLost);
}

TEST_F(LineTest, DroppingDtrOnAPtyClosesItSoTheCallerSeesTheLineGo) {
  openPty();
  setCom(1, slavePath);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  releaseSlave();
  ASSERT_EQ(deviceWrite("bye", kFarDeadline), kWriteDone);
  deviceSetDtr(false);
  char buffer[16];
  EXPECT_EQ(read(master, buffer, sizeof buffer), 3) << "what was sent is still delivered";
  EXPECT_EQ(read(master, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO) << "the slave is closed: the caller's line is down";
  deviceSetDtr(true);
  EXPECT_FALSE(deviceCarrier()) << "raising DTR does not bring the line back";
  EXPECT_EQ(lineInputFd(), -1);
}

TEST_F(LineTest, PtyModesComeBackExactlyAsFoundAfterClose) {
  openPty();
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  // What a BBS may have set: 2400 bps, seven bits, even parity, two stop
  // bits (a pty keeps only some of them: eight bits and no parity are forced).
  before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
  cfsetispeed(&before, B2400);
  cfsetospeed(&before, B2400);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  setCom(1, slavePath);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;

  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
  const tcflag_t framing = CSIZE | PARENB | PARODD | CSTOPB;
  EXPECT_EQ(during.c_cflag & framing, before.c_cflag & framing) << "framing kept as found";
  EXPECT_NE(during.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B2400)) << "speed kept as found";

  deviceClose();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
}

TEST_F(LineTest, InheritedTtyModesAndFlagsComeBackAfterClose) {
  openPty();
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int flagsBefore = fcntl(slave, F_GETFL);
  setCom(1, "fd:" + std::to_string(slave));
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  ASSERT_EQ(write(master, "k", 1), 1);
  EXPECT_EQ(takeWithin(1), "k");
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore) << "non-blocking only inside each call";
  deviceClose();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);
  EXPECT_EQ(write(slave, "", 0), 0) << "an inherited descriptor stays open";
}

TEST_F(LineTest, RestoreLinePutsModesBackWhileTheLineStaysOpen) {
  openPty();
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  setCom(1, slavePath);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  restoreLine();
  restoreLine();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(sameTermios(before, after));
}

TEST_F(LineTest, DiscardDropsBothTheKernelQueueAndTheDoorsOwnBuffer) {
  openPty();
  setCom(1, slavePath);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  ASSERT_EQ(write(master, "ab", 2), 2);
  ASSERT_EQ(takeWithin(1).substr(0, 1), "a");
  ASSERT_EQ(write(master, "cd", 2), 2);
  poll(nullptr, 0, 50);
  deviceDiscardInput();
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(deviceReadByte(), 0) << "nothing waits: 0";
  ASSERT_EQ(write(master, "e", 1), 1);
  EXPECT_EQ(takeWithin(1), "e");
}

TEST_F(LineTest, AStalledPtyGivesUpAtTheDeadline) {
  openPty();
  setCom(1, slavePath);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  std::string screen(1 << 20, 'x');
  EXPECT_EQ(deviceWrite(screen, clockTick() + 2), kWriteStalled);
  EXPECT_TRUE(deviceCarrier()) << "a stall is not a carrier loss";
}

// --- Sockets: fd:N ------------------------------------------------------------

TEST_F(LineTest, SocketLineLosesCarrierWhenThePeerGoesAndNeverRaisesSigpipe) {
  openSockets("fd:");
  auto previous = signal(SIGPIPE, SIG_DFL);
  ASSERT_TRUE(deviceCarrier());
  ASSERT_EQ(write(peer, "last", 4), 4);
  close(peer);
  fds.clear();
  EXPECT_FALSE(deviceCarrier());
  EXPECT_EQ(deviceWrite("to nobody", kFarDeadline), kWriteCarrierLost);
  signal(SIGPIPE, previous);
}

TEST_F(LineTest, SocketLineLosesCarrierWhenThePeerStopsSending) {
  openSockets("fd:");
  shutdown(peer, SHUT_WR);
  EXPECT_FALSE(deviceCarrier());
}

TEST_F(LineTest, DroppingDtrShutsASocketLineDownForGood) {
  openSockets("fd:");
  deviceSetDtr(false);
  char byte;
  EXPECT_EQ(read(peer, &byte, 1), 0) << "the caller reads end of file";
  EXPECT_EQ(fcntl(doorEnd, F_GETFD), -1) << "the door's descriptor is closed";
  deviceSetDtr(true);
  deviceSetDtr(false);
  EXPECT_FALSE(deviceCarrier());
  EXPECT_EQ(deviceWrite("x", kFarDeadline), kWriteCarrierLost);
  EXPECT_EQ(lineInputFd(), -1);
}

TEST_F(LineTest, AMegabyteScreenArrivesWholeThroughPartialWrites) {
  openSockets("fd:");
  std::string screen;
  for (int i = 0; i < (1 << 20); ++i) screen.push_back(static_cast<char>(i * 7));
  std::string got;
  std::thread reader([&] {
    char buffer[65536];
    while (got.size() < screen.size()) {
      ssize_t n = read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(deviceWrite(screen, kFarDeadline), kWriteDone);
  reader.join();
  EXPECT_TRUE(got == screen);
}

TEST_F(LineTest, ASocketPeerThatStopsReadingCannotHoldTheDoorPastTheDeadline) {
  openSockets("fd:");
  std::string screen(8 << 20, 'x');
  EXPECT_EQ(deviceWrite(screen, clockTick() + 2), kWriteStalled);
  EXPECT_EQ(deviceWrite(screen, clockTick() - 1), kWriteStalled)
      << "past the deadline a blocked line gives up at once";
}

// --- Sockets: telnet:N ----------------------------------------------------------

const std::string kIac = "\xff";
const std::string kWill = "\xfb", kWont = "\xfc", kDo = "\xfd", kDont = "\xfe";
const std::string kSb = "\xfa", kSe = "\xf0";
const std::string kEcho = "\x01", kSga = "\x03", kTtype = "\x18", kNaws = "\x1f";

TEST_F(LineTest, TelnetLineOffersEchoAndSuppressGoAheadOnOpen) {
  openSockets("telnet:");
  EXPECT_EQ(readFor(peer), kIac + kWill + kEcho + kIac + kWill + kSga);
}

struct TelnetInputCase {
  const char* says;
  std::string sent;
  std::string read;
};

const TelnetInputCase kTelnetInput[] = {
    {"plain bytes pass", "abc", "abc"},
    {"CR NUL reads as CR", std::string("ab\r\0c", 5), "ab\rc"},
    {"CR LF reads as CR", "ab\r\nc", "ab\rc"},
    {"a lone LF stays", "a\nb", "a\nb"},
    {"a doubled 0xFF is one data byte",
     "a\xff\xff"
     "b",
     "a\xff"
     "b"},
    {"negotiations vanish", kIac + kDo + kEcho + "p" + kIac + kWill + kNaws + "w", "pw"},
    {"a subnegotiation vanishes",
     "s" + kIac + kSb + kNaws + std::string("\0\x50\0\x18", 4) + kIac + kSe + "t", "st"},
    {"commands such as interrupt vanish", "x" + kIac + "\xf4" + kIac + "\xf1" + "y", "xy"},
};

TEST_F(LineTest, TelnetInputLosesProtocolAndLineEndPadding) {
  for (const TelnetInputCase& c : kTelnetInput) {
    openSockets("telnet:");
    readFor(peer, 20);
    ASSERT_EQ(write(peer, c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    poll(nullptr, 0, 20);
    EXPECT_EQ(takeWithin(c.read.size()), c.read) << c.says;
    deviceClose();
  }
}

TEST_F(LineTest, TelnetCrAndItsNulMayArriveInSeparateReads) {
  openSockets("telnet:");
  ASSERT_EQ(write(peer, "pw\r", 3), 3);
  EXPECT_EQ(takeWithin(3), "pw\r");
  ASSERT_EQ(write(peer, "\0x", 2), 2);
  EXPECT_EQ(takeWithin(1), "x");
}

TEST_F(LineTest, TelnetRefusesOptionsTheDoorDoesNotKeep) {
  openSockets("telnet:");
  readFor(peer, 20);
  std::string asks = kIac + kWill + kNaws + kIac + kDo + kTtype + kIac + kWill + kEcho;
  ASSERT_EQ(write(peer, asks.data(), asks.size()), static_cast<ssize_t>(asks.size()));
  poll(nullptr, 0, 20);
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(readFor(peer), kIac + kDont + kNaws + kIac + kWont + kTtype + kIac + kDont + kEcho)
      << "the client must not echo, and the door has no window size or terminal type to use";
}

TEST_F(LineTest, TelnetOutputDoublesEvery0xFf) {
  openSockets("telnet:");
  readFor(peer, 20);
  EXPECT_EQ(deviceWrite("a\xff"
                        "b\xff\xff",
                        kFarDeadline),
            kWriteDone);
  EXPECT_EQ(readFor(peer),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
}

TEST_F(LineTest, TelnetAnswersGoOutAheadOfTheNextScreenBytes) {
  openSockets("telnet:");
  readFor(peer, 20);
  std::string ask = kIac + kDo + kTtype;
  ASSERT_EQ(write(peer, ask.data(), ask.size()), 3);
  poll(nullptr, 0, 20);
  deviceInputWaiting();
  EXPECT_EQ(deviceWrite("screen", kFarDeadline), kWriteDone);
  EXPECT_EQ(readFor(peer), kIac + kWont + kTtype + "screen");
}

TEST_F(LineTest, DiscardOnATelnetLineStillAnswersNegotiations) {
  openSockets("telnet:");
  readFor(peer, 20);
  std::string typeAhead = "abc" + kIac + kDo + kTtype;
  ASSERT_EQ(write(peer, typeAhead.data(), typeAhead.size()),
            static_cast<ssize_t>(typeAhead.size()));
  poll(nullptr, 0, 20);
  deviceDiscardInput();
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(readFor(peer), kIac + kWont + kTtype);
}

}  // namespace
