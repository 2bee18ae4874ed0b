#include "ProgressFigures.h"

#include <cmath>
#include <cstdio>

#include "platform/data_size.h"

namespace {
// The speed is averaged over this much of the past: long enough to calm the
// figure between the pieces a server sends, short enough to follow a change.
constexpr std::chrono::seconds kWindow{3};
constexpr std::chrono::milliseconds kShortestSpan{500};
constexpr char kSeparator[] = " \u00b7 ";
}  // namespace

void ProgressFigures::sample(Clock::time_point now, std::int64_t received, std::int64_t expected) {
  // The length arrives with the response, after the transfer was first
  // sampled: that is the same transfer. Fewer bytes, or another length once
  // one was known, is the next one.
  if (!samples_.empty() && (received < samples_.back().received || (expected_ > 0 && expected != expected_)))
    samples_.clear();
  expected_ = expected;
  samples_.push_back({now, received});
  // Keep one sample at or before the window's start, so the span covers it.
  while (samples_.size() > 2 && now - samples_[1].at >= kWindow) samples_.pop_front();
}

void ProgressFigures::reset() {
  samples_.clear();
  expected_ = 0;
}

std::optional<double> ProgressFigures::bytesPerSecond() const {
  if (samples_.size() < 2) return std::nullopt;
  const auto span = samples_.back().at - samples_.front().at;
  if (span < kShortestSpan) return std::nullopt;
  const double seconds = std::chrono::duration<double>(span).count();
  return static_cast<double>(samples_.back().received - samples_.front().received) / seconds;
}

std::optional<std::int64_t> ProgressFigures::secondsLeft() const {
  const auto speed = bytesPerSecond();
  if (!speed || *speed <= 0.0 || !lengthKnown() || samples_.back().received > expected_) return std::nullopt;
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(expected_ - samples_.back().received) / *speed));
}

std::string ProgressFigures::formatDuration(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char out[48];
  if (seconds < 3600)
    std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  else
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return out;
}

std::string ProgressFigures::text(const std::string& localeIdentifier) const {
  if (samples_.empty()) return {};
  std::string line = platform::formattedDataSize(samples_.back().received, localeIdentifier);
  if (lengthKnown()) line += " / " + platform::formattedDataSize(expected_, localeIdentifier);
  if (const auto speed = bytesPerSecond())
    line += kSeparator + platform::formattedDataSize(std::llround(*speed), localeIdentifier) + "/s";
  if (const auto left = secondsLeft()) line += kSeparator + formatDuration(*left);
  return line;
}
