// The password is never shown, sent or printed. Every end-to-end run has
// the harness look, when it is finished, for the configured password and
// every attempt typed, on the caller's line, the operator's terminal and
// standard error; the runs here go by every route a password could take to
// a screen: each kind of line, the local keyboard, every kind of wrong try,
// an empty mask, the endings and a start-up failure. Their passwords occur
// in no screen, so that a secret that showed could not be the screen's own.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "parallel_runs.h"

namespace {

constexpr int kWaitMs = 20000;

const std::string kPassword = "LARKSPUR";

const char* const kAccess = "ANSI access two";
const char* const kFailure = "Password Incorrect, Dropping Carrier";
const char* const kLocalFailure = "Local Password Incorrect, Exiting";

enum class Side { kComPty, kStdio, kTelnet, kLocal };

struct Exposure {
  const char* says;
  Side side;
  std::string mask;
  int tries;
  std::vector<std::string> attempts;  // typed in order, each ended by Enter
  // What the operator is told at the end; none when the door is killed
  // (SIGTERM after the first attempt's keys, before its Enter).
  const char* told;
};

const Exposure kExposures[] = {
    {"a remote caller's wrong tries of every kind, then the password",
     Side::kComPty,
     "*",
     6,
     // one more letter, one fewer, more than twenty keys, backspaced, in
     // lower case with a control key among them, and right
     {"larkspurs", "larkspu", "delphiniumsandlarkspurs", "lark\b\b\bilac", "Lark\x01spur"},
     kAccess},
    {"the same on standard input and output, a cooked pty",
     Side::kStdio,
     "*",
     6,
     {"larkspurs", "larkspu", "delphiniumsandlarkspurs", "lark\b\b\bilac", "Lark\x01spur"},
     kAccess},
    {"the same over a telnet socket",
     Side::kTelnet,
     "*",
     6,
     {"larkspurs", "larkspu", "delphiniumsandlarkspurs", "lark\b\b\bilac", "Lark\x01spur"},
     kAccess},
    {"the operator typing at the local keyboard",
     Side::kLocal,
     "*",
     3,
     {"foxgloves", "larkspur"},
     kAccess},
    {"a remote caller failing every try",
     Side::kComPty,
     "*",
     3,
     {"hollyhock", "snapdragon", "larkspurr"},
     kFailure},
    {"the operator failing every try",
     Side::kLocal,
     "*",
     2,
     {"hollyhock", "snapdragon"},
     kLocalFailure},
    {"a mask of the password's own letters",
     Side::kComPty,
     "LK",
     3,
     {"columbine", "larkspur"},
     kAccess},
    {"an empty mask, which echoes nothing",
     Side::kComPty,
     "",
     3,
     {"columbine", "larkspur"},
     kAccess},
    {"a caller killed in the middle of an attempt on a cooked pty",
     Side::kStdio,
     "*",
     3,
     {"larkspur"},
     nullptr},
};

// What the door holds of an attempt: keys upper-cased, control keys
// dropped, backspaces applied, twenty at most.
std::string asHeld(const std::string& typed) {
  std::string held;
  for (char c : upperCased(typed)) {
    if (c == '\b') {
      if (!held.empty()) held.pop_back();
    } else if (static_cast<unsigned char>(c) >= 32 && held.size() < 20) {
      held.push_back(c);
    }
  }
  return held;
}

struct Exposed {
  DoorStart start;
  Door door;
  const Exposure& e;

