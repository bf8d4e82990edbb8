// A screen named in the configuration in another case than its file's:
// Landlock would refuse the listing of its directory that finds it, so the
// run names it to the sandbox, and opens it later, by the file's own name.
#include <filesystem>
#include <string>

#include "platform/fake/fake.h"
#include "tests/support/door_test_support.h"
#include "tests/support/text_checks.h"

namespace {

class SandboxNamesTest : public DoorTest {};

TEST_F(SandboxNamesTest, AScreenNamedInAnotherCaseIsOpenedByItsOwnName) {
  DoorFiles files;
  files.config[7] = "prompt2.ans";  // the file is PROMPT2.ANS
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough);
  const std::string own =
      std::filesystem::canonical(std::filesystem::current_path() / "PROMPT2.ANS").string();
  ASSERT_EQ(fakeRecord().sandboxFiles.read.size(), 6u);
  EXPECT_EQ(fakeRecord().sandboxFiles.read[1], own);
  EXPECT_EQ(doorRun().config.promptFiles[2], own) << "what the prompt is opened by";
  EXPECT_TRUE(contains(fakeRecord().remote, "p2")) << "and the prompt is shown";
}

}  // namespace
