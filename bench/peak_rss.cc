// Peak resident size of one program run: bench_peak_rss OUT PROGRAM ARGS...
// runs PROGRAM with this process's descriptors and environment and writes
// its ru_maxrss (KiB) to OUT. The run goes through this small process
// because a child's peak also counts the memory it had before execve: a
// child forked straight from the benchmark driver would report the
// driver's own size. Exits with the program's exit status.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[2], argv + 2, environ);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 2;
  FILE* out = fopen(argv[1], "w");
  if (out == nullptr) return 2;
  fprintf(out, "%ld\n", usage.ru_maxrss);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
