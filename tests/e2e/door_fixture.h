// The fixture most end-to-end suites start from: a door installation of its
// own for each test, written when the test starts the door, and removed
// with whatever the test made in it once the door is finished. `Base` is
// ::testing::Test or a ::testing::TestWithParam<>.
#pragma once

#include <gtest/gtest.h>

#include "harness.h"

template <typename Base = ::testing::Test>
class DoorFixture : public Base {
 protected:
  void SetUp() override {
    run.files = makeDoorDirectory();
    ASSERT_FALSE(run.files.dir.empty());
  }
  void TearDown() override {
    finishDoor(door);
    removeDoorDirectory(run.files);
  }
  void start() {
    writeDoorFiles(run.files);
    door = startDoor(run);
    ASSERT_GT(door.pid, 0);
  }
  DoorStart run;
  Door door;
};
