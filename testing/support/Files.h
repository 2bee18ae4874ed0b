// Whole-file reads and writes for tests. Written with the standard library
// rather than the platform layer so that fixtures and checks do not depend on
// the code under test.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vantortest {

// The whole file at `path`, byte for byte; the empty string when it cannot be
// opened (a missing file reads as empty, which is what a check comparing
// contents wants).
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file at `path` with `content` and gives it permissions `mode`,
// creating missing parent folders. Throws std::runtime_error when the host
// refuses any step, so a fixture never silently goes missing.
inline void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) throw std::runtime_error("cannot create " + parent.string() + ": " + ec.message());
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  }
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

}  // namespace vantortest
