// Sockets that carry plain bytes on POSIX, the one a host hands over
// (fd:N) and the one the door connects itself (tcp:HOST:PORT): what the door
// sends goes unchanged, telnet commands that arrive are dropped, the first
// DTR drop hangs up, and an address nobody answers at cannot be opened.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "platform/serial_device.h"
#include "tests/support/loopback_posix.h"

namespace {

const int64_t kFarDeadline = INT64_MAX / 2;

// What the door's side takes in of `count` bytes the peer sends.
std::string takeWithin(size_t count) {
  std::string got;
  for (int i = 0; i < 100 && got.size() < count; ++i) {
    while (deviceInputWaiting()) got.push_back(static_cast<char>(deviceReadByte()));
    if (got.size() < count) poll(nullptr, 0, 5);
  }
  return got;
}

std::string readFor(int fd, int ms = 300) {
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(TcpLine, CarriesPlainBytesBothWaysAndHangsUpOnTheFirstDtrDrop) {
  int port = 0;
  const int listener = listenOnLoopback(&port);
  ASSERT_GE(listener, 0);
  setenv("TOLVANE_COM1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // 0xFF goes out as one byte: nothing on this line speaks telnet.
  EXPECT_EQ(deviceWrite("prompt\xff", kFarDeadline), kWriteDone);
  EXPECT_EQ(readFor(peer), "prompt\xff");
  ASSERT_EQ(write(peer, "SECRET\r", 7), 7);
  EXPECT_EQ(takeWithin(7), "SECRET\r");
  EXPECT_TRUE(deviceCarrier());
  deviceSetDtr(false);
  char byte = 0;
  EXPECT_EQ(read(peer, &byte, 1), 0) << "the host sees the connection shut down";
  deviceClose();
  close(peer);
  close(listener);
  unsetenv("TOLVANE_COM1");
}

TEST(PlainSocket, AHandedOverSocketDropsTelnetCommandsAndSendsBytesUnchanged) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  setenv("TOLVANE_COM1", ("fd:" + std::to_string(ends[0])).c_str(), 1);
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  EXPECT_EQ(readFor(ends[1], 100), "") << "no offers: the host has negotiated already";
  const std::string typed =
      "a\xff\xf1"
      "b\xff\xfd\x01"
      "c\xff\xff"
      "d\r";
  ASSERT_EQ(write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(takeWithin(6),
            "abc\xff"
            "d\r");
  EXPECT_EQ(readFor(ends[1], 100), "") << "nothing answered";
  EXPECT_EQ(deviceWrite("\xff\xfb\x01", kFarDeadline), kWriteDone);
  EXPECT_EQ(readFor(ends[1]), "\xff\xfb\x01");
  deviceClose();
  close(ends[0]);
  close(ends[1]);
  unsetenv("TOLVANE_COM1");
}

TEST(TcpLine, AnAddressNobodyAnswersAtCannotBeOpened) {
  int port = 0;
  const int listener = listenOnLoopback(&port);
  ASSERT_GE(listener, 0);
  close(listener);
  const std::string value = "tcp:127.0.0.1:" + std::to_string(port);
  setenv("TOLVANE_COM1", value.c_str(), 1);
  std::string reason;
  EXPECT_FALSE(deviceOpen(1, &reason));
  EXPECT_EQ(reason, "COM1 (" + value + "): Connection refused");
  setenv("TOLVANE_COM1", "tcp:no-such-host.invalid:23", 1);
  EXPECT_FALSE(deviceOpen(1, &reason));
  EXPECT_EQ(reason.rfind("COM1 (tcp:no-such-host.invalid:23): ", 0), 0u) << reason;
  unsetenv("TOLVANE_COM1");
}

}  // namespace
