// Property-list values: the dictionaries of Info.plist, Config.plist and
// SystemVersion.plist, and the user defaults. A Value is one of none, a
// boolean, an integer, a real, a string, raw data, an array or a dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Array,
                               Dictionary>;

  Value() = default;
  Value(bool b) : storage_(b) {}
  Value(int i) : storage_(std::int64_t{i}) {}
  Value(std::int64_t i) : storage_(i) {}
  Value(double d) : storage_(d) {}
  Value(const char* s) : storage_(std::string(s)) {}
  Value(std::string s) : storage_(std::move(s)) {}
  Value(Data d) : storage_(std::move(d)) {}
  Value(Array a) : storage_(std::move(a)) {}
  Value(Dictionary d) : storage_(std::move(d)) {}

  bool isNone() const { return std::holds_alternative<std::monostate>(storage_); }
  // Each accessor returns the held value of that kind, or null when the value
  // is of another kind. The pointer lives as long as this Value is unchanged.
  const bool* asBool() const { return std::get_if<bool>(&storage_); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
  const double* asReal() const { return std::get_if<double>(&storage_); }
  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const Data* asData() const { return std::get_if<Data>(&storage_); }
  const Array* asArray() const { return std::get_if<Array>(&storage_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }

  const Storage& storage() const { return storage_; }
  bool operator==(const Value& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

// Bounds of every property list file read (Info.plist of bundles and
// frameworks, Config.plist, SystemVersion.plist). These files are small (a
// few KiB, a handful of levels); the bounds leave ample room for that while
// keeping a crafted file from exhausting the stack or the memory of the
// program that reads it. See docs/platform-core.md.
//   bytes of the file
inline constexpr std::size_t kPropertyListMaxFileBytes = std::size_t{4} << 20;
//   levels of the tree (a dictionary of strings is 2 deep)
inline constexpr std::size_t kPropertyListMaxDepth = 128;
//   nodes of the tree, each reference of a binary file expanded
inline constexpr std::uint64_t kPropertyListMaxNodes = 100000;
//   bytes of strings and data of a binary file's tree, references expanded
inline constexpr std::uint64_t kPropertyListMaxExpandedBytes = std::uint64_t{16} << 20;

// Reads a property list file, XML or binary. Returns the top-level dictionary,
// or none when the file is missing, not a regular file (a FIFO or device is
// refused without blocking), unreadable, not a property list, beyond one of
// the bounds above, holds a NUL character in a string, or its top level is
// not a dictionary. The bounds are checked on the file's structure before
// libplist reads it.
std::optional<Dictionary> readPropertyListDictionary(const std::string& path);

// Writes `dict` as an XML property list to `path` (replacing it). Returns false
// when the file cannot be written. Used by the deployer tools and the tests.
bool writePropertyListXml(const Dictionary& dict, const std::string& path);

}  // namespace platform
