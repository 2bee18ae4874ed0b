#include "property_list_shape.h"

#include <algorithm>
#include <vector>

namespace platform::plistshape {
namespace {

// ---- Binary ------------------------------------------------------------------
//
// Layout: "bplist00", the objects, the offset table (one big-endian offset of
// `offsetSize` bytes per object), and a 32-byte trailer: 6 unused bytes, the
// offset size, the reference size, then three big-endian 64-bit numbers: the
// object count, the root object's index, the offset table's position.
// Every object starts with a marker byte: the high half is its kind, the low
// half its length (0xF: the length follows as an integer object).

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b, std::uint64_t cap) {
  return a >= cap || b >= cap || a + b >= cap ? cap : a + b;
}

struct Object {
  // References to other objects (a dictionary: its keys, then its values).
  std::size_t firstRef = 0;
  std::uint64_t refCount = 0;
  // Bytes of string or data this object holds.
  std::uint64_t payload = 0;
};

class BinaryScan {
 public:
  BinaryScan(std::string_view bytes, const Limits& limits) : bytes_(bytes), limits_(limits) {}

  bool run() {
    if (bytes_.size() < kHeaderSize + kTrailerSize) return false;
    const std::size_t trailer = bytes_.size() - kTrailerSize;
    offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
    refSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
    const std::uint64_t count = bigEndian(bytes_, trailer + 8, 8);
    const std::uint64_t root = bigEndian(bytes_, trailer + 16, 8);
    const std::uint64_t table = bigEndian(bytes_, trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
    // Every object takes at least its marker byte, so there are fewer
    // objects than bytes; this also keeps the products below from overflowing.
    if (count == 0 || count > trailer || root >= count) return false;
    if (table < kHeaderSize || table > trailer || count * offsetSize_ > trailer - table) return false;
    objectsEnd_ = static_cast<std::size_t>(table);
    count_ = static_cast<std::size_t>(count);

    objects_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      const std::uint64_t at = bigEndian(bytes_, objectsEnd_ + i * offsetSize_, offsetSize_);
      if (at < kHeaderSize || at >= objectsEnd_ || !describe(static_cast<std::size_t>(at), objects_[i]))
        return false;
    }
    return measure(static_cast<std::size_t>(root));
  }

 private:
  // Reads the marker of the object at `at`: its references or its payload.
  bool describe(std::size_t at, Object& object) const {
    const unsigned kind = static_cast<unsigned char>(bytes_[at]) >> 4;
    std::uint64_t length = static_cast<unsigned char>(bytes_[at]) & 0x0f;
    std::size_t next = at + 1;
    const bool sized = kind == 0x4 || kind == 0x5 || kind == 0x6 || kind >= 0xa;
    if (sized && length == 0x0f) {
      if (next >= objectsEnd_) return false;
      const unsigned marker = static_cast<unsigned char>(bytes_[next]);
      const std::size_t width = std::size_t{1} << (marker & 0x0f);
      if ((marker >> 4) != 0x1 || width > 8 || width > objectsEnd_ - next - 1) return false;
      length = bigEndian(bytes_, next + 1, width);
      next += 1 + width;
    }
    const std::size_t room = objectsEnd_ - next;
    switch (kind) {
      case 0x4:  // data
      case 0x5:  // ASCII string
        if (length > room) return false;
        object.payload = length;
        return true;
      case 0x6:  // UTF-16 string, two bytes per unit
        if (length > room / 2) return false;
        object.payload = length * 2;
        return true;
      case 0xa:  // array
      case 0xb:  // ordered set
      case 0xc:  // set
      case 0xd: {  // dictionary: keys, then values
        const std::uint64_t refs = kind == 0xd ? length * 2 : length;
        if ((kind == 0xd && length > room) || refs > room / refSize_) return false;
        object.firstRef = next;
        object.refCount = refs;
        return true;
      }
      default:  // numbers, dates, booleans, UIDs: leaves; libplist judges them
        return true;
    }
  }

  std::size_t refAt(const Object& object, std::uint64_t i) const {
    return static_cast<std::size_t>(bigEndian(bytes_, object.firstRef + static_cast<std::size_t>(i) * refSize_, refSize_));
  }

