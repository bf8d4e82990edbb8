// A keys file that others may read is refused at start-up, as ssh refuses a
// private key that others can read.
#include <sys/stat.h>

#include <string>

#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

using OneTimeCodeRunPosixTest = DoorTest;

TEST_F(OneTimeCodeRunPosixTest, AKeysFileOthersMayReadIsAStartUpError) {
  writeFile("tolvane.keys",
            "John Caller\totpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\n");
  ASSERT_EQ(chmod("tolvane.keys", 0644), 0);
  fakeSetEnvironment("TOLVANE_KEYS", "tolvane.keys");
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kStartupError);
  EXPECT_EQ(fakeRecord().messages,
            std::string(kBannerLine) +
                "\n\ntolvane.keys: others than its owner may read or write it (mode 0644); the "
                "gate takes its keys only from a file its owner alone can use (chmod 600)\n\n"
                "Exiting on error 3 \n");
  EXPECT_TRUE(fakeRecord().remote.empty());
}

}  // namespace
