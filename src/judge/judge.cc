// The judge's loop waits for the line's process alone: the caller's line,
// the console's keyboard and the screens are never its business. It is
// bounded by the run timer and the hang-up's time after it; a signal that
// ends the judge goes on to the line's process first, so that it puts the
// caller's line back, and the judge then ends as that process did.
#include "judge/judge.h"

#include <string>

#include "base/ticks.h"
#include "base/wipe.h"
#include "caller/run_log.h"
#include "events/checkpoint.h"
#include "judge/line_message.h"
#include "platform/line_process.h"
#include "platform/process.h"
#include "platform/sandbox.h"
#include "step/step_events.h"

namespace {

// The hang-up's time: two drops of DTR, their pauses, the last screen
// going out on a slow line.
constexpr int kHangUpSeconds = 20;

int sandboxRank(const std::string& word) {
  if (word == "full") return 2;
  if (word == "partial") return 1;
  return 0;
}

Answer breach(Judgement& judgement, const char* what) {
  judgement.breach = std::string("the line's process ") + what;
  return Answer::kNone;
}

Answer judgeAttempt(Judgement& judgement, const JudgeRules& rules, LineMessage& message) {
  if (!judgement.prompted || judgement.refusedAtOnce || judgement.accepted)
    return breach(judgement, "sent an attempt out of turn");
  if (message.tryNumber != judgement.tries + 1 || message.tryNumber > rules.tries)
    return breach(judgement, "sent more attempts than the tries");
  judgement.tries = message.tryNumber;
  noteLogTries(judgement.tries);
  const bool right = rules.accepts(message.attempt);
  wipeText(message.attempt);
  if (!right) return Answer::kWrong;
  judgement.accepted = true;
  rules.accessGranted();
  return Answer::kRight;
}

void judgeRecord(Judgement& judgement, const JudgeRules& rules, const LineMessage& message) {
  if (judgement.recorded) return;
  // A try the caller had begun when the run ended counts, as in one
  // process; the line's process can claim no more than the next one.
  if (judgement.prompted && !judgement.refusedAtOnce && !judgement.accepted &&
      message.tries == judgement.tries + 1 && message.tries <= rules.tries)
    noteLogTries(message.tries);
  // The record says the lesser of the two sandboxes.
  std::string sandbox = message.sandbox;
  if (!judgement.judgeSandbox.empty() && !sandbox.empty() &&
      sandboxRank(judgement.judgeSandbox) < sandboxRank(sandbox))
    sandbox = judgement.judgeSandbox;
  noteLogSandbox(sandbox);
  if (!message.cause.empty()) noteLogCause(message.startupError, message.cause);
  if (!message.killedBy.empty()) {
    judgement.killedBy = message.killedBy;
    return;
  }
  if (message.outcome == RunOutcome::kLetThrough && !judgement.accepted) {
    breach(judgement, "claimed a pass the judge never gave");
    return;
  }
  judgement.recorded = true;
  judgement.outcome = message.outcome;
  // A refusal is written at once, before the hang-up, as in one process; a
  // pass only once the line's process has ended as a gate does.
  if (message.outcome != RunOutcome::kLetThrough) writeRunLog(message.outcome);
}

}  // namespace

Answer judgeMessage(Judgement& judgement, const JudgeRules& rules, const std::string& bytes) {
  LineMessage message;
  if (!decodeMessage(bytes, &message)) return breach(judgement, "sent what no gate sends");
  if (judgement.recorded && message.question != Question::kRecord)
    return breach(judgement, "went on after its ending");
  switch (message.question) {
    case Question::kLineOpen:
      if (judgement.lineOpen) return breach(judgement, "opened its line twice");
      judgement.lineOpen = true;
      judgement.files = rules.prepareFiles();
      return Answer::kGoOn;
    case Question::kPrompt:
      if (!judgement.lineOpen || judgement.prompted)
        return breach(judgement, "asked for the prompt out of turn");
      judgement.prompted = true;
      judgement.refusedAtOnce = rules.refusesAtOnce();
      return judgement.refusedAtOnce ? Answer::kRefusedAtOnce : Answer::kGoOn;
    case Question::kAttempt:
      return judgeAttempt(judgement, rules, message);
    case Question::kRecord:
      judgeRecord(judgement, rules, message);
      return Answer::kNone;
  }
  return breach(judgement, "sent what no gate sends");
}

