// Hashed passwords end to end: tolvane-passwd on a pipe and on a terminal,
// its hashes checked by an independent implementation (the Python argon2
// module, when a python3 with it is installed; those checks are skipped
// otherwise), and the real door letting through the password of a hash made
// by either and refusing every other.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "run_program.h"

namespace {

constexpr int kWaitMs = 20000;

// A python3 that has the argon2 module, or empty.
const std::string& argon2Python() {
  static const std::string found = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      if (runProgram({candidate, "-c", "import argon2"}, "").status == 0) return candidate;
    }
    return "";
  }();
  return found;
}

bool pythonVerifies(const std::string& hash, const std::string& password) {
  const Finished run = runProgram({argon2Python(), "-c",
                                   "import sys, argon2\n"
                                   "try:\n"
                                   "    argon2.PasswordHasher().verify(sys.argv[1], sys.argv[2])\n"
                                   "except argon2.exceptions.VerifyMismatchError:\n"
                                   "    sys.exit(1)\n",
                                   hash, password},
                                  "");
  EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
  return run.status == 0;
}

std::string pythonHash(const std::string& password) {
  const Finished run =
      runProgram({argon2Python(), "-c",
                  "import sys, argon2\n"
                  "print(argon2.PasswordHasher(time_cost=2, memory_cost=19456, parallelism=1)"
                  ".hash(sys.argv[1]))",
                  password},
                 "");
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out.substr(0, run.out.find('\n'));
}

bool looksLikeANewHash(const std::string& line) {
  const std::string head = "$argon2id$v=19$m=19456,t=2,p=1$";
  // 16 bytes of salt and 32 of hash: 22 and 43 base64 characters.
  return line.rfind(head, 0) == 0 && line.size() == head.size() + 22 + 1 + 43 &&
         line[head.size() + 22] == '$';
}

TEST(TolvanePasswd, ItsHashIsOfThePasswordInCapitalsWithAFreshSaltEveryTime) {
  const Finished first = runProgram({TOLVANE_PASSWD_BINARY}, "Dragon\n");
  const Finished second = runProgram({TOLVANE_PASSWD_BINARY}, "Dragon\n");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(first.err.empty()) << first.err;
  ASSERT_EQ(first.out.back(), '\n');
  const std::string hash = first.out.substr(0, first.out.size() - 1);
  EXPECT_TRUE(looksLikeANewHash(hash)) << hash;
  EXPECT_NE(first.out, second.out) << "the salt is new each time";
  if (argon2Python().empty()) GTEST_SKIP() << "no python3 with the argon2 module";
  EXPECT_TRUE(pythonVerifies(hash, "DRAGON"));
  EXPECT_FALSE(pythonVerifies(hash, "Dragon"));
  EXPECT_FALSE(pythonVerifies(hash, "DRAGON "));
}

TEST(TolvanePasswd, TakesWhatTheGateCanTakeAndNothingElse) {
  struct Row {
    const char* sentence;
    std::string input;
    int status;
    std::string hashed;  // what the hash is of, for a status of 0
  };
  const Row rows[] = {
      {"a line ended by CR LF loses both", "open sesame\r\n", 0, "OPEN SESAME"},
      {"a second line that repeats the first", "lark\nlark\n", 0, "LARK"},
      {"a last line without its end", "lark", 0, "LARK"},
      {"twenty characters", std::string(20, 'x') + "\n", 0, std::string(20, 'X')},
      {"a second line that differs", "lark\nLark\n", 1, ""},
      {"no input at all", "", 1, ""},
      {"an empty line", "\n", 1, ""},
      {"twenty-one characters", std::string(21, 'x') + "\n", 1, ""},
      {"a control character", "la\x01rk\n", 1, ""},
      {"a tab", "la\trk\n", 1, ""},
  };
  for (const Row& row : rows) {
    const Finished run = runProgram({TOLVANE_PASSWD_BINARY}, row.input);
    EXPECT_EQ(run.status, row.status) << row.sentence << ": " << run.err;
    if (row.status != 0) {
      EXPECT_TRUE(run.out.empty()) << row.sentence;
      EXPECT_EQ(run.err.rfind("tolvane-passwd: ", 0), 0u) << row.sentence << ": " << run.err;
      continue;
    }
    const std::string hash = run.out.substr(0, run.out.find('\n'));
    EXPECT_TRUE(looksLikeANewHash(hash)) << row.sentence;
    if (!argon2Python().empty()) {
      EXPECT_TRUE(pythonVerifies(hash, row.hashed)) << row.sentence;
    }
  }
  EXPECT_EQ(runProgram({TOLVANE_PASSWD_BINARY, "--help"}, "").status, 0);
  EXPECT_EQ(runProgram({TOLVANE_PASSWD_BINARY, "-x"}, "lark\n").status, 2);
}

