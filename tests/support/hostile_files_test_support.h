// What the hostile-file runs on the scripted platform share: the endings a
// run can come to, told apart from what the operator and the caller got.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "caller/run_outcome.h"
#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "tests/support/text_checks.h"

inline const std::string kBanner = std::string(kBannerLine) + "\n";

enum class Ending {
  kConfigMissing,
  kInfoMissing,
  kDisplayMissing,
  kLineRefused,
  kPass,
  kAccess,
  kFailure
};

inline const char* name(Ending ending) {
  switch (ending) {
    case Ending::kConfigMissing:
      return "start-up failure 1";
    case Ending::kInfoMissing:
      return "start-up failure 2";
    case Ending::kDisplayMissing:
      return "start-up failure 3";
    case Ending::kLineRefused:
      return "the caller's line refused";
    case Ending::kPass:
      return "a pass without a password";
    case Ending::kAccess:
      return "the access screen";
    case Ending::kFailure:
      return "the failure ending";
  }
  return "?";
}

// The outcome each ending gives.
inline RunOutcome outcomeOf(Ending ending) {
  switch (ending) {
    case Ending::kConfigMissing:
    case Ending::kInfoMissing:
    case Ending::kDisplayMissing:
      return RunOutcome::kStartupError;
    case Ending::kLineRefused:
      return RunOutcome::kCouldNotRun;
    case Ending::kPass:
    case Ending::kAccess:
      return RunOutcome::kLetThrough;
    case Ending::kFailure:
      return RunOutcome::kRefused;
  }
  return RunOutcome::kCouldNotRun;
}

// The messages without the lines that say why a pass was not taken, which
// come before the banner.
inline std::string withoutPassDoubts(std::string messages) {
  for (const char* pass : {"No local pass: ", "No level pass: "}) {
    if (messages.rfind(pass, 0) == 0) messages.erase(0, messages.find('\n') + 1);
  }
  return messages;
}

// How a finished run ended, from what the operator was told and what the
// caller got. Every run must be one of these.
inline Ending endingOf(const FakeRecord& r) {
  if (contains(r.messages, "Exiting on error 1 ")) return Ending::kConfigMissing;
  if (contains(r.messages, "Exiting on error 2 ")) return Ending::kInfoMissing;
  if (contains(r.messages, "Exiting on error 3 ")) return Ending::kDisplayMissing;
  if (contains(r.messages, "Cannot open the caller's line: ")) return Ending::kLineRefused;
  if (contains(r.messages, "Password Incorrect")) return Ending::kFailure;
  if (r.messages.empty()) return Ending::kPass;
  // The banner, then the caller's line where a variable or the file names it.
  const std::string messages = withoutPassDoubts(r.messages);
  std::string lineNamed = messages.substr(std::min(kBanner.size(), messages.size()));
  if (lineNamed.rfind("COM", 0) == 0 && contains(lineNamed, " = ") &&
      lineNamed.find('\n') == lineNamed.size() - 1)
    lineNamed.clear();
  EXPECT_EQ(messages.substr(0, kBanner.size()) + lineNamed, kBanner)
      << "a run that neither failed nor passed shows the banner and the line alone";
  return Ending::kAccess;
}
