// The shape of a property list file, measured before libplist reads it.
//
// libplist walks the trees it builds, converts and frees by recursion, and
// its binary reader builds a fresh node for every reference to an object, so
// a small file can nest deeper than the stack allows or expand to gigabytes.
// These scans look only at the structure (XML tags; the binary format's
// trailer, offset table and reference lists), never at values, and answer
// whether the tree libplist would build stays inside the given bounds. The
// parsing itself stays libplist's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::plistshape {

struct Limits {
  // Levels of nodes: a dictionary holding strings is 2 deep.
  std::size_t maxDepth;
  // Nodes of the tree as built, every reference expanded (dictionary keys
  // count as nodes).
  std::uint64_t maxNodes;
  // Bytes of strings and data of the tree as built, every reference expanded
  // (binary format only: an XML file holds each byte it yields).
  std::uint64_t maxExpandedBytes;
};

// True when `bytes` starts like a binary property list ("bplist"); libplist
// then reads it with its binary reader.
bool looksBinary(std::string_view bytes);

// True when the binary property list `bytes` is structurally sound (trailer,
// offset table and every reference inside the file, no reference cycle) and
// the tree it expands to is within `limits`. False otherwise.
bool binaryWithinLimits(std::string_view bytes, const Limits& limits);

// True when the XML text `bytes` nests elements no deeper than
// `limits.maxDepth` and holds at most `limits.maxNodes` elements. Comments,
// CDATA sections, processing instructions and the document type are skipped
// as libplist skips them. False also when a tag, comment or section is left
// open (libplist would refuse the file anyway).
bool xmlWithinLimits(std::string_view bytes, const Limits& limits);

}  // namespace platform::plistshape
