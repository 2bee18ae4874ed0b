// The figures line of the progress window, from hand-made samples: sizes in
// the locale's number format, the speed over the sampled span, the time
// left, and a new transfer starting the samples over.
#include "ProgressFigures.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ProgressFigures::Clock;

const Clock::time_point t0 = Clock::time_point() + 1000s;

TEST(ProgressFigures, Durations) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0:00"},     {7, "0:07"},       {42, "0:42"},        {60, "1:00"},          {605, "10:05"},
      {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"},   {-5, "0:00"},          {360000, "100:00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ProgressFigures::formatDuration(seconds), text) << seconds;
}

TEST(ProgressFigures, KnownLengthInTheLocalesFormat) {
  ProgressFigures f;
  EXPECT_EQ(f.text("en"), "");
  f.sample(t0, 0, 48'000'000);
  EXPECT_EQ(f.text("en"), "0 B / 48.0 MB") << "no speed from one sample";
  f.sample(t0 + 250ms, 300'000, 48'000'000);
  EXPECT_EQ(f.text("en"), "300.0 kB / 48.0 MB") << "a quarter second is too short for a speed";
  f.sample(t0 + 10s, 12'300'000, 48'000'000);
  // 12.3 MB in 10 s: 1.23 MB/s; 35.7 MB left take 29.02 s, shown as 30 s.
  ASSERT_TRUE(f.bytesPerSecond().has_value());
  EXPECT_DOUBLE_EQ(*f.bytesPerSecond(), (12'300'000.0 - 300'000.0) / 9.75);
  f.reset();
  f.sample(t0, 0, 48'000'000);
  f.sample(t0 + 2s, 2'460'000, 48'000'000);
  f.sample(t0 + 10s, 12'300'000, 48'000'000);
  EXPECT_EQ(f.text("en"), "12.3 MB / 48.0 MB \u00b7 1.2 MB/s \u00b7 0:30");
  EXPECT_EQ(f.text("de"), "12,3 MB / 48,0 MB \u00b7 1,2 MB/s \u00b7 0:30");
  EXPECT_EQ(f.secondsLeft(), 30);
}

TEST(ProgressFigures, TheSpeedFollowsTheLastSecondsOnly) {
  ProgressFigures f;
  // Fast at first, then 100 kB/s for the last few seconds.
  f.sample(t0, 0, 0);
  f.sample(t0 + 1s, 10'000'000, 0);
  for (int i = 1; i <= 8; ++i) f.sample(t0 + 1s + i * 500ms, 10'000'000 + i * 50'000, 0);
  ASSERT_TRUE(f.bytesPerSecond().has_value());
  EXPECT_NEAR(*f.bytesPerSecond(), 100'000.0, 1.0);
  EXPECT_EQ(f.text("en"), "10.4 MB \u00b7 100.0 kB/s") << "no length: bytes received and speed, no time";
  EXPECT_FALSE(f.secondsLeft().has_value());
}

TEST(ProgressFigures, StallsOverrunsAndNewTransfers) {
  ProgressFigures f;
  f.sample(t0, 1'000, 2'000);
  f.sample(t0 + 1s, 1'000, 2'000);
  EXPECT_EQ(f.bytesPerSecond(), 0.0);
  EXPECT_EQ(f.text("en"), "1.0 kB / 2.0 kB \u00b7 0 B/s") << "standing still: no time left";

  // More arrived than announced: no time left.
  f.sample(t0 + 2s, 3'000, 2'000);
  EXPECT_EQ(f.text("en"), "3.0 kB / 2.0 kB \u00b7 1.0 kB/s");

  // The next URL (fewer bytes, another length): the samples start over.
  f.sample(t0 + 2500ms, 100, 5'000);
  EXPECT_FALSE(f.bytesPerSecond().has_value());
  EXPECT_EQ(f.text("en"), "100 B / 5.0 kB");
  // The length arrives after the first samples: the same transfer.
  ProgressFigures g;
  g.sample(t0, 0, 0);
  g.sample(t0 + 1s, 4'000, 8'000);
  EXPECT_EQ(g.text("en"), "4.0 kB / 8.0 kB \u00b7 4.0 kB/s \u00b7 0:01");

  // A locale nobody knows writes the plain C format.
  EXPECT_EQ(f.text("xx-nonsense"), "100 B / 5.0 kB");
}

}  // namespace
