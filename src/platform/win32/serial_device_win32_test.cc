// The caller's line on Windows, driven from the caller's end: a socket
// handle named by fd:N or telnet:N (over a loopback connection made here),
// and a device opened for overlapped I/O (a named pipe whose server end is
// the caller). Every wait on the caller's end is bounded, so a fault fails
// a test instead of hanging it.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/serial_device.h"
#include "platform/win32/win32_platform.h"
#include "terminal/receive_queue.h"
#include "terminal/ticks.h"

namespace {

constexpr DWORD kPeerWaitMs = 10000;
const int64_t kWaitTicks = secondsToTicks(10);

void setCom1(const std::string& value) { _putenv_s("TOLVANE_COM1", value.c_str()); }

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

class SocketLine : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    peer_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(peer_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    door_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
    ASSERT_NE(door_, INVALID_SOCKET);
    DWORD timeout = kPeerWaitMs;
    setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout), sizeof timeout);
  }
  void TearDown() override {
    deviceClose();
    setCom1("");
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    closesocket(door_);
  }
  std::string handleName() const { return std::to_string(static_cast<uintptr_t>(door_)); }
  // What the caller receives, until `count` bytes or the end.
  std::string peerReceives(size_t count) {
    std::string got;
    char buffer[256];
    while (got.size() < count) {
      const int n = recv(peer_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  void peerSends(const std::string& bytes) {
    ASSERT_EQ(send(peer_, bytes.data(), static_cast<int>(bytes.size()), 0),
              static_cast<int>(bytes.size()));
  }

  SOCKET peer_ = INVALID_SOCKET;
  SOCKET door_ = INVALID_SOCKET;
};

TEST_F(SocketLine, TelnetNegotiatesAndCarriesTheCallersKeys) {
  setCom1("telnet:" + handleName());
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  EXPECT_EQ(peerReceives(6), "\xff\xfb\x01\xff\xfb\x03") << "WILL ECHO, WILL SGA";
  peerSends(
      std::string("s\xff\xf1"
                  "ecret\r\0",
                  10));
  EXPECT_EQ(readFromLine(7), "secret\r");
  EXPECT_EQ(deviceWrite("A\xff"
                        "B",
                        clockTick() + kWaitTicks),
            kWriteDone);
  EXPECT_EQ(peerReceives(4),
            "A\xff\xff"
            "B");
  EXPECT_TRUE(deviceCarrier());
}

TEST_F(SocketLine, AHandedOverSocketIsPlainBytesWithTelnetCommandsDropped) {
  setCom1("fd:" + handleName());
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  peerSends(
      std::string("a\xff\xf1"
                  "b\xff\xff"
                  "c\r"));
  EXPECT_EQ(readFromLine(5),
            "ab\xff"
            "c\r");
  EXPECT_EQ(deviceWrite("\xff\xfb\x01", clockTick() + kWaitTicks), kWriteDone);
  EXPECT_EQ(peerReceives(3), "\xff\xfb\x01") << "nothing offered, nothing doubled";
}

// The door connects to a port the host listens on, and hangs up by
// shutting its connection down.
TEST_F(SocketLine, ATcpLineIsAConnectionOfTheDoorsOwn) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  setCom1("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  SOCKET host = accept(listener, nullptr, nullptr);
  closesocket(listener);
  ASSERT_NE(host, INVALID_SOCKET);
  DWORD timeout = kPeerWaitMs;
  setsockopt(host, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout), sizeof timeout);
  EXPECT_EQ(deviceWrite("prompt", clockTick() + kWaitTicks), kWriteDone);
  char buffer[16];
  EXPECT_EQ(recv(host, buffer, sizeof buffer, 0), 6);
  deviceSetDtr(false);
  EXPECT_EQ(recv(host, buffer, sizeof buffer, 0), 0) << "the connection is shut down";
  closesocket(host);
}

TEST_F(SocketLine, TheCallerClosingIsCarrierLoss) {
  setCom1("fd:" + handleName());
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  peerSends("xy");
  closesocket(peer_);
  peer_ = INVALID_SOCKET;
  EXPECT_EQ(readFromLine(0), "xy") << "bytes before the hang-up are read first";
  EXPECT_FALSE(deviceCarrier());
  EXPECT_EQ(deviceWrite("late", clockTick() + kWaitTicks), kWriteCarrierLost);
}

TEST_F(SocketLine, TheFirstDtrDropShutsTheLineDown) {
  setCom1("fd:" + handleName());
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  EXPECT_EQ(deviceWrite("bye", clockTick() + kWaitTicks), kWriteDone);
  deviceSetDtr(false);
  EXPECT_EQ(peerReceives(100), "bye") << "then the end of the stream";
  EXPECT_FALSE(deviceCarrier());
  deviceSetDtr(true);
  deviceSetDtr(false);
  EXPECT_FALSE(deviceCarrier());
}

// The caller's flood, sent from a thread of its own so that the door's side
// can go on looking at its line meanwhile.
struct Flood {
  SOCKET peer;
  std::string bytes;
  bool sent = false;
};

DWORD WINAPI sendFlood(void* argument) {
  Flood& flood = *static_cast<Flood*>(argument);
  size_t done = 0;
  while (done < flood.bytes.size()) {
    const int n = send(flood.peer, flood.bytes.data() + done,
                       static_cast<int>(std::min<size_t>(flood.bytes.size() - done, 65536)), 0);
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  flood.sent = true;
  return 0;
}

TEST_F(SocketLine, ACallerWhoFloodsTheLineFillsTheDoorsQueueAndNoMore) {
  setCom1("fd:" + handleName());
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  // More than any socket buffer holds, so the door must take it in as it
  // comes, as it does while it waits out a pause and reads no key.
  Flood flood{peer_, std::string()};
  for (size_t i = 0; i < (size_t{4} << 20); ++i) flood.bytes.push_back(static_cast<char>(i % 251));
  HANDLE thread = CreateThread(nullptr, 0, sendFlood, &flood, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const int64_t deadline = clockTick() + kWaitTicks;
  bool carrier = true;
  while (carrier && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT && clockTick() < deadline) {
    carrier = deviceCarrier();
  }
  WaitForSingleObject(thread, kPeerWaitMs);
  CloseHandle(thread);
  ASSERT_TRUE(carrier) << "a flood is no carrier loss";
  ASSERT_TRUE(flood.sent) << "the door took the flood in too slowly";
  // What is still on its way is taken in too (each look takes in 64 KiB).
  for (int look = 0; look < 200; ++look) {
    deviceCarrier();
    Sleep(1);
  }
  std::string queued;
  while (deviceInputWaiting()) queued.push_back(static_cast<char>(deviceReadByte()));
  EXPECT_EQ(queued.size(), kReceiveQueueBytes);
  EXPECT_EQ(queued, flood.bytes.substr(0, kReceiveQueueBytes)) << "the first bytes are kept";
  peerSends("after");
  EXPECT_EQ(readFromLine(5), "after") << "the line goes on once the queue has room";
}

// A named pipe stands in for a port without modem lines: the door opens it
// by name for overlapped I/O, as it opens \\.\COMn.
class DeviceLine : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "\\\\.\\pipe\\tolvane-line-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount());
    server_ = CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                               nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    setCom1(name_);
    std::string reason;
    ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
    if (!ConnectNamedPipe(server_, &overlapped_)) {
      const DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        ASSERT_TRUE(complete(nullptr));
      } else {
        ASSERT_EQ(error, static_cast<DWORD>(ERROR_PIPE_CONNECTED));
      }
    }
  }
  void TearDown() override {
    deviceClose();
    setCom1("");
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    CloseHandle(overlapped_.hEvent);
  }
  // Waits (bounded) for the caller's operation in flight.
  bool complete(DWORD* count) {
    DWORD done = 0;
    if (GetOverlappedResult(server_, &overlapped_, &done, FALSE)) {
      if (count != nullptr) *count = done;
      return true;
    }
    if (GetLastError() != ERROR_IO_INCOMPLETE && GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(overlapped_.hEvent, kPeerWaitMs) != WAIT_OBJECT_0) {
      CancelIoEx(server_, &overlapped_);
      GetOverlappedResult(server_, &overlapped_, &done, TRUE);
      return false;
    }
    const BOOL ok = GetOverlappedResult(server_, &overlapped_, &done, FALSE);
    if (count != nullptr) *count = done;
    return ok != 0;
  }
  void callerSends(const std::string& bytes) {
    WriteFile(server_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped_);
    DWORD count = 0;
    ASSERT_TRUE(complete(&count));
    ASSERT_EQ(count, bytes.size());
  }
  std::string callerReceives(size_t count) {
    std::string got;
    char buffer[256];
    while (got.size() < count) {
      ReadFile(server_, buffer, sizeof buffer, nullptr, &overlapped_);
      DWORD n = 0;
      if (!complete(&n) || n == 0) break;
      got.append(buffer, n);
    }
    return got;
  }

  std::string name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped_{};
};

