#include "run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

Finished runProgram(const std::vector<std::string>& argv, const std::string& input) {
  Finished result;
  int in[2];
  int out[2];
  int err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execvp(argp[0], argp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  const bool written = write(in[1], input.data(), input.size()) == ssize_t(input.size());
  close(in[1]);
  for (auto [fd, text] : {std::pair{out[0], &result.out}, std::pair{err[0], &result.err}}) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, size_t(n));
    close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (written && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}