// Less memory with more passes: the cost asked for is the cost written, and
// the gate's own bounds and the floor of a strong hash hold.
TEST(TolvanePasswd, WritesTheCostAskedForWithinTheBoundsOfAStrongHash) {
  struct Row {
    const char* sentence;
    std::vector<std::string> args;
    int status;
    std::string head;  // how the hash begins, for a status of 0
  };
  const Row rows[] = {
      {"7 MiB with 5 passes",
       {"--memory", "7168", "--passes", "5"},
       0,
       "$argon2id$v=19$m=7168,t=5,p=1$"},
      {"12 MiB with 3 passes, in either order",
       {"--passes", "3", "--memory", "12288"},
       0,
       "$argon2id$v=19$m=12288,t=3,p=1$"},
      {"more passes alone", {"--passes", "4"}, 0, "$argon2id$v=19$m=19456,t=4,p=1$"},
      {"9 MiB with 3 passes is too cheap", {"--memory", "9216", "--passes", "3"}, 2, ""},
      {"less than 7 MiB", {"--memory", "4096", "--passes", "10"}, 2, ""},
      {"more than the gate pays", {"--memory", "65537"}, 2, ""},
      {"no passes", {"--passes", "0"}, 2, ""},
      {"an option without its number", {"--memory"}, 2, ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {TOLVANE_PASSWD_BINARY};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const Finished run = runProgram(argv, "lark\n");
    EXPECT_EQ(run.status, row.status) << row.sentence << ": " << run.err;
    if (row.status != 0) {
      EXPECT_TRUE(run.out.empty()) << row.sentence;
      continue;
    }
    const std::string hash = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(hash.rfind(row.head, 0), 0u) << row.sentence << ": " << hash;
    if (!argon2Python().empty()) {
      EXPECT_TRUE(pythonVerifies(hash, "LARK")) << row.sentence;
    }
  }
}

// On a terminal: two prompts, no echo of the password, the terminal's modes
// as they were at the end.
struct OnTerminal {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;  // held, so that the modes can be read after the exit
  std::string shown;
  termios modesAtStart{};

  explicit OnTerminal(const char* program) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    modesAtStart = terminalModes(slave);
    pid = fork();
    if (pid == 0) {
      setsid();
      for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid > 0) kill(pid, SIGKILL);
    if (pid > 0) waitpid(pid, nullptr, 0);
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void readSome() {
    pollfd watch{master, POLLIN, 0};
    if (poll(&watch, 1, 20) <= 0) return;
    char buffer[1024];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) shown.append(buffer, size_t(n));
  }
  // Reads until `text` has shown or `ms` have passed.
  bool waitFor(const std::string& text, int ms) {
    for (int waited = 0; waited < ms && shown.find(text) == std::string::npos; waited += 20)
      readSome();
    return shown.find(text) != std::string::npos;
  }
  // Its exit status once it has exited by itself, reading what it shows.
  int exitStatus() {
    for (int waited = 0; waited < kWaitMs; waited += 20) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        for (int i = 0; i < 5; ++i) readSome();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      readSome();
    }
    return -1;
  }
  void type(const std::string& text) {
    ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size()));
  }
};

