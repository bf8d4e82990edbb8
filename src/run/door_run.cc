// The door run: nineteen stages in a fixed order. The run timer is armed
// before anything is read, so no input file, however slow or broken, can
// keep a caller waiting at the gate past its two minutes.
#include "run/door_run.h"

#include <string>

#include "base/text.h"
#include "base/wipe.h"
#include "caller/endings.h"
#include "caller/password_entry.h"
#include "caller/run_log.h"
#include "caller/screens.h"
#include "console/console.h"
#include "console/speaker.h"
#include "events/wait.h"
#include "files/door_config.h"
#include "files/door_info.h"
#include "files/drop_file.h"
#include "files/file_numbers.h"
#include "files/file_probe.h"
#include "files/lockout_state.h"
#include "files/password_hash.h"
#include "files/text_record_reader.h"
#include "line/line_choice.h"
#include "line/serial.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/process.h"
#include "run/command_line.h"
#include "run/config_check.h"
#include "run/line_split.h"
#include "run/lockout.h"
#include "run/node_check.h"
#include "run/node_lock.h"
#include "run/sandbox_entry.h"
#include "run/startup_errors.h"
#include "run/unattended.h"
#include "step/error_trap.h"
#include "step/step.h"

namespace {

DoorRun theRun;
// The last attempt typed, kept here rather than on the stack of the tries
// so that an ending which starts in the middle of a try can wipe it.
std::string attempt;

constexpr int kRunSeconds = 120;

char firstUpper(const std::string& text) {
  if (text.empty()) return '\0';
  return upperCased(text[0]);
}

// The configuration file's path. A name whose leading "/" was taken for a
// switch mark is also tried as the absolute path it was, so that
// "tolvane /etc/bbs/gate.cfg" works; messages keep the name as resolved.
std::string findConfig(const std::string& tail, const std::string& cfgName) {
  if (probe(cfgName) != 0) return cfgName;
  if (!tail.empty() && tail[0] == '/' && cfgName[0] != '/') {
    std::string absolute = "/" + cfgName;
    if (probe(absolute) != 0) return absolute;
  }
  return "";
}

// Once the run is decided, neither the password nor anything typed is
// needed again: both are overwritten before the ending, which may take a
// while (a screen, the hang-up).
void wipeSecrets() {
  wipeText(theRun.config.password);
  wipeText(theRun.config.passwordHash.salt);
  wipeText(theRun.config.passwordHash.hash);
  wipeText(theRun.keys.key.secret);
  wipeText(attempt);
  wipeAttemptInProgress();
}

void carrierLost() {
  wipeSecrets();
  carrierLostEnding();
}

// The caller's line as the door information file hands it over. A local
// logon has none. A COM port maps through TOLVANE_COMn; a line the file
// names itself (standard input and output, an inherited socket or port)
// stands in for COM1's default device, so that TOLVANE_COM1 still wins for
// a host that writes the wrong pair. The platform learns the choice before
// the line opens, so its console never writes to the caller's side.
void chooseCallersLine(DoorRun& r) {
  LineChoice choice{r.info.comPort, r.info.lineHandedOver, r.info.lineHandle};
  if (choice.kind != LineHandedOver::kComPort) choice.port = 1;
  r.port = choice.port;
  if (test([&] { return r.info.local; })) {
    choice = LineChoice{};
    r.port = 0;
  }
  step([&] {
    chooseLine(choice);
    retargetConsole();
  });
  // Nothing a host left open but the line is the gate's to keep.
  step([] { closeInheritedDescriptors(chosenLineDescriptor()); });
  step([] { noteLogLine(chosenLineText()); });
}

// The node this gate runs on (TOLVANE_NODE), empty when the host's script
// names none.
std::string runNode;

// The node the run's record and the lockout name: this gate's own where
// the script names it, else the file's.
std::string callerNode(const DoorInfo& info) { return runNode.empty() ? info.node : runNode; }

// What a start-up report names, as the run has it so far.
StartupFacts startupFacts(const DoorRun& r) {
  StartupFacts facts;
  facts.cfgName = r.cfgName;
  facts.infoPath = r.config.infoPath;
  facts.format = r.format;
  facts.hashProblem = r.config.passwordProblem;
  facts.keysProblem = r.keys.problem;
  facts.infoPathClean = r.config.infoPathClean;
  facts.bannerShown = r.stage >= 10;
  return facts;
}

// The door information file cannot be used for this node: `problem` says
// why.
[[noreturn]] void reportWrongNode(const std::string& problem) {
  StartupFacts facts = startupFacts(theRun);
  facts.nodeProblem = problem;
  reportStartupError(StartupError::kWrongNode, facts);
}

// The user and node as the file gives them, for the run's record: what has
// been read so far.
void noteCaller(const DoorInfo& info) {
  noteLogCaller(callerNode(info), info.userName, info.userNameKey);
}

// Every batch of the file read is held against this gate's node before the
// run acts on it: a pass, a prompt or a refusal on another node's file
// would let in or keep out the wrong caller.
void checkNode(DropFormat format, const DoorInfo& info) {
  if (test([&] { return runNode.empty() || !fileOfAnotherNode(format, info, runNode); })) return;
  const std::string whose =
      info.node.empty()
          ? "of no node (its node line is empty)"
          : "node " + info.node + "'s " + dropKindName(theRun.format, theRun.config.infoPath);
  reportWrongNode(theRun.config.infoPath + " is " + whose + ", not node " + runNode +
                  "'s (TOLVANE_NODE)");
}

// Lines 5 and 7 to 12 as the run needs them: tries it can count, and six
// display files it can open.
void checkConfigLines(const DoorRun& r) {
  StartupFacts facts = startupFacts(r);
  facts.triesProblem = triesProblem(r.config, r.cfgName);
  if (test([&] { return !facts.triesProblem.empty(); }))
    reportStartupError(StartupError::kBadTries, facts);
  if (!displayFilesOpen(r.config, r.cfgName, &facts.displayMissing))
    reportStartupError(StartupError::kDisplayFileMissing, facts);
}

// What a batch of the file gave: checked, then noted for the record.
void takeBatch(DropFormat format) {
  checkNode(format, theRun.info);
  noteCaller(theRun.info);
}

// A pass ends the run before the rest of the file is read. The rest is
// read now, into a copy, so that nothing that decided the pass changes:
// the node (which most formats give late) is checked before anyone is let
// through, and the record names the user and node as the file gives them.
// A read that fails here only leaves a field unread.
void readRestForPass(DropFormat format, bool middleRead) {
  DoorInfo whole = theRun.info;
  if (!middleRead) readDropMiddle(format, whole);
  readDropRest(format, whole);
  checkNode(format, whole);
  noteCaller(whole);
}

// A pass the values allow, taken only when the file's lines can be trusted
// (files/drop_file.h): otherwise the console and the run's record say why,
// and the caller is asked for the password. A doubt that cannot even be
// looked into is a doubt too.
bool passHolds(const char* pass, const std::string& formatDoubt) {
  std::string doubt = "the door information file could not be looked at";
  step([&] {
    doubt = nodeLockDoubt();
    if (doubt.empty())
      doubt = passDoubt(theRun.format, theRun.config.infoPath, linesSeen(kInfoFile), formatDoubt);
  });
  if (test([&] { return doubt.empty(); })) return true;
  step([&] { printLine(std::string("No ") + pass + " pass: " + doubt); });
  noteLogCause(0, std::string("no ") + pass + " pass: " + doubt);
  return false;
}

}  // namespace

