// Start-up baseline of the door's own work, done bare: read the
// configuration and the door information file it names, look up the six
// display files, open the caller's line, enter the same kind of sandbox
// (no new privileges, a Landlock ruleset, a seccomp filter), fork the line's
// process once, and have it write one byte. What the door does beyond this
// before its first byte is the door's own cost. C library and system calls
// only, so that it starts as cheaply as a program can.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The file's lines, CR LF or LF ended, in `text` (NUL-separated in place).
int readLines(const char* path, char* text, size_t size, char** lines, int most) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t got = read(fd, text, size - 1);
  close(fd);
  if (got < 0) return -1;
  text[got] = '\0';
  int count = 0;
  char* at = text;
  while (*at != '\0' && count < most) {
    lines[count++] = at;
    char* end = strpbrk(at, "\r\n");
    if (end == nullptr) break;
    if (end[0] == '\r' && end[1] == '\n') *end++ = '\0';
    *end = '\0';
    at = end + 1;
  }
  return count;
}

// Landlock's ruleset with no rule but the handled accesses, which is all a
// door whose files are already open needs; seccomp's filter of a few
// instructions. Either missing on this kernel is only skipped, as the door
// carries on in part.
void enterSandbox() {
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
#ifdef SYS_landlock_create_ruleset
  struct {
    unsigned long long handled_access_fs;
  } attr = {(1ULL << 13) - 1};
  const long ruleset = syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
  if (ruleset >= 0) {
    syscall(SYS_landlock_restrict_self, ruleset, 0);
    close(static_cast<int>(ruleset));
  }
#endif
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter = {sizeof program / sizeof program[0], program};
  prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter);
}

}  // namespace

// The configuration is named as the door's is: "TOLVANE.CFG", or the
// first argument.
int main(int argc, char** argv) {
  static char config[8192], info[8192];
  char* lines[16];
  char* infoLines[64];
  const char* configPath = argc > 1 ? argv[1] : "TOLVANE.CFG";
  if (readLines(configPath, config, sizeof config, lines, 12) < 12) return 2;
  if (readLines(lines[0], info, sizeof info, infoLines, 64) < 11) return 2;
  for (int i = 6; i < 12; ++i) {
    struct stat st;
    if (stat(lines[i], &st) != 0) return 2;
  }
  const char* path = getenv("TOLVANE_COM1");
  if (path == nullptr) return 2;
  const int line = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line < 0) return 2;
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    enterSandbox();
    _exit(write(line, "\x1b", 1) == 1 ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
