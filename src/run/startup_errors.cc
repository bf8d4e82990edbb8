// Start-up failures are the operator's business: the caller's line is not
// open yet, so everything here goes to the local console only.
#include "run/startup_errors.h"

#include <string>

#include "base/shown_text.h"
#include "caller/endings.h"
#include "caller/run_log.h"
#include "console/console.h"
#include "console/speaker.h"
#include "files/drop_file.h"
#include "files/file_numbers.h"
#include "files/file_probe.h"
#include "files/text_record_reader.h"
#include "step/step.h"

// TOLVANE_VERSION comes from the build, which states the version once.
const char* const kBannerLine = "Tolvane version " TOLVANE_VERSION "  password gate for BBS doors";

namespace {

void line(const std::string& text) {
  step([&] { printLine(text); });
}

void text(const std::string& item) {
  step([&] { printText(item); });
}

// Paths as a report shows them (terminal/shown_text.h): the configuration's
// line 1 also up to where its first control byte stood, which the read may
// have dropped (a NUL), so that a line run on into the password is cut there.
std::string shown(const std::string& path) { return shownPath(path); }

std::string shownInfoPath(const StartupFacts& facts) {
  if (facts.infoPathClean >= facts.infoPath.size()) return shownPath(facts.infoPath);
  const std::string clean = facts.infoPath.substr(0, facts.infoPathClean);
  const std::string shownClean = shownPath(clean);
  return shownClean == clean ? clean + "..." : shownClean;
}

// What made the probe answer 0 when a read error caught before it did, not
// a missing file: the file as the configuration names it, the line and the
// error's text, as in "SFDOORS.DAT line 11: Input past end of file". Empty
// when the probe found the file missing.
std::string causeText(const StartupFacts& facts) {
  const RunTimeError* cause = probeCause();
  if (cause == nullptr) return "";
  std::string where;
  if (cause->fileNumber == kConfigFile) where = shown(facts.cfgName);
  if (cause->fileNumber == kInfoFile) where = shownInfoPath(facts);
  if (!where.empty() && cause->line > 0) where += " line " + std::to_string(cause->line);
  return (where.empty() ? "" : where + ": ") + cause->message();
}

// The run's record says what went wrong: the cause, or else the missing
// file as the report names it.
[[noreturn]] void exitOnError(int16_t code, const StartupFacts& facts, const std::string& missing) {
  step([] { closeAllFiles(); });
  const std::string caught = causeText(facts);
  const std::string cause = caught.empty() ? facts.displayMissing : caught;
  if (!cause.empty()) line(cause);
  noteLogCause(code, cause.empty() ? missing : cause);
  text("Exiting on error");
  step([&] { printNumber(code); });
  line("");
  endProgram(RunOutcome::kStartupError);
}

}  // namespace

void chimeAndBanner() {
  step([] { soundTone(2000, 1); });
  step([] { soundTone(1000, 1); });
  step([] { soundTone(2000, 1); });
  line(kBannerLine);
}

namespace {

const char* const kUsageLines[] = {
    "Usage:",
    "",
    "TOLVANE <Configuration File>",
    "",
    "Example:  TOLVANE TOLVANE.CFG  or  TOLVANE C:\\SF\\PASSWORD\\TOLVANE2.CFG",
};

}  // namespace

void printUsage() {
  for (const char* usage : kUsageLines) line(usage);
}

std::string helpText() {
  std::string help;
  for (const char* usage : kUsageLines) help += std::string(usage) + "\n";
  help +=
      "\n"
      "Runs the gate that the configuration file describes, for the caller that\n"
      "the BBS's door information file names; see tolvane(1) and tolvane.cfg(5).\n"
      "tolvane --help shows this text, tolvane --version the version.\n"
      "\n"
      "Exit status: 0 let through, 1 could not run, 2 refused, 3 hung up,\n"
      "4 a start-up error. Run the protected door on status 0 alone.\n";
  return help;
}

int16_t startupErrorNumber(StartupError error) {
  switch (error) {
    case StartupError::kConfigMissing:
      return 1;
    case StartupError::kInfoMissing:
    case StartupError::kWrongNode:
      return 2;
    case StartupError::kDisplayFileMissing:
    case StartupError::kBadPasswordHash:
    case StartupError::kBadKeysFile:
    case StartupError::kBadTries:
      return 3;
  }
  return 3;
}

void reportStartupError(StartupError error, const StartupFacts& facts) {
  const std::string cfgName = shown(facts.cfgName);
  // What the run's record names when no read error caught before says more.
  std::string missing;
  switch (error) {
    case StartupError::kConfigMissing:
      chimeAndBanner();
      line("");
      text("Configuration file:  ");
      text(cfgName);
      line(" not found.");
      line("");
      printUsage();
      line("");
      missing = "Configuration file " + cfgName + " not found";
      break;
    case StartupError::kInfoMissing: {
      // Named for its own kind: the name the configuration gives picks the
      // format, so the sysop sees which file the gate looked for.
      const std::string kind = dropKindName(facts.format, facts.infoPath);
      chimeAndBanner();
      line("");
      text(kind + " not found at ");
      line(shownInfoPath(facts));
      line("");
      text("Change first line of ");
      text(cfgName);
      line(" to complete path and name of " + kind);
      line("");
      line("Example:  C:\\SF\\" + kind);
      line("");
      missing = kind + " not found at " + shownInfoPath(facts);
      break;
    }
    case StartupError::kDisplayFileMissing:
      line("");
      line("One or more display files not found.  Make sure configuration file");
      text(cfgName);
      line(" contains the complete path and names of these files.");
      line("");
      missing = "One or more display files not found";
      break;
    case StartupError::kBadPasswordHash:
      line("");
      text(cfgName);
      line(" line 4: " + facts.hashProblem);
      line("");
      missing = cfgName + " line 4: " + facts.hashProblem;
      break;
    case StartupError::kWrongNode:
      if (!facts.bannerShown) chimeAndBanner();
      line("");
      line(shown(facts.nodeProblem));
      line("");
      missing = shown(facts.nodeProblem);
      break;
    case StartupError::kBadKeysFile:
      line("");
      line(facts.keysProblem);
      line("");
      missing = facts.keysProblem;
      break;
    case StartupError::kBadTries:
      line("");
      line(facts.triesProblem);
      line("");
      missing = facts.triesProblem;
      break;
  }
  exitOnError(startupErrorNumber(error), facts, missing);
}
