// The judge: the process the host started, which alone holds line 4 and the
// callers' keys, writes the state, the codes' records and the run's record,
// and whose exit status is the verdict. It answers the line's process
// (line_message.h) right or wrong and nothing more, counts the tries
// itself, and takes nothing the line's process says for a pass: its exit
// is 0 only when it accepted an attempt itself. A line's process that exits
// without its record, dies, breaks the order of the questions or outlives
// the run timer and the hang-up ends a run that refuses its caller.
// Where the run is one process (kOne), it asks the same judgement in
// itself, and the rules are the same.
#pragma once

#include <string>

#include "caller/run_outcome.h"
#include "judge/line_message.h"
#include "platform/line_process.h"
#include "platform/sandbox.h"

// The run's own rules, given by the run, which knows its files.
struct JudgeRules {
  SandboxFiles (*prepareFiles)() = nullptr;               // what the judge writes, made ready now
  bool (*refusesAtOnce)() = nullptr;                      // the lockout's look before the prompt
  bool (*accepts)(const std::string& attempt) = nullptr;  // the try's comparison
  void (*accessGranted)() = nullptr;                      // the lockout's count cleared
  int tries = 3;
};

// What the judge has seen of the line's process so far.
struct Judgement {
  bool lineOpen = false;
  bool prompted = false;
  bool refusedAtOnce = false;
  int tries = 0;
  bool accepted = false;
  SandboxFiles files;        // prepared when the line opened
  std::string judgeSandbox;  // the judge's own sandbox level, once in
  bool recorded = false;     // the line's process sent its ending's record
  RunOutcome outcome = RunOutcome::kRefused;
  std::string killedBy;  // a record said a signal ends the run
  std::string breach;    // what the line's process did that none may; "" when nothing
};

// The causes the judge records for an end it did not expect.
constexpr const char* kEndedUnexpectedly = "the line's process ended unexpectedly";
constexpr const char* kOutlivedTheTimer = "the line's process outlived the run timer";

// One message from the line's process, judged: the answer to send back
// (kNone for a record or a breach, which `judgement` then names).
Answer judgeMessage(Judgement& judgement, const JudgeRules& rules, const std::string& bytes);

// The run's outcome once the line's process has ended as `end`, and the
// cause the record names for it when it was not the line's own ("" else).
RunOutcome judgedOutcome(const Judgement& judgement, const LineProcessEnd& end, std::string* cause);

// The judge's side of a split run (kJudge): answers the line's process
// until it ends, writes the record and exits with the outcome. Never returns.
[[noreturn]] void judgeLineProcess(const JudgeRules& rules);
