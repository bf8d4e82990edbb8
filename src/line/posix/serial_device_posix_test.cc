// What the POSIX line does beyond the contract every platform's line keeps
// (src/line/serial_device_contract_test.cc): its names and refusals in
// POSIX's words, which descriptors are standard input and output, a
// terminal's raw modes and their return as found, the kernel's input queue
// dropped with the door's, and no SIGPIPE from a caller who has gone. The
// test plays the caller on a pty's master and on socket pairs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "line/line_choice.h"
#include "line/posix/line_posix.h"
#include "line/serial_device.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"

namespace {

const int64_t kFarDeadline = INT64_MAX / 2;

void setCom(int port, const std::string& value) {
  setenv(("TOLVANE_COM" + std::to_string(port)).c_str(), value.c_str(), 1);
}

void clearComs() {
  for (int port = 1; port <= 9; ++port) unsetenv(("TOLVANE_COM" + std::to_string(port)).c_str());
}

// Far more than a loaded machine needs to pass bytes through a pty.
constexpr int kWaitMs = 10000;

// Looks every 5 ms until `done`, for up to kWaitMs; answers `done()`.
template <typename Done>
bool eventually(Done done) {
  for (int waited = 0; waited < kWaitMs && !done(); waited += 5) poll(nullptr, 0, 5);
  return done();
}

// What the peer reads until it has `count` bytes (or kWaitMs pass).
std::string readBytes(int fd, size_t count) {
  std::string got;
  char buffer[65536];
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) break;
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
  eventually([&] {
    got += takeAll();
    return got.size() >= want;
  });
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
    {"a missing device is named with the system's reason", 1, "/nonexistent/ttyQ9",
     "COM1 (/nonexistent/ttyQ9): No such file or directory"},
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

TEST_F(LineTest, OnceChosenOnlyTheRunsLineCountsAndAHandedOverOneByItsDescriptor) {
  const struct {
    const char* says;
    LineChoice chosen;
    bool takes;
  } rows[] = {
      {"standard input and output handed over", {1, LineHandedOver::kStdio, 0}, true},
      {"a socket on descriptor 1", {1, LineHandedOver::kSocket, 1}, true},
      {"a serial port on descriptor 0", {1, LineHandedOver::kSerialHandle, 0}, true},
      {"a socket on descriptor 5", {1, LineHandedOver::kSocket, 5}, false},
      {"COM1's device", {1, LineHandedOver::kComPort, 0}, false},
      {"a local run", {}, false},
  };
  setCom(2, "stdio");
  for (const auto& row : rows) {
    chooseLine(row.chosen);
    EXPECT_EQ(lineTakesStdio(), row.takes) << row.says;
  }
  forgetLineChoice();
  EXPECT_TRUE(lineTakesStdio()) << "before the choice, any port the environment names";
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
  EXPECT_EQ(readBytes(master, screen.size()), screen)
      << "raw mode: no CR added, XON/XOFF and ^C pass";
  std::string typed = "pw\r\x7f\x03\x1a\x11";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(takeWithin(typed.size()), typed) << "no echo, no signals, CR stays CR";
  // An echo of the keys would be on its way back before anything the door
  // sends after taking them.
  EXPECT_EQ(deviceWrite("!", kFarDeadline), kWriteDone);
  EXPECT_EQ(readBytes(master, 1), "!") << "nothing echoed back to the caller";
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
  ASSERT_EQ(takeWithin(2), "ab");
  ASSERT_EQ(write(master, "cd", 2), 2);
  ASSERT_TRUE(eventually([&] {
    int queued = 0;
    return ioctl(slave, FIONREAD, &queued) == 0 && queued == 2;
  })) << "the kernel's queue holds the two keys";
  deviceDiscardInput();
  EXPECT_FALSE(deviceInputWaiting());
  EXPECT_EQ(deviceReadByte(), 0) << "nothing waits: 0";
  ASSERT_EQ(write(master, "e", 1), 1);
  EXPECT_EQ(takeWithin(1), "e");
}

// --- A socket -----------------------------------------------------------------

// Writes to a caller who has gone fail; they never kill the door before it
// can put the terminals back.
TEST_F(LineTest, AWriteToACallerWhoHasGoneNeverRaisesSigpipe) {
  openSockets("fd:");
  auto previous = signal(SIGPIPE, SIG_DFL);
  close(peer);
  fds.clear();
  EXPECT_EQ(deviceWrite("to nobody", kFarDeadline), kWriteCarrierLost);
  signal(SIGPIPE, previous);
}

}  // namespace
