// Shared objects carried in a section of the running executable's file
// (platform/embedded_module.h).
#include "platform/embedded_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// Far more than any module: a bound on what is read from the file.
constexpr std::uint64_t kMaxModuleSize = 64u << 20;

// Owns one descriptor and closes it when destroyed, unless the value is negative, as after a
// failed open. Copying is deleted so that only one object ever closes a given descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Repeats pread until all `size` bytes are in, moving both the buffer and the file offset on by
// what each call gave. For example, 100 bytes returned as 60 and then 40 take two calls. EINTR is
// retried, while an error or end of file (n == 0) before the end gives false, so a truncated file
// never passes as read.
bool readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Finds the section in the running executable's file; false when it is not
// there or the file's headers do not hold together.
bool findSection(int exe, const std::string& sectionName, std::uint64_t& offset, std::uint64_t& size) {
  // The checks keep the later indexing in range. The file must be 64-bit ELF with entries of the
  // expected size, have between 1 and 4096 sections, and have a name-table index below the count,
  // so sections[e_shstrndx] exists.
  Elf64_Ehdr header;
  if (!readAt(exe, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shnum == 0 || header.e_shnum > 4096 || header.e_shstrndx >= header.e_shnum)
    return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!readAt(exe, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) return false;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size == 0 || names.sh_size > (1u << 20)) return false;
  // The extra zero byte ends a name that runs to the end of the table without its own terminator.
  // Together with the sh_name < sh_size test, every &table[...] stays inside the buffer.
  std::vector<char> table(names.sh_size + 1, '\0');
  if (!readAt(exe, table.data(), names.sh_size, names.sh_offset)) return false;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_name >= names.sh_size || sectionName != &table[s.sh_name]) continue;
    // Only the first section with the name counts. If it is not PROGBITS, is empty or exceeds
    // kMaxModuleSize, the search fails instead of going on.
    if (s.sh_type != SHT_PROGBITS || s.sh_size == 0 || s.sh_size > kMaxModuleSize) return false;
    offset = s.sh_offset;
    size = s.sh_size;
    return true;
  }
  return false;
}

// Returns false so that callers can write `return fail(...), nullptr;` and keep the message
// optional.
bool fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

void* loadEmbeddedModule(const std::string& sectionName, const std::string& memoryFileName, int dlopenFlags,
                         std::string* error) {
  const Fd exe(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (exe.get() < 0) return fail(error, "the program's own file cannot be read"), nullptr;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  if (!findSection(exe.get(), sectionName, offset, size))
    return fail(error, "the program's file carries no section " + sectionName), nullptr;

  const Fd module(memfd_create(memoryFileName.c_str(), MFD_CLOEXEC));
  if (module.get() < 0) return fail(error, "no memory file can be made"), nullptr;
  // The section is copied in 64 KiB pieces. For example, 150000 bytes go as 65536, 65536 and
  // 18928.
  std::vector<unsigned char> chunk(1u << 16);
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - done));
    if (!readAt(exe.get(), chunk.data(), n, offset + done))
      return fail(error, "the program's file cannot be read"), nullptr;
    // write may take fewer bytes than asked, so it is called again on the rest of the piece. EINTR
    // is retried.
    for (std::size_t written = 0; written < n;) {
      const ssize_t w = ::write(module.get(), chunk.data() + written, n - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return fail(error, "the memory file cannot be written"), nullptr;
      written += static_cast<std::size_t>(w);
    }
    done += n;
  }
  // The loader maps the file through its descriptor's name; once loaded the
  // mapping keeps the memory, and the descriptor can go.
  const std::string path = "/proc/self/fd/" + std::to_string(module.get());
  void* handle = dlopen(path.c_str(), dlopenFlags);
  if (handle == nullptr) {
    // dlerror gives the loader's own reason. The fixed message is used only when it has none.
    const char* why = dlerror();
    fail(error, why != nullptr ? why : "the module cannot be loaded");
  }
  return handle;
}

}  // namespace platform
