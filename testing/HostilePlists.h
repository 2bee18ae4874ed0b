// Property list files in shapes that no writer makes, for the tests of the
// readers' bounds: nesting deeper than any tool nests, one object referenced
// over and over, references that double at every level, cycles. Header
// only, no dependency: the unit tests and the end-to-end tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hostileplist {

// A binary property list written object by object, so that a test can make
// shapes no writer makes: shared and repeated references, cycles, chains
// deeper than any tool nests. References are 4 bytes, offsets 8.
class BinaryPlist {
 public:
  std::uint32_t string(const std::string& ascii) { return add(marker(0x5, ascii.size()) + ascii); }
  std::uint32_t array(const std::vector<std::uint32_t>& refs) {
    std::string o = marker(0xa, refs.size());
    for (auto r : refs) o += be(r, 4);
    return add(o);
  }
  std::uint32_t dict(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& items) {
    std::string o = marker(0xd, items.size());
    for (const auto& item : items) o += be(item.first, 4);
    for (const auto& item : items) o += be(item.second, 4);
    return add(o);
  }
  // Object `at` replaced (to point back at an object made later).
  void replace(std::uint32_t at, std::string object) { objects_[at] = std::move(object); }
  static std::string arrayOf(const std::vector<std::uint32_t>& refs) {
    std::string o = marker(0xa, refs.size());
    for (auto r : refs) o += be(r, 4);
    return o;
  }

  std::string file(std::uint32_t root) const {
    std::string out = "bplist00";
    std::string table;
    for (const auto& o : objects_) {
      table += be(out.size(), 8);
      out += o;
    }
    const std::size_t tableAt = out.size();
    out += table;
    out += std::string(6, '\0') + '\x08' + '\x04' + be(objects_.size(), 8) + be(root, 8) + be(tableAt, 8);
    return out;
  }

 private:
  static std::string be(std::uint64_t v, int width) {
    std::string s;
    for (int i = width - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  }
  static std::string marker(unsigned kind, std::size_t length) {
    if (length < 15) return std::string(1, static_cast<char>(kind << 4 | length));
    return std::string(1, static_cast<char>(kind << 4 | 0xf)) + '\x12' + be(length, 4);
  }
  std::uint32_t add(std::string o) {
    objects_.push_back(std::move(o));
    return static_cast<std::uint32_t>(objects_.size() - 1);
  }
  std::vector<std::string> objects_;
};

// {"a": [[[ ... "x" ... ]]]}: `levels` levels in all, the dictionary and the
// string included.
inline std::string deepXml(std::size_t levels) {
  std::string s = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>a</key>";
  for (std::size_t i = 0; i + 2 < levels; ++i) s += "<array>";
  s += "<string>x</string>";
  for (std::size_t i = 0; i + 2 < levels; ++i) s += "</array>";
  return s + "</dict></plist>\n";
}
inline std::string deepBinary(std::size_t levels) {
  BinaryPlist b;
  std::uint32_t inner = b.string("x");
  for (std::size_t i = 0; i + 2 < levels; ++i) inner = b.array({inner});
  return b.file(b.dict({{b.string("a"), inner}}));
}

// {"a": [true, true, ...]}: `nodes` nodes in all, the key included.
inline std::string wideXml(std::size_t nodes) {
  std::string s = "<plist version=\"1.0\"><dict><key>a</key><array>";
  for (std::size_t i = 0; i + 3 < nodes; ++i) s += "<true/>";
  return s + "</array></dict></plist>";
}
inline std::string wideBinary(std::size_t nodes) {
  // One string object referenced over and over: the file stays small, the
  // tree libplist builds does not.
  BinaryPlist b;
  const std::uint32_t item = b.string("x");
  return b.file(b.dict({{b.string("a"), b.array(std::vector<std::uint32_t>(nodes - 3, item))}}));
}

// {"k0": true, "k1": true, ...} with `keys` keys: 1 + 2 * keys nodes.
inline std::string wideDictXml(std::size_t keys) {
  std::string s = "<plist version=\"1.0\"><dict>";
  for (std::size_t i = 0; i < keys; ++i) s += "<key>k" + std::to_string(i) + "</key><true/>";
  return s + "</dict></plist>";
}

// {"a": [[x, x], [x, x]] ...}: each level an array whose two entries both
// reference the next level, so `levels` levels expand to 2^levels nodes.
inline std::string doublingBinary(std::size_t levels) {
  BinaryPlist b;
  std::uint32_t inner = b.string("x");
  for (std::size_t i = 0; i < levels; ++i) inner = b.array({inner, inner});
  return b.file(b.dict({{b.string("a"), inner}}));
}

}  // namespace hostileplist
