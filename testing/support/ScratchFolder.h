// A scratch folder for tests: made with mkdtemp (not through the code under
// test) and removed with everything in it when the object goes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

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
  // Removes the folder and everything below it. The walk goes from folder
  // to folder through descriptors (never a path), so a tree deeper than
  // PATH_MAX goes too, and it does not follow links: a link a test left
  // pointing outside removes the link only. A folder a test made unreadable
  // is opened up first.
  ~ScratchFolder() {
    const int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) removeContents(folder);
    ::rmdir(path_.c_str());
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
  // Empties the folder open as `folder` (closed here), depth first.
  static void removeContents(int folder) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
      ::close(folder);
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int at = ::dirfd(listing);
    for (const std::string& name : names) {
      int child = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 && errno == EACCES && ::fchmodat(at, name.c_str(), 0700, 0) == 0)
        child = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        removeContents(child);
        ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
      } else {
        ::unlinkat(at, name.c_str(), 0);
      }
    }
    ::closedir(listing);
  }

  std::string path_;
};

}  // namespace vantortest