RunOutcome judgedOutcome(const Judgement& judgement, const LineProcessEnd& end,
                         std::string* cause) {
  cause->clear();
  if (!judgement.breach.empty()) {
    *cause = judgement.breach;
    return RunOutcome::kRefused;
  }
  if (judgement.recorded) {
    if (judgement.outcome != RunOutcome::kLetThrough) return judgement.outcome;
    // Let through only when the judge accepted, and the line's process
    // then ended as a gate does.
    if (judgement.accepted && end.ended && end.exited && end.status == 0)
      return RunOutcome::kLetThrough;
    *cause = end.ended ? kEndedUnexpectedly : kOutlivedTheTimer;
    return RunOutcome::kRefused;
  }
  *cause = end.ended ? kEndedUnexpectedly : kOutlivedTheTimer;
  return RunOutcome::kRefused;
}

namespace {

JudgeRules theRules;
Judgement theJudgement;
int64_t lastTick = 0;  // the line's process is ended by force then

[[noreturn]] void finishAfter(const LineProcessEnd& end) {
  std::string cause;
  const RunOutcome outcome = judgedOutcome(theJudgement, end, &cause);
  if (!cause.empty()) noteLogCause(0, cause);
  writeRunLog(outcome);
  exitProcess(static_cast<int>(outcome));
}

// What the line's process still sends before it ends: its record, which
// says how its ending went; nothing else is answered any more.
void takeRecords() {
  for (;;) {
    std::string bytes;
    if (receiveFromPeer(lastTick, &bytes, false) != PeerEvent::kMessage) return;
    LineMessage message;
    if (decodeMessage(bytes, &message) && message.question == Question::kRecord)
      judgeMessage(theJudgement, theRules, bytes);
  }
}

[[noreturn]] void finish() {
  if (!theJudgement.breach.empty()) {
    killLineProcess();
  } else {
    takeRecords();
  }
  finishAfter(awaitLineProcess(lastTick));
}

// The run timer, while the judge compares or waits its hash's turn: it
// judges no more, and waits for the line's process, which ends its run on
// the same timer.
void timeUp() { finish(); }

// A terminating signal came to the judge: it goes on to the line's
// process, and the judge ends as that process ends.
void signalled(const char* signalName) {
  passSignalToLineProcess();
  // Its record says what it had begun (the try, its sandbox).
  takeRecords();
  const LineProcessEnd end = awaitLineProcess(lastTick);
  if (end.ended && end.exited && theJudgement.recorded) finishAfter(end);
  writeKilledRunLog(signalName);
}

void enterJudgeSandbox() {
  if (environmentValue("TOLVANE_SANDBOX") == "off") {
    theJudgement.judgeSandbox = sandboxWord(SandboxLevel::kNone);
    return;
  }
  std::string missing;
  theJudgement.judgeSandbox =
      sandboxWord(enterSandbox(theJudgement.files, &missing, SandboxRole::kJudge));
}

}  // namespace

void judgeLineProcess(const JudgeRules& rules) {
  theRules = rules;
  theJudgement = Judgement{};
  lastTick = timerDeadline() + secondsToTicks(kHangUpSeconds);
  replaceTimerHandler(timeUp);
  setTerminationNotice(signalled);
  for (;;) {
    std::string bytes;
    const PeerEvent event = receiveFromPeer(lastTick, &bytes);
    if (event == PeerEvent::kInterrupted) {
      platformCheckpoint();
      continue;
    }
    if (event == PeerEvent::kTooLong) breach(theJudgement, "sent a message too long");
    if (event != PeerEvent::kMessage) break;
    const bool wasOpen = theJudgement.lineOpen;
    const Answer answer = judgeMessage(theJudgement, theRules, bytes);
    wipeText(bytes);
    if (!theJudgement.breach.empty()) break;
    // Its own sandbox before the line's process reads a byte from the caller.
    if (!wasOpen && theJudgement.lineOpen) enterJudgeSandbox();
    // An answer the line's process has gone before reading is lost; what
    // it sent before it went is still read.
    if (answer != Answer::kNone) sendToPeer(encodeAnswer(answer));
  }
  finish();
}
