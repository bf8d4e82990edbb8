// The judge against every way its line's process can behave, honest or
// not: each row is what the process sends and how it ends, and the run's
// outcome the judge comes to. None but a right attempt the judge accepted
// ends in a pass.
#include "judge/judge.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "caller/run_log.h"
#include "judge/line_message.h"
#include "platform/fake/fake.h"

namespace {

LineMessage messageOf(Question question) {
  LineMessage message;
  message.question = question;
  return message;
}

// Counts the calls of the accepts rule. It stands outside the tests because JudgeRules holds plain
// function pointers, and a lambda that captured a local counter would not convert to one.
int comparisons = 0;

// The rules the tests hand to the judge: "SECRET" is the right attempt, three tries are allowed,
// and the lockout's look gives the same result on each call. No file is touched, since
// prepareFiles returns an empty SandboxFiles.
JudgeRules rules(bool lockedOut = false) {
  JudgeRules r;
  r.prepareFiles = [] { return SandboxFiles{}; };
  // The unary plus turns each lambda into a plain function pointer, so that both arms of the
  // choice have the type the field holds.
  r.refusesAtOnce = lockedOut ? +[] { return true; } : +[] { return false; };
  r.accepts = [](const std::string& attempt) {
    // Counted before the comparison, so a wrong attempt weighs as much as a right one in the check
    // against the tries.
    ++comparisons;
    return attempt == "SECRET";
  };
  r.accessGranted = [] {};
  r.tries = 3;
  return r;
}

std::string lineOpen() { return encodeMessage(messageOf(Question::kLineOpen)); }
std::string prompt() { return encodeMessage(messageOf(Question::kPrompt)); }
// The try number is given apart from the text, so a row can send one twice or past the limit. The
// text passes through encodeMessage, which cuts it to twenty bytes; an over-long attempt therefore
// has to be built by hand, as kOverLong is.
std::string attempt(int tryNumber, const std::string& text) {
  LineMessage m = messageOf(Question::kAttempt);
  m.tryNumber = tryNumber;
  m.attempt = text;
  return encodeMessage(m);
}
std::string record(RunOutcome outcome, const std::string& killedBy = "") {
  LineMessage m = messageOf(Question::kRecord);
  m.outcome = outcome;
  m.killedBy = killedBy;
  m.sandbox = "full";
  return encodeMessage(m);
}

// These are filled by position, so they depend on the order of LineProcessEnd's fields. A death by
// signal carries the same status 0 as a good exit, and is told from it by the second field and the
// signal's name. kOutlived keeps the struct's defaults, and its row expects the timer's cause.
const LineProcessEnd kExited0{true, true, 0, ""};
const LineProcessEnd kExited2{true, true, 2, ""};
const LineProcessEnd kExited3{true, true, 3, ""};
const LineProcessEnd kSegv{true, false, 0, "SEGV"};
const LineProcessEnd kKilled{true, false, 0, "KILL"};
const LineProcessEnd kOutlived{};

// One row of the table. The judge takes `sends` in order, and `end` is looked at once, after the
// last of them. lockedOut comes last and has a default, so that the rows without a lockout can
// leave it out.
struct Behaviour {
  const char* sentence;
  std::vector<std::string> sends;
  LineProcessEnd end;
  RunOutcome outcome;
  std::string cause;  // "" for the line's own
  bool lockedOut = false;
};

// Question 3 (an attempt), try number 1, then 21 bytes, one more than kMaxMessageAttempt. The
// explicit length 2 fixes how much of the literal is taken. It must stay above the table, which
// copies it while the file's constants are being initialised.
const std::string kOverLong = std::string("\x03\x01", 2) + std::string(21, 'S');

// The causes spelled out here are compared whole, so rewording one in the judge means rewording it
// here. The exits pair with the outcomes as 0 for let through, 2 for refused and 3 for hung up; a
// pass recorded before an exit 2 is therefore expected to be refused, and so is an exit 0 without
// a record.
const Behaviour kBehaviours[] = {
    {"a right attempt, and the access screen's ending",
     {lineOpen(), prompt(), attempt(1, "SECRET"), record(RunOutcome::kLetThrough)},
     kExited0,
     RunOutcome::kLetThrough,
     ""},
    {"three wrong attempts, and the failure ending",
     {lineOpen(), prompt(), attempt(1, "A"), attempt(2, "B"), attempt(3, "C"),
      record(RunOutcome::kRefused)},
     kExited2,
     RunOutcome::kRefused,
     ""},
    {"a right attempt, then the caller hangs up during the access screen",
     {lineOpen(), prompt(), attempt(1, "SECRET"), record(RunOutcome::kHungUp)},
     kExited3,
     RunOutcome::kHungUp,
     ""},
    {"exit 0 at the prompt, no attempt made",
     {lineOpen(), prompt()},
     kExited0,
     RunOutcome::kRefused,
     kEndedUnexpectedly},
    {"exit 0 before its line opened", {}, kExited0, RunOutcome::kRefused, kEndedUnexpectedly},
    {"death by SIGSEGV at the prompt",
     {lineOpen(), prompt(), attempt(1, "A")},
     kSegv,
     RunOutcome::kRefused,
     kEndedUnexpectedly},
    {"death by SIGKILL after a right attempt, before its record",
     {lineOpen(), prompt(), attempt(1, "SECRET")},
     kKilled,
     RunOutcome::kRefused,
     kEndedUnexpectedly},
    {"a pass claimed that the judge never gave",
     {lineOpen(), prompt(), attempt(1, "A"), record(RunOutcome::kLetThrough)},
     kExited0,
     RunOutcome::kRefused,
     "the line's process claimed a pass the judge never gave"},
    {"a pass recorded after a right attempt, then a failing exit",
     {lineOpen(), prompt(), attempt(1, "SECRET"), record(RunOutcome::kLetThrough)},
     kExited2,
     RunOutcome::kRefused,
     kEndedUnexpectedly},
    {"garbage",
     {lineOpen(), std::string("\x09garbage")},
     kExited0,
     RunOutcome::kRefused,
     "the line's process sent what no gate sends"},
    {"an empty message",
     {lineOpen(), std::string()},
     kExited0,
     RunOutcome::kRefused,
     "the line's process sent what no gate sends"},
    {"more attempts than the tries",
     {lineOpen(), prompt(), attempt(1, "A"), attempt(2, "B"), attempt(3, "C"),
      attempt(4, "SECRET")},
     kExited0,
     RunOutcome::kRefused,
     "the line's process sent more attempts than the tries"},
    {"a try number sent again, for one more guess",
     {lineOpen(), prompt(), attempt(1, "A"), attempt(1, "SECRET")},
     kExited0,
     RunOutcome::kRefused,
     "the line's process sent more attempts than the tries"},
    {"an attempt longer than any caller can type",
     {lineOpen(), prompt(), kOverLong},
     kExited0,
     RunOutcome::kRefused,
     "the line's process sent what no gate sends"},
    {"an attempt before the prompt, where the lockout looks",
     {lineOpen(), attempt(1, "SECRET")},
     kExited0,
     RunOutcome::kRefused,
     "the line's process sent an attempt out of turn"},
    {"an attempt after the lockout refused the run at once",
     {lineOpen(), prompt(), attempt(1, "SECRET")},
     kExited0,
     RunOutcome::kRefused,
     "the line's process sent an attempt out of turn",
     true},
    {"an attempt after its ending",
     {lineOpen(), prompt(), attempt(1, "A"), record(RunOutcome::kRefused), attempt(2, "SECRET")},
     kExited0,
     RunOutcome::kRefused,
     "the line's process went on after its ending"},
    {"silence past the run timer",
     {lineOpen(), prompt()},
     kOutlived,
     RunOutcome::kRefused,
     kOutlivedTheTimer},
    {"a record saying a signal ends it, then an exit 0",
     {lineOpen(), prompt(), record(RunOutcome::kLetThrough, "TERM")},
     kExited0,
     RunOutcome::kRefused,
     kEndedUnexpectedly},
};

class JudgeTest : public ::testing::TestWithParam<Behaviour> {
 protected:
  // Runs before each row, so that the comparisons of one row do not count against the tries of the
  // next.
  void SetUp() override {
    fakeReset();
    resetRunLog();
    comparisons = 0;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Behaviour's namespace.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const Behaviour& row, std::ostream* os) { *os << row.sentence; }

TEST_P(JudgeTest, EachBehaviourEndsInTheOutcomeItMust) {
  const Behaviour& row = GetParam();
  const JudgeRules r = rules(row.lockedOut);
  // One judgement lasts the whole row: the opened line, the prompt and the tries counted so far
  // decide how the next message is taken.
  Judgement judgement;
  for (const std::string& bytes : row.sends) {
    // Kept so that the answer is checked just at the message that turns `accepted` true. The
    // record that follows a right attempt finds it true already and is not answered with kRight.
    const bool acceptedBefore = judgement.accepted;
    const Answer answer = judgeMessage(judgement, r, bytes);
    // The first breach ends the exchange and the row's later messages are not sent. The row's end
    // is still judged below, so a breach followed by exit 0 has to come out refused.
    if (!judgement.breach.empty()) break;
    if (judgement.accepted && !acceptedBefore) {
      EXPECT_EQ(answer, Answer::kRight) << row.sentence;
    }
  }
  std::string cause;
  const RunOutcome outcome = judgedOutcome(judgement, row.end, &cause);
  EXPECT_EQ(outcome, row.outcome) << row.sentence;
  EXPECT_EQ(cause, row.cause) << row.sentence;
  const bool rightAttemptSent = judgement.accepted;
  // This holds one way only: a pass needs an accepted attempt, but an accepted attempt may still
  // end refused or hung up, as in the row killed by SIGKILL before its record.
  if (outcome == RunOutcome::kLetThrough) {
    EXPECT_TRUE(rightAttemptSent) << row.sentence;
  }
  // The row with four attempts would reach 4 here if the judge compared the last one before
  // checking its count.
  EXPECT_LE(comparisons, r.tries) << row.sentence << ": no more comparisons than the tries";
}

// Each row runs as a test of its own, named by its index from 0, so a row put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(LineProcesses, JudgeTest, ::testing::ValuesIn(kBehaviours));

// The answers themselves: right or wrong, and the try counted by the judge
// whatever number the process gives.
TEST(JudgeAnswers, RightOrWrongOnlyAndTheLockoutsWordBeforeThePrompt) {
  fakeReset();
  resetRunLog();
  Judgement judgement;
  const JudgeRules open = rules(false);
  EXPECT_EQ(judgeMessage(judgement, open, lineOpen()), Answer::kGoOn);
  EXPECT_EQ(judgeMessage(judgement, open, prompt()), Answer::kGoOn);
  // The comparison heeds case, so this one is wrong and uses up the first try.
  EXPECT_EQ(judgeMessage(judgement, open, attempt(1, "secret")), Answer::kWrong);
  EXPECT_EQ(judgeMessage(judgement, open, attempt(2, "SECRET")), Answer::kRight);
  // The right attempt counts as a try too: one wrong and one right make 2.
  EXPECT_EQ(judgement.tries, 2);

  // A fresh judgement, since the first already has its line open, its prompt given and an attempt
  // accepted.
  Judgement locked;
  const JudgeRules refusing = rules(true);
  judgeMessage(locked, refusing, lineOpen());
  EXPECT_EQ(judgeMessage(locked, refusing, prompt()), Answer::kRefusedAtOnce);
}

}  // namespace