TEST(TolvanePasswd, OnATerminalAsksTwiceWithoutEcho) {
  OnTerminal term(TOLVANE_PASSWD_BINARY);
  ASSERT_GT(term.pid, 0);
  ASSERT_TRUE(term.waitFor("Password: ", kWaitMs)) << term.shown;
  term.type("larkspur\n");
  ASSERT_TRUE(term.waitFor("Again: ", kWaitMs)) << term.shown;
  term.type("larkspur\n");
  ASSERT_TRUE(term.waitFor("$argon2id$", kWaitMs)) << term.shown;
  EXPECT_EQ(term.exitStatus(), 0);
  EXPECT_EQ(term.shown.find("larkspur"), std::string::npos) << "no echo: " << term.shown;
  EXPECT_TRUE(sameModes(term.modesAtStart, terminalModes(term.slave))) << "the modes put back";
  const size_t at = term.shown.find("$argon2id$");
  const std::string hash = term.shown.substr(at, term.shown.find_first_of("\r\n", at) - at);
  EXPECT_TRUE(looksLikeANewHash(hash)) << hash;
  if (!argon2Python().empty()) {
    EXPECT_TRUE(pythonVerifies(hash, "LARKSPUR"));
  }
}

TEST(TolvanePasswd, OnATerminalTwoDifferentEntriesWriteNothing) {
  OnTerminal term(TOLVANE_PASSWD_BINARY);
  ASSERT_GT(term.pid, 0);
  ASSERT_TRUE(term.waitFor("Password: ", kWaitMs));
  term.type("larkspur\n");
  ASSERT_TRUE(term.waitFor("Again: ", kWaitMs));
  term.type("larkspar\n");
  ASSERT_TRUE(term.waitFor("differ", kWaitMs)) << term.shown;
  EXPECT_EQ(term.exitStatus(), 1);
  EXPECT_EQ(term.shown.find("$argon2"), std::string::npos);
  EXPECT_EQ(term.shown.find("larksp"), std::string::npos);
}

// The real door with a hash on line 4: the caller types the password in
// lower case and is let through (status 0); three wrong tries lose the line
// (status 2).
void gateWithHash(const std::string& hash) {
  for (const bool right : {true, false}) {
    DoorStart start;
    start.files = makeDoorDirectory();
    ASSERT_FALSE(start.files.dir.empty());
    start.files.config[3] = hash;
    writeDoorFiles(start.files);
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0);
    const std::string prompt = screenAsSent(start.files.screens[1]);
    ASSERT_TRUE(pumpUntil(
        door, [&] { return contains(door.callerOut.data, prompt); }, kWaitMs));
    const std::vector<std::string> attempts =
        right ? std::vector<std::string>{"secret\r"}
              : std::vector<std::string>{"secre\r", "secrets\r", "SECRET \r"};
    for (size_t a = 0; a < attempts.size(); ++a) {
      // A wrong try before the last is over once its own erase has gone out
      // (the hash takes a while, and keys typed before the next try starts
      // are thrown away); the last try, right or wrong, ends the run.
      const std::string erase = erasure(attempts[a].size() - 1);
      const size_t erased = countOf(door.callerOut.data, erase);
      EXPECT_TRUE(typeAttempt(door, door.caller, attempts[a], door.callerOut, "*"));
      if (a + 1 < attempts.size()) {
        EXPECT_TRUE(pumpUntil(
            door, [&] { return countOf(door.callerOut.data, erase) > erased; }, kWaitMs))
            << "try " << a + 1 << " is erased";
      }
    }
    EXPECT_TRUE(waitExit(door, kWaitMs));
    EXPECT_TRUE(exitedWith(door, right ? RunOutcome::kLetThrough : RunOutcome::kRefused));
    EXPECT_EQ(contains(door.operatorOut.data, "ANSI access two"), right);
    EXPECT_EQ(contains(door.operatorOut.data, "Password Incorrect, Dropping Carrier"), !right);
    finishDoor(door);
    removeDoorDirectory(start.files);
  }
}

TEST(HashedPasswordGate, AHashFromTolvanePasswdLetsItsPasswordThroughOnly) {
  const Finished made = runProgram({TOLVANE_PASSWD_BINARY}, "secret\n");
  ASSERT_EQ(made.status, 0) << made.err;
  gateWithHash(made.out.substr(0, made.out.find('\n')));
}

