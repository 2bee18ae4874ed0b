// The figures of a running transfer as the progress window shows them
// beside its bar, in a form that needs no words:
//   with a known length   "12.3 MB / 48.0 MB · 1.2 MB/s · 0:42"
//   without one           "3.4 MB · 1.2 MB/s"
// (received / expected, speed, time left as minutes:seconds, or
// hours:minutes:seconds from one hour on). Sizes and the speed are written
// by platform::formattedDataSize in a given locale. The speed is the
// average over the last few seconds of samples; it is left out until the
// samples span at least half a second, and the time left is left out while
// the speed is 0, when the length is unknown or when more than announced has
// arrived.
//
// Plain data: the caller samples the transfer (at most a few times a
// second) and asks for the text; no clock or timer of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class ProgressFigures {
 public:
  using Clock = std::chrono::steady_clock;

  // Records the transfer's state at `now`: `received` bytes so far and the
  // `expected` length (0 or less: none announced). A count below the last
  // one, or another expected length once one was known, means a new
  // transfer: the samples start over.
  void sample(Clock::time_point now, std::int64_t received, std::int64_t expected);

  // Forgets every sample (a transfer that starts afresh).
  void reset();

  // The figures of the last sample in the locale `localeIdentifier` ("" when
  // nothing was sampled yet).
  std::string text(const std::string& localeIdentifier) const;

  // Bytes per second over the sampled window; none before it spans half a
  // second.
  std::optional<double> bytesPerSecond() const;
  // Whole seconds left at the current speed (rounded up); none as above.
  std::optional<std::int64_t> secondsLeft() const;
  bool lengthKnown() const { return expected_ > 0; }

  // "0:42", "12:05", "1:02:03"; negative values are written as 0:00.
  static std::string formatDuration(std::int64_t seconds);

 private:
  struct Sample {
    Clock::time_point at;
    std::int64_t received;
  };
  std::deque<Sample> samples_;
  std::int64_t expected_ = 0;
};