  // Depth, nodes and bytes of the tree under `root`, by a depth-first walk
  // with a stack of its own (the file decides how deep it goes) and each
  // object's figures computed once.
  bool measure(std::size_t root) {
    enum : std::uint8_t { kNew, kOpen, kDone };
    std::vector<std::uint8_t> state(count_, kNew);
    depth_.assign(count_, 0);
    nodes_.assign(count_, 0);
    payload_.assign(count_, 0);
    struct Frame {
      std::size_t object;
      std::uint64_t nextRef;
    };
    std::vector<Frame> stack{{root, 0}};
    state[root] = kOpen;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const Object& object = objects_[top.object];
      if (top.nextRef < object.refCount) {
        const std::size_t child = refAt(object, top.nextRef++);
        if (child >= count_) return false;
        if (state[child] == kOpen) return false;  // a cycle
        if (state[child] == kNew) {
          // The open path is as deep as the tree is at least.
          if (stack.size() + 1 > limits_.maxDepth) return false;
          state[child] = kOpen;
          stack.push_back({child, 0});
        }
        continue;
      }
      // Every child is measured: sum them up.
      const std::uint64_t nodeCap = limits_.maxNodes + 1;
      const std::uint64_t byteCap = limits_.maxExpandedBytes + 1;
      std::size_t depth = 0;
      std::uint64_t nodes = 1;
      std::uint64_t bytes = object.payload;
      for (std::uint64_t i = 0; i < object.refCount; ++i) {
        const std::size_t child = refAt(object, i);
        depth = std::max(depth, depth_[child]);
        nodes = saturatingAdd(nodes, nodes_[child], nodeCap);
        bytes = saturatingAdd(bytes, payload_[child], byteCap);
      }
      depth_[top.object] = depth + 1;
      nodes_[top.object] = nodes;
      payload_[top.object] = bytes;
      state[top.object] = kDone;
      if (depth + 1 > limits_.maxDepth || nodes > limits_.maxNodes || bytes > limits_.maxExpandedBytes)
        return false;
      stack.pop_back();
    }
    return true;
  }

  std::string_view bytes_;
  Limits limits_;
  std::size_t offsetSize_ = 0;
  std::size_t refSize_ = 0;
  std::size_t objectsEnd_ = 0;
  std::size_t count_ = 0;
  std::vector<Object> objects_;
  std::vector<std::size_t> depth_;
  std::vector<std::uint64_t> nodes_;
  std::vector<std::uint64_t> payload_;
};

// ---- XML ---------------------------------------------------------------------

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// Position just past `end` searched from `from`, or npos.
std::size_t pastNext(std::string_view text, std::size_t from, std::string_view end) {
  const std::size_t at = text.find(end, from);
  return at == std::string_view::npos ? at : at + end.size();
}

}  // namespace

bool looksBinary(std::string_view bytes) { return bytes.substr(0, 6) == "bplist"; }

bool binaryWithinLimits(std::string_view bytes, const Limits& limits) {
  return looksBinary(bytes) && BinaryScan(bytes, limits).run();
}

bool xmlWithinLimits(std::string_view text, const Limits& limits) {
  std::size_t open = 0;   // elements open now (plist itself not counted)
  std::uint64_t elements = 0;
  std::size_t pos = 0;
  for (;;) {
    pos = text.find('<', pos);
    if (pos == std::string_view::npos) return true;
    if (startsWith(text, pos, "<!--")) {
      pos = pastNext(text, pos + 4, "-->");
    } else if (startsWith(text, pos, "<![CDATA[")) {
      pos = pastNext(text, pos + 9, "]]>");
    } else if (startsWith(text, pos, "<?")) {
      pos = pastNext(text, pos + 2, "?>");
    } else if (startsWith(text, pos, "<!DOCTYPE")) {
      // An internal subset in brackets ends with "]>".
      const std::size_t stop = text.find_first_of("[>", pos + 9);
      if (stop == std::string_view::npos) return false;
      pos = text[stop] == '>' ? stop + 1 : pastNext(text, stop, "]>");
    } else if (startsWith(text, pos, "<!")) {
      pos = pastNext(text, pos + 2, ">");
    } else {
      // A tag: its name runs to a blank or bracket, the tag to the next '>'.
      const bool closing = startsWith(text, pos, "</");
      const std::size_t nameStart = pos + (closing ? 2 : 1);
      const std::size_t nameEnd = std::min(text.find_first_of(" \t\r\n<>", nameStart), text.size());
      const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
      const std::size_t end = text.find_first_of("<>", nameEnd);
      if (end == std::string_view::npos || text[end] != '>') return false;
      const bool empty = text[end - 1] == '/';
      pos = end + 1;
      if (name == "plist" || name == "plist/") continue;
      if (closing) {
        if (open > 0) --open;
        continue;
      }
      if (++elements > limits.maxNodes || open + 1 > limits.maxDepth) return false;
      if (!empty) ++open;
      continue;
    }
    if (pos == std::string_view::npos) return false;
  }
}

}  // namespace platform::plistshape