DoorRun& doorRun() { return theRun; }

int runStage() { return theRun.stage; }

namespace {

void startRun() {
  theRun = DoorRun{};
  runNode.clear();
  resetRunLog();
  noteScriptNode();
  // A signal that ends the door before the run's outcome is decided still
  // leaves its line in the record.
  setTerminationNotice([](const char* signalName) { writeKilledRunLog(signalName); });
  resetPasswordEntry();
  wipeText(attempt);
  resetStepEvents();
  resetErrorTrap();
}

void armRunTimer() {
  theRun.stage = 1;
  armTimer(kRunSeconds, [] {
    wipeSecrets();
    failureEnding(theRun.port);
  });
}

void findConfiguration(const std::string& commandTail) {
  DoorRun& r = theRun;
  r.stage = 2;
  const std::string tail = normaliseCommandTail(commandTail);
  r.cfgName = pickWords(tail, 1, 1);
  if (r.cfgName.empty()) r.cfgName = "TOLVANE.CFG";

  r.stage = 3;
  r.cfgPath = findConfig(tail, r.cfgName);
  if (r.cfgPath.empty()) reportStartupError(StartupError::kConfigMissing, startupFacts(r));
}

// The configuration's first lines, this gate's node, and the door
// information file's first batch, which names the caller's line.
void readFirstBatches() {
  DoorRun& r = theRun;
  r.stage = 4;
  step([&] { openForReading(r.cfgPath, kConfigFile, LineEnds::kAny); });
  readConfigStart(r.config);

  r.stage = 5;
  r.format = dropFormatOf(r.config.infoPath);
  std::string nodeProblem;
  step([&] { runNode = nodeFromEnvironment(&nodeProblem); });
  if (test([&] { return !nodeProblem.empty(); })) reportWrongNode(nodeProblem);
  if (probe(r.config.infoPath) == 0)
    reportStartupError(StartupError::kInfoMissing, startupFacts(r));

  r.stage = 6;
  step([&] { openForReading(r.config.infoPath, kInfoFile, LineEnds::kAny); });
  readDropStart(r.format, r.config.infoPath, r.info);
  takeBatch(r.format);
  chooseCallersLine(r);
  takeNodeLock(r.config.infoPath, runNode);
}

// The passes let a caller through on what the door information file says,
// so only on what was read from it: the probe of stage 5 cleared the error
// flag, and set again it says that a read of the file failed. The run then
// goes on, and the next probe reports the error.
void takeLocalPass() {
  DoorRun& r = theRun;
  r.stage = 7;
  if (test([&] {
        return r.info.local && errorFlag() == 0 && firstUpper(r.config.localAsk) == 'N';
      }) &&
      passHolds("local", r.info.localDoubt)) {
    readRestForPass(r.format, false);
    step([] { closeFiles({kConfigFile, kInfoFile}); });
    endProgram(RunOutcome::kLetThrough);
  }
}

void takeLevelPass() {
  DoorRun& r = theRun;
  r.stage = 8;
  readDropMiddle(r.format, r.info);
  takeBatch(r.format);

  r.stage = 9;
  if (test([&] {
        return r.info.levelHeld && errorFlag() == 0 && r.info.securityLevel < r.config.askThreshold;
      }) &&
      passHolds("level", r.info.levelDoubt)) {
    readRestForPass(r.format, true);
    step([] { closeFiles({kConfigFile, kInfoFile}); });
    endRun(RunOutcome::kLetThrough);
  }
}

// The banner, then the rest of both files.
void readTheRest() {
  DoorRun& r = theRun;
  r.stage = 10;
  chimeAndBanner();

  r.stage = 11;
  readDropRest(r.format, r.info);
  takeBatch(r.format);

  r.stage = 12;
  readConfigRest(r.config);
}

// The six screens are there, line 4 can be checked, and the keys file is
// read: else the gate does not start.
void checkWhatTheTriesNeed() {
  DoorRun& r = theRun;
  r.stage = 13;
  checkConfigLines(r);
  if (test([&] { return r.config.passwordForm == PasswordForm::kBadHash; }))
    reportStartupError(StartupError::kBadPasswordHash, startupFacts(r));
  // The library that checks a hash is loaded only by a gate that has one,
  // and a gate that could not check its hash does not start.
  if (test([&] { return r.config.passwordForm == PasswordForm::kHash; })) {
    std::string failure;
    bool ready = false;
    step([&] { ready = passwordHashLibraryReady(&failure); });
    if (test([&] { return !ready; })) {
      r.config.passwordProblem = "the Argon2id hash cannot be checked: " + failure;
      reportStartupError(StartupError::kBadPasswordHash, startupFacts(r));
    }
  }
  // The keys file is read whole here, before the caller's line opens, and
  // never again: a caller whose name has a key types its code instead of
  // the password.
  r.keysPath = environmentValue("TOLVANE_KEYS");
  if (test([&] { return !r.keysPath.empty(); })) {
    readKeysFile(r.keysPath, r.info.userNameKey, &r.keys);
    if (test([&] { return !r.keys.problem.empty(); }))
      reportStartupError(StartupError::kBadKeysFile, startupFacts(r));
    // As for a hash: the library that checks a code is loaded for a caller
    // who has a key, and without it the gate does not start.
    std::string failure;
    bool ready = true;
    if (test([&] { return r.keys.found; })) step([&] { ready = hmacLibraryReady(&failure); });
    if (test([&] { return !ready; })) {
      r.keys.problem = r.keysPath + ": the one-time codes cannot be checked: " + failure;
      reportStartupError(StartupError::kBadKeysFile, startupFacts(r));
    }
  }

  r.stage = 14;
  r.screenSet = chooseScreenSet(r.info.ansi, r.info.rip);
}

// From here on the caller's line is another process's: the judge keeps
// line 4, the keys and the verdict. The line opens, and its sandbox is in
// place before the first byte from it is read.
void openCallersLine() {
  DoorRun& r = theRun;
  r.stage = 15;
  // The lockout counts the user the run's record names.
  splitTheRun(r, SplitFacts{r.cfgPath,
                            lockoutUser(r.info.userName, r.info.userNameKey, callerNode(r.info))});
  // Which device the caller's line is, and why: a COM port that a host's
  // stdio caller should have been is the machine's own serial port.
  std::string lineText;
  step([&] { lineText = chosenLineText(); });
  if (test([&] { return !lineText.empty(); })) step([&] { printLine(lineText); });
  noteDefaultLine(r.port);
  bool opened = true;
  step([&] { opened = openPort(r.port); });
  if (test([&] { return !opened; })) {
    // The door could neither check nor hang up this caller, and the BBS
    // takes a plain exit as a pass: say so and exit with a failure status.
    step([] { printLine("Cannot open the caller's line: " + portOpenError()); });
    noteLogCause(0, portOpenError());
    endProgram(RunOutcome::kCouldNotRun);
  }
  if (test([&] { return r.port == 0; })) step([] { setCarrierWatch(0); });
  if (localLogonWithoutKeyboard(r.port == 0)) {
    wipeSecrets();
    failureEnding(r.port);
  }
  // Nothing has been read from the caller yet.
  enterLineSandbox(r.config, judgeLineOpen());

  r.stage = 16;
  armCarrierLoss(carrierLost);
}

void showPrompt() {
  DoorRun& r = theRun;
  r.stage = 17;
  // A user locked out by earlier refusals is refused before the prompt.
  if (judgeRefusesAtOnce()) {
    wipeSecrets();
    failureEnding(r.port);
  }
  dropTypeAhead();
  showScreen(r.config.promptFiles[2], r.config.promptFiles[r.screenSet]);
}

// Each try is judged where line 4 and the keys are: right ends the run
// with the access screen, wrong is erased.
void takeTries() {
  DoorRun& r = theRun;
  r.stage = 18;
  for (int tryNumber = 1; test([&] { return tryNumber <= r.config.tries; }); ++tryNumber) {
    r.tryNumber = static_cast<int16_t>(tryNumber);
    noteLogTries(tryNumber);
    attempt = readAttempt(r.config.mask);
    if (judgeAccepts(tryNumber, attempt)) {
      wipeSecrets();
      showScreen(r.config.accessFiles[2], r.config.accessFiles[r.screenSet]);
      endRun(RunOutcome::kLetThrough);
    }
    eraseAttempt(attempt);
    wipeText(attempt);
  }
}

[[noreturn]] void refuseCaller() {
  theRun.stage = 19;
  wipeSecrets();
  failureEnding(theRun.port);
}

}  // namespace

void run(const std::string& commandTail) {
  startRun();
  armRunTimer();
  findConfiguration(commandTail);
  readFirstBatches();
  takeLocalPass();
  takeLevelPass();
  readTheRest();
  checkWhatTheTriesNeed();
  openCallersLine();
  showPrompt();
  takeTries();
  refuseCaller();
}

void fatalError(const std::string& what) {
  beginEnding();
  printLine("");
  printText(what);
  printText(" in stage");
  printNumber(static_cast<int16_t>(theRun.stage));
  printLine("");
  if (!consoleRedirected()) {
    printLine("Hit any key to return to system");
    while (!pollKey().empty()) {
    }
    // Bounded by the run timer: an unattended console must not hold the
    // caller's line open for ever.
    const int64_t deadline = timerDeadline();
    while (pollKey().empty() && clockTick() < deadline) waitForEvent(deadline, kWakeOnKey);
  }
  closePort();
  noteLogCause(0, what + " in stage " + std::to_string(theRun.stage));
  endProgram(RunOutcome::kCouldNotRun);
}
