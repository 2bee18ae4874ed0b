// A text scanner with the platform scanner's behaviour: every scan first
// skips white space and line ends, Unicode's as well as ASCII's (see
// whiteSpaceLengthAt); a failed scan leaves the position where it was before
// the scan. The text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The length in bytes of the white space or line end character that starts
// at `pos` of the UTF-8 `text`, or 0 when another character (or nothing)
// starts there. White space is the platform's set of white space and line
// ends: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t pos);

class Scanner {
 public:
  explicit Scanner(std::string text) : text_(std::move(text)) {}

  // An optional sign and one or more decimal digits. A value beyond the
  // 32-bit range saturates at INT32_MAX or INT32_MIN (all digits are still
  // consumed). Returns false, with `out` untouched, when no digit follows.
  bool scanInt(std::int32_t* out);

  // The exact text `s`. Returns false when the text does not follow.
  bool scanString(std::string_view s);

  // True when only white space (or nothing) is left.
  bool isAtEnd() const;

  std::size_t scanLocation() const { return pos_; }

 private:
  void skipWhitespace();
  std::string text_;
  std::size_t pos_ = 0;
};

}  // namespace platform
