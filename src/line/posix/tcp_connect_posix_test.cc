// A connection the door makes itself (tcp:HOST:PORT) on POSIX: an address
// nobody answers at, or a host that does not resolve, cannot be opened, and
// the refusal gives the system's reason. How such a line carries bytes and
// hangs up is the device contract's (serial_device_contract_test.cc).
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "line/serial_device.h"
#include "tests/support/loopback_posix.h"

namespace {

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
