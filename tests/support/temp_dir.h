// A test's own directory under /tmp, named /tmp/tolvane-NAME-XXXXXX, for
// the files a test writes and the door reads. `TempDir` makes one for as
// long as it lives and removes it with whatever the test left in it; a
// directory that cannot be made throws, which fails the test before its
// body runs. A fixture that hands its directory on (an end-to-end run's)
// calls makeTempDir and removes the directory itself.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

// The path of a new, empty directory, or "" when none could be made.
inline std::string makeTempDir(const std::string& name) {
  std::string pattern = "/tmp/tolvane-" + name + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

class TempDir {
 public:
  explicit TempDir(const std::string& name) : path_(makeTempDir(name)) {
    if (path_.empty()) throw std::runtime_error("cannot make a temporary directory for " + name);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
