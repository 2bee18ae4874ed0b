#include "platform/scanner.h"

#include <cctype>
#include <limits>

namespace platform {

std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = [&](std::size_t i) {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
  };
  const unsigned b0 = byte(0);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d)) return 1;
  // U+0085 next line, U+00A0 no-break space.
  if (b0 == 0xc2) return byte(1) == 0x85 || byte(1) == 0xa0 ? 2 : 0;
  if (b0 == 0xe1) return byte(1) == 0x9a && byte(2) == 0x80 ? 3 : 0;  // U+1680 ogham space mark
  if (b0 == 0xe2) {
    const unsigned b1 = byte(1), b2 = byte(2);
    // U+2000..U+200A (en quad .. hair space), U+2028 line separator, U+2029
    // paragraph separator, U+202F narrow no-break space.
    if (b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf) && b2 >= 0x80) return 3;
    return b1 == 0x81 && b2 == 0x9f ? 3 : 0;  // U+205F medium mathematical space
  }
  if (b0 == 0xe3) return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;  // U+3000 ideographic space
  return 0;
}

void Scanner::skipWhitespace() {
  while (const std::size_t n = whiteSpaceLengthAt(text_, pos_)) pos_ += n;
}

bool Scanner::scanInt(std::int32_t* out) {
  const std::size_t start = pos_;
  skipWhitespace();
  std::size_t p = pos_;
  bool negative = false;
  if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
  if (p >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[p]))) {
    pos_ = start;
    return false;
  }
  // Accumulate in 64 bits and stop growing once past the 32-bit range, so
  // any number of digits saturates instead of overflowing.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
    if (value <= limit) value = value * 10 + (text_[p] - '0');
    ++p;
  }
  pos_ = p;
  if (negative) {
    value = -value;
    if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
  } else if (value > std::numeric_limits<std::int32_t>::max()) {
    value = std::numeric_limits<std::int32_t>::max();
  }
  if (out) *out = static_cast<std::int32_t>(value);
  return true;
}

bool Scanner::scanString(std::string_view s) {
  const std::size_t start = pos_;
  skipWhitespace();
  if (text_.compare(pos_, s.size(), s) == 0 && pos_ + s.size() <= text_.size()) {
    pos_ += s.size();
    return true;
  }
  pos_ = start;
  return false;
}

bool Scanner::isAtEnd() const {
  std::size_t p = pos_;
  while (const std::size_t n = whiteSpaceLengthAt(text_, p)) p += n;
  return p >= text_.size();
}

}  // namespace platform
