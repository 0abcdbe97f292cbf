/*
 * Pins how an elapsed time is rounded to whole seconds and then split into hours, minutes and
 * seconds.
 */
#include "build/duration.h"

#include <gtest/gtest.h>

namespace orvo::build {
namespace {

using namespace std::chrono_literals;

TEST(FormatSecondsTest, WritesHoursMinutesSecondsRounded) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    const char* want;
  };
  // Rounding comes before the split: 59.6s becomes 60s and so "1m0s". Negative halves move away
  // from zero, -1.5s to "-2s".
  const Case cases[] = {
      {0ns, "0s"},    {499ms, "0s"},          {500ms, "1s"},  // halves round up
      {45s, "45s"},   {45s + 499ms, "45s"},   {59s + 600ms, "1m0s"},
      {2min, "2m0s"}, {2min + 5s, "2m5s"},    {1h + 3s, "1h0m3s"},
      {1h, "1h0m0s"}, {25h + 61s, "25h1m1s"}, {-1500ms, "-2s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSeconds(c.elapsed), c.want) << c.elapsed.count();
  }
}

}  // namespace
}  // namespace orvo::build