TEST(HashedPasswordGate, AHashFromAnotherImplementationLetsItsPasswordThroughOnly) {
  if (argon2Python().empty()) GTEST_SKIP() << "no python3 with the argon2 module";
  gateWithHash(pythonHash("SECRET"));
}

// Hash checks take turns through slot files in the state directory: while
// another process holds the only place, the right password waits; a caller
// who hangs up meanwhile ends the run as a hang-up, and once the place is
// free the check runs and lets the caller through.
TEST(HashedPasswordGate, ACheckWaitsForItsTurnAndAHangUpStillEndsTheWait) {
  const char* const kHash =
      "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$"
      "de5+eZgveW3S8r7jFDIN4Xpn31oiLtYHRxQ5o60DBHQ";
  for (const bool hangsUp : {true, false}) {
    DoorStart start;
    start.files = makeDoorDirectory();
    ASSERT_FALSE(start.files.dir.empty());
    start.files.config[3] = kHash;
    start.env = {{"TOLVANE_HASH_SLOTS", "1"}, {"TOLVANE_STATE_DIR", start.files.dir}};
    writeDoorFiles(start.files);
    const std::string slot = start.files.dir + "/tolvane-hash-slot.1";
    const int held = open(slot.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0);
    const std::string prompt = screenAsSent(start.files.screens[1]);
    ASSERT_TRUE(pumpUntil(
        door, [&] { return contains(door.callerOut.data, prompt); }, kWaitMs));
    EXPECT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
    if (hangsUp) {
      hangUpCaller(door);
    } else {
      close(held);
    }
    EXPECT_TRUE(waitExit(door, kWaitMs));
    EXPECT_TRUE(exitedWith(door, hangsUp ? RunOutcome::kHungUp : RunOutcome::kLetThrough))
        << door.operatorOut.data;
    EXPECT_EQ(contains(door.operatorOut.data, "ANSI access two"), !hangsUp);
    if (hangsUp) close(held);
    finishDoor(door);
    removeDoorDirectory(start.files);
  }
}

// The door opens libgcrypt only for a hash on line 4: with a broken library
// first on the loader's path, a plain gate lets its caller through as ever,
// and a hashed one stops at start-up, saying why, before the caller's line
// is opened.
TEST(HashedPasswordGate, OnlyAHashNeedsTheLibraryAndWithoutItTheGateDoesNotStart) {
  char pattern[] = "/tmp/tolvane-nolib-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string libraries = pattern;
  const std::string broken = libraries + "/" TOLVANE_GCRYPT_SONAME;
  const int fd = open(broken.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "not a library\n", 14), 14);
  close(fd);
  const char* const kHash =
      "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$"
      "de5+eZgveW3S8r7jFDIN4Xpn31oiLtYHRxQ5o60DBHQ";
  for (const bool hashed : {false, true}) {
    DoorStart start;
    start.files = makeDoorDirectory();
    ASSERT_FALSE(start.files.dir.empty());
    if (hashed) start.files.config[3] = kHash;
    start.env = {{"LD_LIBRARY_PATH", libraries}};
    writeDoorFiles(start.files);
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0);
    if (!hashed) {
      const std::string prompt = screenAsSent(start.files.screens[1]);
      ASSERT_TRUE(pumpUntil(
          door, [&] { return contains(door.callerOut.data, prompt); }, kWaitMs));
      EXPECT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
    }
    EXPECT_TRUE(waitExit(door, kWaitMs));
    EXPECT_TRUE(exitedWith(door, hashed ? RunOutcome::kStartupError : RunOutcome::kLetThrough))
        << door.operatorOut.data;
    if (hashed) {
      // The console wraps the line at 80 columns, the library's path with it.
      EXPECT_TRUE(contains(door.operatorOut.data, " line 4: the Argon2id hash cannot be checked: "))
          << door.operatorOut.data;
      EXPECT_TRUE(contains(door.operatorOut.data, "Exiting on error 3"));
      EXPECT_TRUE(door.callerOut.data.empty());
    }
    finishDoor(door);
    removeDoorDirectory(start.files);
  }
  unlink(broken.c_str());
  rmdir(libraries.c_str());
}

}  // namespace