TEST_F(DeviceLine, BytesGoBothWays) {
  callerSends("hi");
  EXPECT_EQ(readFromLine(2), "hi");
  EXPECT_EQ(deviceWrite("there", clockTick() + kWaitTicks), kWriteDone);
  EXPECT_EQ(callerReceives(5), "there");
  EXPECT_TRUE(deviceCarrier());
}

TEST_F(DeviceLine, DiscardDropsWhatTheCallerTypedAhead) {
  callerSends("junk");
  EXPECT_EQ(readFromLine(1), "j");
  deviceDiscardInput();
  EXPECT_FALSE(deviceInputWaiting());
  callerSends("k");
  EXPECT_EQ(readFromLine(1), "k");
}

TEST_F(DeviceLine, TheCallerGoingIsCarrierLoss) {
  DisconnectNamedPipe(server_);
  EXPECT_EQ(readFromLine(0), "");
  EXPECT_FALSE(deviceCarrier());
  EXPECT_EQ(deviceWrite("late", clockTick() + kWaitTicks), kWriteCarrierLost);
}

TEST_F(DeviceLine, WithoutModemLinesTheFirstDtrDropClosesTheLine) {
  deviceSetDtr(false);
  char byte;
  BOOL ok = ReadFile(server_, &byte, 1, nullptr, &overlapped_);
  if (!ok && GetLastError() == ERROR_IO_PENDING) ok = complete(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE))
      << "the caller's end reads the end of the pipe";
  EXPECT_FALSE(deviceCarrier());
}

