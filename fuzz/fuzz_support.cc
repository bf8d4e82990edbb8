// Scratch files for the fuzz targets. Written with plain system calls: each
// input costs a create, a write and a close, and nothing is buffered behind
// the reader's back.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

std::string dir;

void removeScratch() {
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

}  // namespace

const std::string& scratchDir() {
  if (dir.empty()) {
    // A run that aborts on a broken rule leaves its directory behind, so
    // fuzz/run.sh names a parent of its own that it removes afterwards.
    struct stat st;
    const char* parent = getenv("TOLVANE_FUZZ_SCRATCH");
    std::string pattern = parent != nullptr && *parent != '\0'                ? parent
                          : stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                                                                              : "/tmp";
    pattern += "/tolvane-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ruleBroken("a scratch directory can be made", pattern);
    dir = pattern;
    atexit(removeScratch);
  }
  return dir;
}

std::string writeScratchFile(const std::string& name, const std::string& bytes) {
  const std::string path = scratchDir() + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ruleBroken("a scratch file can be written", path);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) ruleBroken("a scratch file can be written", path);
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

void ruleBroken(const std::string& rule, const std::string& detail) {
  std::fprintf(stderr, "\nRULE BROKEN: %s\n%s\n", rule.c_str(), detail.c_str());
  std::fflush(stderr);
  abort();
}