  explicit Exposed(const Exposure& exposure) : e(exposure) {
    start.files = makeDoorDirectory();
    start.files.config[3] = kPassword;
    start.files.config[4] = std::to_string(e.tries);
    start.files.config[5] = e.mask;
    switch (e.side) {
      case Side::kComPty:
        break;
      case Side::kStdio:
        start.operatorSide = OperatorSide::kCallerStdio;
        start.env.push_back({"TOLVANE_COM1", "stdio"});
        break;
      case Side::kTelnet: {
        callerOnSocket(start, "telnet:");
        break;
      }
      case Side::kLocal:
        start.files.info[4] = "0";
        start.callerPty = false;
        break;
    }
  }
  ~Exposed() {
    finishDoor(door);
    removeDoorDirectory(start.files);
  }
  int keyboard() const { return e.side == Side::kLocal ? door.operatorMaster : door.caller; }
  Capture& echoes() { return e.side == Side::kLocal ? door.operatorOut : door.callerOut; }
  const Capture& messages() const {
    return e.side == Side::kStdio ? door.errOut : door.operatorOut;
  }
  bool sees(const Capture& c, const std::string& text) {
    return pumpUntil(
        door, [&] { return contains(c.data, text); }, kWaitMs);
  }
  bool keys(const std::string& text) {
    return write(keyboard(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The attempt's keys, once the attempt listens; without its Enter. With
  // no mask there is no echo to wait for: a door asleep after the screen or
  // erase before the attempt is waiting for its keys.
  bool typeKeys(const std::string& text) {
    door.secrets.push_back(text);
    door.secrets.push_back(asHeld(text));
    if (!e.mask.empty()) return typeAttempt(door, keyboard(), text, echoes(), e.mask);
    return pumpUntilAsleep(door, kWaitMs) && keys(text);
  }
};

TEST(PasswordSecrecy, NoRouteShowsThePasswordOrAnAttemptOnAnySide) {
  runInParallel(std::size(kExposures), [](size_t i) {
    const Exposure& e = kExposures[i];
    Exposed x(e);
    const std::string prompt = screenAsSent(x.start.files.screens[1]);
    ASSERT_TRUE(x.start.files.dir.size() > 0) << e.says;
    writeDoorFiles(x.start.files);
    x.door = startDoor(x.start);
    ASSERT_GT(x.door.pid, 0) << e.says;
    ASSERT_TRUE(x.sees(x.echoes(), prompt)) << e.says;

    for (size_t a = 0; a < e.attempts.size(); ++a) {
      const std::string& attempt = e.attempts[a];
      ASSERT_TRUE(x.typeKeys(attempt)) << e.says << ": attempt " << a + 1;
      if (e.told == nullptr) {
        ASSERT_TRUE(pumpUntil(
            x.door, [&] { return countOf(x.echoes().data, e.mask) == asHeld(attempt).size(); },
            kWaitMs));
        kill(x.door.pid, SIGTERM);
        break;
      }
      // A telnet client ends a line with CR LF, which the door reads as CR.
      ASSERT_TRUE(x.keys(e.side == Side::kTelnet ? "\r\n" : "\r")) << e.says;
      // A wrong try is over when its erase has gone out; the last one
      // leads to an ending instead.
      if (asHeld(attempt) != kPassword && a + 1 < e.attempts.size()) {
        const size_t n = asHeld(attempt).size();
        const std::string erase = std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b');
        const size_t before = countOf(x.echoes().data, erase);
        ASSERT_TRUE(pumpUntil(
            x.door, [&] { return countOf(x.echoes().data, erase) > before; }, kWaitMs))
            << e.says << ": attempt " << a + 1 << " is erased";
      }
    }
    ASSERT_TRUE(waitExit(x.door, kWaitMs)) << e.says;

    if (e.told == nullptr) {
      EXPECT_TRUE(WIFSIGNALED(x.door.status) && WTERMSIG(x.door.status) == SIGTERM) << e.says;
      EXPECT_TRUE(sameModes(x.door.callerModesAtStart, terminalModes(x.door.caller)))
          << e.says << ": the caller's pty echoes again only as it did before";
    } else {
      // Let through with status 0; refused, remote or local, with 2.
      const int status = e.told == kAccess ? 0 : 2;
      EXPECT_TRUE(WIFEXITED(x.door.status) && WEXITSTATUS(x.door.status) == status) << e.says;
      EXPECT_TRUE(contains(x.messages().data, e.told)) << e.says;
    }

    // The check means something only for secrets no screen holds.
    for (const std::string& secret : x.door.secrets) {
      for (const std::string& screen : x.start.files.screens) {
        EXPECT_FALSE(secret.size() >= 4 && contains(upperCased(screen), upperCased(secret)))
            << e.says << ": a screen holds \"" << secret << "\"";
      }
    }
    EXPECT_EQ(secretShown(x.door), "") << e.says;
  });
}

TEST(PasswordSecrecy, AStartUpFailureAfterThePasswordWasReadDoesNotPrintIt) {
  DoorStart start;
  start.files = makeDoorDirectory();
  start.files.config[3] = kPassword;
  start.files.config[10] = start.files.dir + "/GONE.ANS";
  start.operatorSide = OperatorSide::kRedirected;
  start.callerPty = false;
  writeDoorFiles(start.files);
  Door door = startDoor(start);
  ASSERT_GT(door.pid, 0);
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(contains(door.operatorOut.data, "Exiting on error 3"));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kStartupError));
  EXPECT_EQ(secretShown(door), "");
  finishDoor(door);
  removeDoorDirectory(start.files);
}

// The soft and hard core file size limits of process `pid`, as
// /proc/PID/limits gives them ("unlimited" or a number), or "" when unread.
std::string coreLimits(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string text;
  while (std::getline(limits, text)) {
    if (text.rfind("Max core file size", 0) != 0) continue;
    std::istringstream fields(text.substr(18));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return "";
}

// With core dumps allowed as far as the shell allows them, a door killed
// at the prompt would leave the password in a core file; and a dumpable
// process's memory can be read by other programs of its user. The running
// door has a core file size limit of 0 and is not dumpable, which shows as
// its /proc files belonging to root instead of the user it runs as (a root
// test runs it as an ordinary user for that); killed by SIGQUIT, it leaves
// no core behind.
TEST(PasswordSecrecy, TheRunningDoorLeavesNoCoreFileAndIsNotDumpable) {
  DoorStart start;
  start.files = makeDoorDirectory();
  start.files.config[3] = kPassword;
  start.coreDumpsAllowed = true;
  const int user = getuid() == 0 ? 65534 : -1;
  start.runAsUser = user;
  ASSERT_TRUE(callerOnSocket(start, "fd:"));
  writeDoorFiles(start.files);
  Door door = startDoor(start);
  ASSERT_GT(door.pid, 0);
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, screenAsSent(start.files.screens[1])); },
      kWaitMs))
      << "the door reached the prompt";
  EXPECT_EQ(coreLimits(door.pid), "0 0");
  struct stat entry {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(door.pid) + "/status").c_str(), &entry), 0);
  EXPECT_EQ(entry.st_uid, 0u) << "the door's memory is its user's to read: it is dumpable";
  EXPECT_NE(user < 0 ? getuid() : static_cast<uid_t>(user), 0u) << "the check needs a user";

  kill(door.pid, SIGQUIT);
  ASSERT_TRUE(waitExit(door, kWaitMs));
  ASSERT_TRUE(WIFSIGNALED(door.status) && WTERMSIG(door.status) == SIGQUIT) << door.status;
  EXPECT_FALSE(WCOREDUMP(door.status)) << "the door dumped core";
  for (const auto& file : std::filesystem::directory_iterator(start.files.dir)) {
    EXPECT_NE(file.path().filename().string().rfind("core", 0), 0u) << file.path();
  }
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)));
  finishDoor(door);
  removeDoorDirectory(start.files);
}

