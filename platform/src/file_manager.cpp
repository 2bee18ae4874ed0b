#include "platform/file_manager.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

bool fileExistsAtPath(const std::string& path, bool* isDirectory) {
  struct stat st {};
  // stat follows links: a dangling link is not an existing item.
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::optional<std::uint32_t> posixPermissionsOfItemAtPath(const std::string& path) {
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(st.st_mode & 07777);
}

bool setPosixPermissionsOfItemAtPath(std::uint32_t permissions, const std::string& path) {
  return !path.empty() && chmod(path.c_str(), static_cast<mode_t>(permissions & 07777)) == 0;
}

std::optional<std::string> contentsOfRegularFile(const std::string& path, std::size_t maxBytes) {
  if (path.empty()) return std::nullopt;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
  // forever. It changes nothing for a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
    bytes.emplace();
    bytes->reserve(static_cast<std::size_t>(st.st_size));
    char buffer[16384];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        // The file may grow while it is read: the bound holds for what is
        // read, not only for the size seen at the start.
        if (static_cast<std::size_t>(n) > maxBytes - bytes->size()) {
          bytes.reset();
          break;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        bytes.reset();
        break;
      }
    }
  }
  close(fd);
  return bytes;
}

bool isRegularFileAtPath(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
  // FTW_DP: a directory whose contents are gone already (depth-first).
  const int rc = type == FTW_DP ? rmdir(path) : unlink(path);
  return rc == 0 ? 0 : 1;
}

}  // namespace

bool removeItemAtPath(const std::string& path) {
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  // A link is removed itself, never what it points to.
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  // FTW_PHYS: links inside the tree are not followed out of it.
  return nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace platform
