// In the line's process every question is a step, and so is every wait
// for its answer: the run timer, carrier loss and a terminating signal end
// a run that waits for the judge (a hash's turn) as one that waits for a
// key. A judge that has gone answers nothing, which refuses.
#include "run/line_split.h"

#include <string>

#include "base/wipe.h"
#include "caller/endings.h"
#include "caller/run_log.h"
#include "console/console.h"
#include "files/text_record_reader.h"
#include "judge/judge.h"
#include "judge/line_message.h"
#include "line/line_choice.h"
#include "platform/line_process.h"
#include "run/code_check.h"
#include "run/lockout.h"
#include "run/node_lock.h"
#include "run/password_check.h"
#include "run/sandbox_entry.h"
#include "step/step.h"
#include "step/step_events.h"

namespace {

ProcessSide side = ProcessSide::kOne;
DoorRun* theRun = nullptr;
SplitFacts facts;
JudgeRules rules;
Judgement judgement;  // a run that is one process judges itself here

SandboxFiles prepareFiles() {
  DoorRun& r = *theRun;
  r.judgeReady = judgeReady(r.config, facts.configPath, facts.lockoutUser, r.keysPath, r.keys);
  return r.judgeReady.files;
}

bool refusesAtOnce() {
  return lockoutRefusesAtOnce(theRun->judgeReady.lockout, theRun->info.userName);
}

// Line 4 is never taken from a caller who has a key.
bool accepts(const std::string& attempt) {
  const DoorRun& r = *theRun;
  return r.keys.found ? codeAccepted(r.keys.key, r.judgeReady.codesRecord, attempt, r.info.userName)
                      : attemptMatches(r.config, r.judgeReady.slots, attempt);
}

void accessGranted() { clearRefusals(theRun->judgeReady.lockout); }

// The line's process hands its record to the judge, which writes it.
void handRecord(const RunLogEntry& entry) {
  LineMessage record;
  record.question = Question::kRecord;
  record.outcome = entry.outcome;
  record.killedBy = entry.killedBy;
  record.sandbox = entry.sandbox;
  record.cause = entry.cause;
  record.startupError = entry.startupError;
  record.tries = entry.tries;
  sendToPeer(encodeMessage(record));
}

// What the line's process must not hold.
void wipeJudgesSecrets(DoorRun& r) {
  wipeText(r.config.password);
  wipeText(r.config.passwordHash.salt);
  wipeText(r.config.passwordHash.hash);
  wipeText(r.keys.key.secret);
}

Answer ask(const LineMessage& question) {
  std::string bytes = encodeMessage(question);
  if (side != ProcessSide::kLine) {
    const Answer answer = judgeMessage(judgement, rules, bytes);
    wipeText(bytes);
    return answer;
  }
  bool sent = false;
  step([&] { sent = sendToPeer(bytes); });
  wipeText(bytes);
  if (!sent) return Answer::kNone;
  for (;;) {
    PeerEvent event = PeerEvent::kGone;
    std::string reply;
    step([&] { event = receiveFromPeer(timerDeadline(), &reply); });
    if (event == PeerEvent::kMessage) return decodeAnswer(reply);
    if (event == PeerEvent::kGone || event == PeerEvent::kTooLong) return Answer::kNone;
  }
}

}  // namespace

void splitTheRun(DoorRun& run, const SplitFacts& splitFacts) {
  side = ProcessSide::kOne;
  theRun = &run;
  facts = splitFacts;
  judgement = Judgement{};
  rules = JudgeRules{prepareFiles, refusesAtOnce, accepts, accessGranted, run.config.tries};
  std::string why;
  ProcessSide made = ProcessSide::kOne;
  step([&] { made = splitOffLineProcess(&why); });
  switch (made) {
    case ProcessSide::kOne:
      return;
    case ProcessSide::kLine:
      side = ProcessSide::kLine;
      wipeJudgesSecrets(run);
      leaveNodeLockToJudge();
      // Only what this process notes from here on goes to the judge's record.
      noteLogCause(0, "");
      handRunLogTo(handRecord);
      return;
    case ProcessSide::kJudge:
      // The judge reads no file of the run again, and never the caller's line.
      closeAllFiles();
      giveUpChosenLine(peerHandle());
      judgeLineProcess(rules);
    case ProcessSide::kFailed:
      break;
  }
  step([&] { printLine("Cannot open the caller's line: " + why); });
  noteLogCause(0, why);
  endProgram(RunOutcome::kCouldNotRun);
}

SandboxFiles judgeLineOpen() {
  LineMessage question;
  question.question = Question::kLineOpen;
  ask(question);
  return side == ProcessSide::kLine ? SandboxFiles{} : judgement.files;
}

bool judgeRefusesAtOnce() {
  LineMessage question;
  question.question = Question::kPrompt;
  return ask(question) != Answer::kGoOn;
}

bool judgeAccepts(int tryNumber, const std::string& attempt) {
  LineMessage question;
  question.question = Question::kAttempt;
  question.tryNumber = tryNumber;
  question.attempt = attempt;
  const bool right = ask(question) == Answer::kRight;
  wipeText(question.attempt);
  return right;
}
