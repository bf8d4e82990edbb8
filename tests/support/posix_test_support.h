// What the POSIX-only in-process tests share. The superuser reads and writes
// every file whatever its mode, so a test of a refusal that runs as root
// makes the run itself under an unprivileged effective user.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

// Switches to uid and gid 65534 for its lifetime when running as root;
// `active` says whether it did.
struct AsNobody {
  bool active = false;
  AsNobody() {
    if (geteuid() != 0) return;
    active = setegid(65534) == 0 && seteuid(65534) == 0;
  }
  ~AsNobody() {
    if (!active) return;
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
  }
};
