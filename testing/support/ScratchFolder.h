// A scratch folder for tests: made with mkdtemp (not through the code under
// test) and removed with everything in it when the object goes.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/Files.h"

namespace vantortest {

class ScratchFolder {
 public:
  // Makes a fresh private folder (mode 0700) under $TMPDIR, or /tmp when it
  // is unset. Throws std::runtime_error when the host refuses.
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantor-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  // Removes the folder and everything below it. The walk is depth first and
  // does not follow links, so a link a test left pointing outside removes the
  // link only.
  ~ScratchFolder() {
    ::nftw(path_.c_str(),
           [](const char* p, const struct stat*, int type, struct FTW*) {
             return type == FTW_DP ? ::rmdir(p) : ::unlink(p);
           },
           16, FTW_DEPTH | FTW_PHYS);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's absolute path.
  const std::string& path() const { return path_; }
  // The path of `rel` inside the folder (nothing is created).
  std::string file(const std::string& rel) const { return path_ + "/" + rel; }
  std::string operator/(const std::string& rel) const { return file(rel); }

  // Creates the folder `rel` and its parents (an existing one is kept);
  // returns its full path.
  std::string mkdirs(const std::string& rel) const {
    std::string full = path_;
    std::size_t start = 0;
    while (start <= rel.size()) {
      std::size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      full += "/" + rel.substr(start, end - start);
      ::mkdir(full.c_str(), 0755);
      start = end + 1;
    }
    return full;
  }

  // Writes `text` to `rel` with permissions `mode` (parents created);
  // returns the full path. Throws as vantortest::writeFile does.
  std::string write(const std::string& rel, const std::string& text, mode_t mode = 0644) const {
    const std::string full = file(rel);
    writeFile(full, text, mode);
    return full;
  }

  // Makes `rel` a symbolic link to `target`; returns its full path. Throws
  // std::runtime_error when the link cannot be made.
  std::string symlink(const std::string& target, const std::string& rel) const {
    const std::string full = file(rel);
    if (::symlink(target.c_str(), full.c_str()) != 0) throw std::runtime_error("symlink failed: " + full);
    return full;
  }

 private:
  std::string path_;
};

}  // namespace vantortest
