// One-time codes on the real door, against an independent implementation:
// codes computed by oathtool (Debian's oathtool) for the door's clock at the
// moment they are typed. The codes of the step now and of the step either
// side are taken, those two steps away refused, the same code twice refused
// on the second run as a replay; tolvane-passwd --key makes keys oathtool
// agrees with; the keys file's faults are start-up errors naming their
// line; refused codes bring the lockout. Without oathtool the tests that
// need it are skipped.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_fixture.h"
#include "gtest/gtest.h"
#include "harness.h"

namespace {

constexpr int kWaitMs = 20000;
// "12345678901234567890", 160 bits.
const std::string kSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// What `command` prints on standard output, its last line end dropped.
std::string outputOf(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool haveOathtool() {
  static const bool found = outputOf("oathtool --version 2>/dev/null").rfind("oathtool", 0) == 0;
  return found;
}

// oathtool's code of `secret` for the moment `seconds` from now, of a key
// that `options` describe (SHA1, 6 digits, 30 seconds by default).
std::string oathCode(const std::string& secret, int seconds,
                     const std::string& options = "--totp") {
  const long at = static_cast<long>(std::time(nullptr)) + seconds;
  return outputOf("oathtool -b " + options + " -N @" + std::to_string(at) + " " + secret);
}

// Waits until the step now has at least `margin` seconds left, so that a
// code computed now is still of the same step when the door checks it.
void waitForRoomInStep(int period, int margin) {
  while (period - std::time(nullptr) % period < margin)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The console's text without its line ends, which it also puts where a
// long line wraps.
std::string unwrapped(const std::string& console) {
  std::string text;
  for (size_t at = 0; at < console.size(); ++at) {
    if (console.compare(at, 2, "\r\n") == 0) {
      ++at;
      continue;
    }
    text += console[at];
  }
  return text;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class OneTimeCodeGate : public DoorFixture<> {
 protected:
  void SetUp() override {
    DoorFixture<>::SetUp();
    run.files.config[3] = "LARKSPUR";  // a password no message of the keys holds
    run.files.config[4] = "1";         // one try a run
    keysPath = run.files.dir + "/tolvane.keys";
    run.env = {{"TOLVANE_KEYS", keysPath},
               {"TOLVANE_LOG", run.files.dir + "/tolvane.log"},
               {"TOLVANE_CODES_DIR", run.files.dir + "/codes"}};
    clearCodes();
  }
  // The machine's state directory, holding no record of codes yet.
  void clearCodes() {
    std::filesystem::remove_all(run.files.dir + "/codes");
    std::filesystem::create_directory(run.files.dir + "/codes");
  }
  void writeKeys(const std::string& text, mode_t mode = 0600) {
    std::ofstream(keysPath, std::ios::binary) << text;
    chmod(keysPath.c_str(), mode);
  }
  void writeJohnsKey() {
    writeKeys("John Caller\totpauth://totp/BBS:John%20Caller?secret=" + kSecret + "\n");
  }
  // One run in which the caller types what `typed` gives at the prompt;
  // answers the exit status.
  int runTyping(const std::function<std::string()>& typed) {
    finishDoor(door);
    start();
    const std::string prompt = screenAsSent(run.files.screens[1]);
    if (!pumpUntil(
            door, [&] { return contains(door.callerOut.data, prompt); }, kWaitMs))
      return -1;
    if (!typeAttempt(door, door.caller, typed() + "\r", door.callerOut, "*")) return -1;
    if (!waitExit(door, kWaitMs)) return -1;
    return WIFEXITED(door.status) ? WEXITSTATUS(door.status) : -1;
  }
  std::string lastLogLine() const {
    std::string log = readWhole(run.files.dir + "/tolvane.log");
    if (!log.empty() && log.back() == '\n') log.pop_back();
    return log.substr(log.find_last_of('\n') + 1);
  }
  std::string keysPath;
};

TEST_F(OneTimeCodeGate, TheCodesOfTheStepNowAndEitherSideAreTakenTwoStepsAwayRefused) {
  if (!haveOathtool()) GTEST_SKIP() << "no oathtool";
  struct Row {
    const char* sentence;
    int steps;  // from the step now
    int status;
  };
  const Row rows[] = {
      {"the code of the step now", 0, 0},
      {"the code of the step before", -1, 0},
      {"the code of the step after", 1, 0},
      {"two steps back", -2, 2},
      {"two steps ahead", 2, 2},
  };
  writeJohnsKey();
  for (const Row& row : rows) {
    // A record of its own for each row: a code taken closes the steps
    // before it.
    clearCodes();
    const int status = runTyping([&] {
      waitForRoomInStep(30, 5);
      return oathCode(kSecret, row.steps * 30);
    });
    EXPECT_EQ(status, row.status) << row.sentence << "\n" << door.operatorOut.data;
    EXPECT_EQ(contains(door.callerOut.data, "ANSI access two"), row.status == 0) << row.sentence;
  }
}

TEST_F(OneTimeCodeGate, KeysOfEveryAlgorithmLengthAndPeriodTakeTheirCodes) {
  if (!haveOathtool()) GTEST_SKIP() << "no oathtool";
  struct Row {
    const char* parameters;
    int period;
    const char* oathOptions;
  };
  const Row rows[] = {
      {"&algorithm=SHA256&digits=8", 30, "--totp=sha256 -d 8"},
      {"&algorithm=SHA512&digits=7&period=60", 60, "--totp=sha512 -d 7 -s 60s"},
      {"&period=15", 15, "--totp -s 15s"},
  };
  for (const Row& row : rows) {
    // One secret is one record, whatever its parameters.
    clearCodes();
    writeKeys("John Caller\totpauth://totp/x?secret=" + kSecret + row.parameters + "\n");
    const int status = runTyping([&] {
      waitForRoomInStep(row.period, 5);
      return oathCode(kSecret, 0, row.oathOptions);
    });
    EXPECT_EQ(status, 0) << row.parameters << "\n"
                         << door.operatorOut.data << "\n"
                         << door.callerOut.data;
  }
}

TEST_F(OneTimeCodeGate, TheSameCodeTwiceIsRefusedTheSecondTimeAsAReplay) {
  if (!haveOathtool()) GTEST_SKIP() << "no oathtool";
  writeJohnsKey();
  std::string code;
  EXPECT_EQ(runTyping([&] {
              waitForRoomInStep(30, 10);
              return code = oathCode(kSecret, 0);
            }),
            0);
  EXPECT_FALSE(contains(lastLogLine(), "replayed")) << lastLogLine();
  EXPECT_EQ(runTyping([&] { return code; }), 2);
  EXPECT_TRUE(contains(lastLogLine(), "outcome=refused status=2 ")) << lastLogLine();
  EXPECT_TRUE(contains(lastLogLine(), " replayed=yes")) << lastLogLine();
  EXPECT_TRUE(contains(door.operatorOut.data,
                       "Code replayed for JOHN CALLER: someone may be reading the line"))
      << door.operatorOut.data;
}

TEST_F(OneTimeCodeGate, TheLine4PasswordIsNoWayInForACallerWithAKey) {
  writeJohnsKey();
  EXPECT_EQ(runTyping([] { return std::string("larkspur"); }), 2);
  run.files.info[1] = "JANE DOE";
  EXPECT_EQ(runTyping([] { return std::string("larkspur"); }), 0) << "Jane has no key";
}

TEST_F(OneTimeCodeGate, RefusedCodesLockTheUserOutAfterFiveInFifteenMinutes) {
  writeJohnsKey();
  for (int attempt = 0; attempt < 5; ++attempt)
    EXPECT_EQ(runTyping([] { return std::string("000000"); }), 2) << "run " << attempt;
  finishDoor(door);
  start();
  EXPECT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused));
  EXPECT_TRUE(contains(door.operatorOut.data, "JOHN CALLER is locked out until "))
      << door.operatorOut.data;
  EXPECT_EQ(door.callerOut.data, "") << "no prompt";
  EXPECT_TRUE(contains(lastLogLine(), "lockout=yes")) << lastLogLine();
}

// Each fault: the start-up ends with status 4 before the caller's line
// opens, and the one line naming the file and the line is on the console
// and in the log.
TEST_F(OneTimeCodeGate, EveryFaultOfTheKeysFileIsAStartUpErrorNamingItsLine) {
  struct Row {
    const char* sentence;
    std::string text;
    mode_t mode;
    std::string problem;
  };
  const std::string john = "John Caller\totpauth://totp/x?secret=" + kSecret + "\n";
  const Row rows[] = {
      {"a keys file others may read", john, 0644,
       ": others than its owner may read or write it (mode 0644); the gate takes its keys only "
       "from a file its owner alone can use (chmod 600)"},
      {"a line that does not parse", "# keys\n" + john + "Jane Doe otpauth://totp/x\n", 0600,
       " line 3: no TAB between the user's name and the key"},
      {"a short secret", "John Caller\totpauth://totp/x?secret=GEZDGNBVGY3TQOJ\n", 0600,
       " line 1: the key's secret is shorter than 80 bits (16 base32 characters)"},
      {"a period out of range", "John Caller\totpauth://totp/x?secret=" + kSecret + "&period=5\n",
       0600, " line 1: the key's period= is not 15 to 120 seconds"},
  };
  for (const Row& row : rows) {
    writeKeys(row.text, row.mode);
    finishDoor(door);
    start();
    EXPECT_TRUE(waitExit(door, kWaitMs)) << row.sentence;
    EXPECT_TRUE(exitedWith(door, RunOutcome::kStartupError)) << row.sentence;
    EXPECT_TRUE(contains(unwrapped(door.operatorOut.data), keysPath + row.problem + "Exiting"))
        << row.sentence << "\n"
        << door.operatorOut.data;
    EXPECT_TRUE(contains(door.operatorOut.data, "Exiting on error 3")) << row.sentence;
    EXPECT_EQ(door.callerOut.data, "") << row.sentence << ": the line never opened";
    EXPECT_TRUE(contains(lastLogLine(), " status=4 ")) << lastLogLine();
    EXPECT_TRUE(contains(lastLogLine(), " error=3 ")) << lastLogLine();
    EXPECT_TRUE(contains(lastLogLine(), " cause=\"" + keysPath + row.problem)) << lastLogLine();
    EXPECT_FALSE(contains(door.operatorOut.data + lastLogLine(), "GEZDGNBV")) << row.sentence;
  }
}

TEST_F(OneTimeCodeGate, AKeysFileTheDoorCannotReadIsAStartUpError) {
  writeJohnsKey();
  if (getuid() == 0) {
    run.runAsUser = 65534;  // root reads anything; an ordinary user cannot read root's file
  } else {
    chmod(keysPath.c_str(), 0);
  }
  start();
  EXPECT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kStartupError));
  EXPECT_TRUE(
      contains(unwrapped(door.operatorOut.data), keysPath + ": Path/File access errorExiting"))
      << door.operatorOut.data;
}