TEST_F(DeviceLine, ACallerWhoReadsNothingStallsTheWriteAtItsDeadline) {
  // Half a second of real time: the pipe's buffer fills and stays full.
  const std::string screen(1 << 20, 'x');
  EXPECT_EQ(deviceWrite(screen, clockTick() + 9), kWriteStalled);
  EXPECT_TRUE(deviceCarrier()) << "a stall is no carrier loss";
}

TEST(PassedDevice, AnOverlappedHandleTheBbsPassedIsUsedAndLeftOpen) {
  const std::string name = "\\\\.\\pipe\\tolvane-passed-" + std::to_string(GetCurrentProcessId());
  HANDLE server =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  HANDLE passed = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(passed, INVALID_HANDLE_VALUE);
  setCom1("fd:" + std::to_string(reinterpret_cast<uintptr_t>(passed)));
  std::string reason;
  ASSERT_TRUE(deviceOpen(1, &reason)) << reason;
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(server, "hi", 2, &count, nullptr));
  EXPECT_EQ(readFromLine(2), "hi");
  EXPECT_EQ(deviceWrite("yo", clockTick() + kWaitTicks), kWriteDone);
  char got[2] = {};
  EXPECT_TRUE(ReadFile(server, got, 2, &count, nullptr));
  EXPECT_EQ(std::string(got, count), "yo");
  deviceClose();
  EXPECT_NE(GetFileType(passed), static_cast<DWORD>(FILE_TYPE_UNKNOWN))
      << "the BBS's handle stays open after the door";
  setCom1("");
  CloseHandle(passed);
  CloseHandle(server);
}

struct OpenFailure {
  const char* says;
  int port;
  std::string com1;
  std::string reasonStart;
};

const OpenFailure kOpenFailures[] = {
    {"port 0 is no port", 0, "", "COM0: no such port"},
    {"a handle must be a number", 1, "fd:abc", "COM1 (fd:abc): not a handle number"},
    {"a handle that was not passed", 1, "fd:123456", "COM1 (fd:123456): "},
    {"telnet needs a socket", 1, "telnet:123456", "COM1 (telnet:123456): not a socket"},
    {"a device that is not there", 1, "\\\\.\\COM97", "COM1 (\\\\.\\COM97): "},
};

TEST(LineOpen, FailuresSayWhichPortAndWhy) {
  for (const OpenFailure& c : kOpenFailures) {
    setCom1(c.com1);
    std::string reason;
    EXPECT_FALSE(deviceOpen(c.port, &reason)) << c.says;
    EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << c.says << ": " << reason;
  }
  setCom1("");
}

TEST(LineOpen, StdioMovesTheConsoleToStandardError) {
  setCom1("");
  EXPECT_FALSE(lineTakesStdio());
  setCom1("stdio");
  EXPECT_TRUE(lineTakesStdio());
  setCom1("");
}

}  // namespace
