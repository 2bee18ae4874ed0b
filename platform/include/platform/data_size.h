// Sizes and counts written the way the user's locale writes numbers.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// `bytes` in decimal units with one decimal, in the number format of the
// locale `localeIdentifier` (a BCP 47 style identifier such as "de", "en",
// "zh-Hans"; an unknown or empty one gives the C locale's format): "999 B",
// "12.3 MB" in English, "12,3 MB" in German, up to EB. Units are symbols
// (B, kB, MB, GB, ...), never words, so no text needs a translation.
// Negative counts are written as 0 B.
std::string formattedDataSize(std::int64_t bytes, const std::string& localeIdentifier);

}  // namespace platform