// tolvane-passwd --key on a pipe: the keys file's line alone, with a fresh
// key of 160 bits each time, whose codes oathtool agrees with and the door
// takes.
TEST_F(OneTimeCodeGate, AKeyFromTolvanePasswdIsOneOathtoolAndTheDoorAgreeOn) {
  const std::string line = outputOf(std::string(TOLVANE_PASSWD_BINARY) +
                                    " --key ' John Caller ' --issuer 'Dragon BBS' 2>&1");
  const std::string head = "John Caller\totpauth://totp/Dragon%20BBS:John%20Caller?secret=";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  const std::string secret = line.substr(head.size(), 32);
  EXPECT_EQ(line, head + secret + "&issuer=Dragon%20BBS") << "the secret is 32 base32 characters";
  EXPECT_NE(outputOf(std::string(TOLVANE_PASSWD_BINARY) + " --key 'John Caller'"),
            "John Caller\totpauth://totp/John%20Caller?secret=" + secret)
      << "a new key every time";
  writeKeys(line + "\n");
  if (!haveOathtool()) GTEST_SKIP() << "no oathtool";
  EXPECT_EQ(runTyping([&] {
              waitForRoomInStep(30, 5);
              return oathCode(secret, 0);
            }),
            0)
      << door.operatorOut.data;
}

