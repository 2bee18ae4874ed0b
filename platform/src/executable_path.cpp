// The path of the running program's file. Kept apart from process.cpp so
// that a program asking only for this (the launcher) links nothing else.
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/paths.h"
#include "platform/process.h"

namespace platform {
namespace {

// The target of the link at `path`, of any length, or none.
std::optional<std::string> linkTarget(const std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    // A full buffer may hold a cut name: ask again with more room.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` names the running program's file.
bool namesThisProgram(const std::string& path) {
  struct stat candidate {};
  if (stat(path.c_str(), &candidate) != 0 || !S_ISREG(candidate.st_mode)) return false;
  // stat of /proc/self/exe reaches the file even where its name is too long
  // to be read back.
  struct stat self {};
  if (stat("/proc/self/exe", &self) != 0) return true;  // nothing to compare with
  return sameFile(candidate, self);
}

// The name the program was started by (execve's path), made absolute, its
// final links followed: where the kernel cannot name the file (its full
// path is longer than a page), the name it was started by may still reach it.
std::optional<std::string> startedName() {
  const char* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (execfn == nullptr || *execfn == '\0') return std::nullopt;
  std::string path = execfn;
  if (path[0] != '/') {
    // The working folder is still the one the program was started in: the
    // programs never change it.
    const std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (cwd) path = appendPathComponent(cwd.get(), path);
  }
  // At most as many links as the kernel follows in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) return path;
    const std::optional<std::string> target = linkTarget(path);
    if (!target || target->empty()) return std::nullopt;
    path = (*target)[0] == '/' ? *target : appendPathComponent(deletingLastPathComponent(path), *target);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> executablePath() {
  if (std::optional<std::string> path = linkTarget("/proc/self/exe"); path && namesThisProgram(*path))
    return path;
  if (std::optional<std::string> path = startedName(); path && namesThisProgram(*path)) return path;
  return std::nullopt;
}

}  // namespace platform