// The check itself: a secret that shows is found on whichever side, in
// whatever case; one too short, or one a screen holds, is not looked for.
TEST(PasswordSecrecy, TheCheckFindsASecretOnEachSideInAnyCase) {
  struct Row {
    const char* says;
    std::string secret;
    std::string caller, operatorOut, err;
    bool found;
  };
  const Row rows[] = {
      {"on the caller's line", "LARKSPUR", "xxLARKSPURxx", "", "", true},
      {"on the operator's terminal, in lower case", "LARKSPUR", "", "larkspur", "", true},
      {"on standard error, typed in lower case", "larkspur", "", "", "..LarkSpur..", true},
      {"a secret of three bytes", "LAR", "LAR", "LAR", "LAR", false},
      {"a secret the prompt screen itself holds", "ANSI PROMPT", "ANSI prompt two", "", "", false},
      {"nowhere", "LARKSPUR", "LARK SPUR", "*******", "", false},
  };
  const DoorDirectory files = makeDoorDirectory();
  removeDoorDirectory(files);
  for (const Row& row : rows) {
    Door door;
    door.screens = files.screens;
    door.secrets = {row.secret};
    door.callerOut.data = row.caller;
    door.operatorOut.data = row.operatorOut;
    door.errOut.data = row.err;
    EXPECT_EQ(!secretShown(door).empty(), row.found) << row.says;
  }
}

}  // namespace