TEST(TolvanePasswdKey, RefusesANameTheKeysFileCannotHold) {
  for (const char* name : {"", "   ", "John\tCaller", "#John"}) {
    const std::string command =
        std::string(TOLVANE_PASSWD_BINARY) + " --key '" + name + "' >/dev/null 2>&1; echo $?";
    EXPECT_EQ(outputOf(command), "1") << "'" << name << "'";
  }
  EXPECT_EQ(outputOf(std::string(TOLVANE_PASSWD_BINARY) +
                     " --key John --issuer 'A:B' >/dev/null 2>&1; echo $?"),
            "1")
      << "a colon would split the app's label";
  EXPECT_EQ(outputOf(std::string(TOLVANE_PASSWD_BINARY) + " --key >/dev/null 2>&1; echo $?"), "2");
}

// On a terminal in a UTF-8 locale the URI is also drawn as a QR code, on
// standard error's terminal when the line goes to a file; in another
// locale the URI is shown alone.
TEST(TolvanePasswdKey, OnATerminalShowsTheKeyAsAQrCode) {
  struct Row {
    const char* sentence;
    const char* locale;
    bool lineToFile;
    bool drawn;
  };
  const Row rows[] = {
      {"the line and the drawing on the terminal", "C.UTF-8", false, true},
      {"the line to a file, the drawing on the terminal", "C.UTF-8", true, true},
      {"no UTF-8: the URI alone", "C", false, false},
  };
  for (const Row& row : rows) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char pattern[] = "/tmp/tolvane-key-XXXXXX";
    const int file = mkstemp(pattern);
    ASSERT_GE(file, 0);
    std::vector<std::string> env = childEnvironment();
    for (std::string& entry : env)
      if (entry == "LC_ALL=C") entry = std::string("LC_ALL=") + row.locale;
    std::vector<char*> envp = execPointers(env);
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(slave, 0);
      dup2(row.lineToFile ? file : slave, 1);
      dup2(slave, 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      execle(TOLVANE_PASSWD_BINARY, TOLVANE_PASSWD_BINARY, "--key", "John Caller",
             static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    close(slave);
    close(file);
    std::string shown;
    char buffer[4096];
    for (;;) {
      pollfd watch{master, POLLIN, 0};
      if (poll(&watch, 1, kWaitMs) <= 0) break;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, size_t(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    const std::string written = readWhole(pattern);
    std::remove(pattern);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.sentence;
    const std::string uriHead = "otpauth://totp/John%20Caller?secret=";
    const std::string& lineSide = row.lineToFile ? written : shown;
    EXPECT_TRUE(contains(lineSide, "John Caller\t" + uriHead)) << row.sentence << ": " << lineSide;
    if (row.lineToFile) {
      EXPECT_EQ(countOf(written, "\n"), 1u) << "the file has the line alone";
    }
    EXPECT_TRUE(contains(shown, "For the authenticator app on John Caller's phone:"))
        << row.sentence << ": " << shown;
    // The finder patterns' rows of seven dark modules, in half blocks.
    const std::string darkRow = "\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80";
    EXPECT_EQ(contains(shown, darkRow), row.drawn) << row.sentence << ": " << shown;
    EXPECT_EQ(contains(shown, "\x1b[30;47m"), row.drawn)
        << row.sentence << ": dark on light, whatever the terminal's own colours";
    EXPECT_EQ(countOf(shown, uriHead), row.drawn ? (row.lineToFile ? 0u : 1u) : 2u)
        << row.sentence << ": without a drawing the URI is shown alone";
  }
}

}  // namespace
