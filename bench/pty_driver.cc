// The benchmarks' pty driver: fork, give the child its two ptys, stamp the
// moment of execve in a page the parent shares, and read both masters
// without ever blocking for good.
#include "pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr size_t kTailKeep = 64;

// One page shared with every child: the child writes its execve time here.
volatile int64_t* execStamp() {
  static volatile int64_t* page = nullptr;
  if (page == nullptr) {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    page = p == MAP_FAILED ? nullptr : static_cast<volatile int64_t*>(p);
  }
  return page;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

int64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Started startProgram(const LaunchPlan& plan) {
  Started s;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int operatorSlave = -1;
  char name[256];
  if (openpty(&s.operatorMaster, &operatorSlave, nullptr, nullptr, &size) != 0) return s;
  if (openpty(&s.callerMaster, &s.callerSlave, name, nullptr, &size) != 0) {
    closeFd(s.operatorMaster);
    closeFd(operatorSlave);
    return s;
  }
  s.callerPath = name;
  termios raw{};
  tcgetattr(s.callerSlave, &raw);
  cfmakeraw(&raw);
  tcsetattr(s.callerSlave, TCSANOW, &raw);

  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "TERM=xterm",
                                  "TOLVANE_COM1=" + s.callerPath};
  env.insert(env.end(), plan.env.begin(), plan.env.end());
  std::vector<std::string> args = plan.argv;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  volatile int64_t* stamp = execStamp();
  if (stamp != nullptr) *stamp = 0;

  s.startedNs = nowNs();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    signal(SIGPIPE, SIG_DFL);
    ioctl(operatorSlave, TIOCSCTTY, 0);
    dup2(operatorSlave, 0);
    dup2(plan.callerOnStdout ? s.callerSlave : operatorSlave, 1);
    dup2(operatorSlave, 2);
    // A driver of hundreds of nodes holds descriptors far past 1024.
    closefrom(3);
    if (!plan.cpus.empty()) {
      cpu_set_t allowed;
      CPU_ZERO(&allowed);
      for (int cpu : plan.cpus) CPU_SET(cpu, &allowed);
      if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) _exit(125);
    }
    if (!plan.dir.empty() && chdir(plan.dir.c_str()) != 0) _exit(126);
    if (stamp != nullptr) *stamp = nowNs();
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  closeFd(operatorSlave);
  s.pid = pid;
  setNonBlocking(s.operatorMaster);
  setNonBlocking(s.callerMaster);
  return s;
}

int64_t lastExecNs() {
  volatile int64_t* stamp = execStamp();
  return stamp != nullptr ? *stamp : 0;
}

bool drainInto(int fd, Received& got) {
  static char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (got.bytes == 0) got.firstNs = nowNs();
      got.bytes += static_cast<size_t>(n);
      got.tail.append(buffer, static_cast<size_t>(n));
      if (got.tail.size() > kTailKeep) got.tail.erase(0, got.tail.size() - kTailKeep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

bool pumpCaller(Started& s, Received& caller, Received& op, size_t callerWant,
                const std::string& marker, int ms) {
  const int64_t until = nowNs() + int64_t{ms} * 1000000;
  auto done = [&] {
    if (caller.bytes < callerWant) return false;
    return marker.empty() ||
           (caller.tail.size() >= marker.size() &&
            caller.tail.compare(caller.tail.size() - marker.size(), marker.size(), marker) == 0);
  };
  for (;;) {
    drainInto(s.operatorMaster, op);
    drainInto(s.callerMaster, caller);
    if (done()) return true;
    const int64_t left = until - nowNs();
    if (left <= 0) return false;
    pollfd watch[2] = {{s.operatorMaster, POLLIN, 0}, {s.callerMaster, POLLIN, 0}};
    poll(watch, 2, static_cast<int>(left / 1000000) + 1);
  }
}

bool waitCallerAlone(Started& s, Received& caller, size_t callerWant, int ms) {
  const int64_t until = nowNs() + int64_t{ms} * 1000000;
  for (;;) {
    drainInto(s.callerMaster, caller);
    if (caller.bytes >= callerWant) return true;
    const int64_t left = until - nowNs();
    if (left <= 0) return false;
    pollfd watch{s.callerMaster, POLLIN, 0};
    poll(&watch, 1, static_cast<int>(left / 1000000) + 1);
  }
}

bool waitCaller(Started& s, Received& caller, Received& op, size_t callerWant, int ms) {
  if (!waitCallerAlone(s, caller, callerWant, ms)) return false;
  drainInto(s.operatorMaster, op);
  return true;
}

struct OperatorSink {
  std::atomic<bool> stop{false};
  std::thread reader;
};

OperatorSink* startOperatorSink(Started& s) {
  auto* sink = new OperatorSink;
  const int fd = s.operatorMaster;
  sink->reader = std::thread([sink, fd] {
    char buffer[1 << 16];
    while (!sink->stop.load()) {
      pollfd watch{fd, POLLIN, 0};
      if (poll(&watch, 1, 20) <= 0) continue;
      if (read(fd, buffer, sizeof buffer) < 0 && errno != EAGAIN && errno != EINTR) break;
    }
  });
  return sink;
}

void stopOperatorSink(OperatorSink* sink) {
  sink->stop.store(true);
  sink->reader.join();
  delete sink;
}

void stopProgram(Started& s) {
  if (s.pid > 0) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
  }
  closeFd(s.operatorMaster);
  closeFd(s.callerMaster);
  closeFd(s.callerSlave);
}

bool waitExited(Started& s, int ms, long* maxRssKb) {
  const int64_t until = nowNs() + int64_t{ms} * 1000000;
  Received ignored;
  while (nowNs() < until) {
    drainInto(s.operatorMaster, ignored);
    drainInto(s.callerMaster, ignored);
    int status = 0;
    rusage usage{};
    if (wait4(s.pid, &status, WNOHANG, &usage) == s.pid) {
      if (maxRssKb != nullptr) *maxRssKb = usage.ru_maxrss;
      s.pid = -1;
      stopProgram(s);
      return true;
    }
    poll(nullptr, 0, 2);
  }
  stopProgram(s);
  return false;
}

int64_t cpuTimeNs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  long long runNs = -1;
  if (sched >> runNs && runNs >= 0) return runNs;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields 14 and 15 (utime, stime) follow the command name in parentheses.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}
