// A folder whose full path is longer than PATH_MAX, for the tests of
// programs that live there. No call can be given such a path whole, so the
// folder is made and filled one level at a time through descriptors, and is
// reached by name through a link to a folder half-way down:
//
//   <base>/half -> <base>/<250 x a>/.../<250 x j>      (the first half)
//   <base>/half/<250 x k>/.../<250 x t>                 == deepest()
//
// Header only, no dependency.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace deepfolder {

class DeepFolder {
 public:
  // Made under `base` (an existing folder with a short path). The link
  // names the first half as `baseAsSeen` + ... when given: the path of
  // `base` for the processes that follow the link (in a sandbox, say).
  explicit DeepFolder(const std::string& base, const std::string& baseAsSeen = {}) : base_(base) {
    int fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + base);
    std::string firstHalf = baseAsSeen.empty() ? base : baseAsSeen;
    for (int level = 0; level < kLevels; ++level) {
      const std::string name(kNameLength, static_cast<char>('a' + level));
      if (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdirat failed");
      const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      if (next < 0) throw std::runtime_error("openat failed");
      fd = next;
      if (level < kLevels / 2)
        firstHalf += "/" + name;
      else
        secondHalf_ += "/" + name;
    }
    deepest_ = fd;
    ::unlink((base + "/half").c_str());
    if (::symlink(firstHalf.c_str(), (base + "/half").c_str()) != 0) throw std::runtime_error("symlink failed");
  }
  ~DeepFolder() { ::close(deepest_); }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // A descriptor of the deepest folder (O_PATH), for the *at calls.
  int deepest() const { return deepest_; }
  // The deepest folder's path through the link (short enough for any call),
  // with `base` replaced by `baseAs` (the same folder as another process
  // sees it) when given.
  std::string throughLink(const std::string& baseAs = {}) const {
    return (baseAs.empty() ? base_ : baseAs) + "/half" + secondHalf_;
  }
  // Length of the deepest folder's real path.
  std::size_t realLength() const { return base_.size() + kLevels * (kNameLength + 1); }

  static constexpr int kLevels = 20;
  static constexpr std::size_t kNameLength = 250;

 private:
  std::string base_;
  std::string secondHalf_;
  int deepest_ = -1;
};

}  // namespace deepfolder
