/*
 * Turns a duration into short text by rounding its magnitude to whole seconds and splitting that
 * into hours, minutes and seconds.
 */
#include "build/duration.h"

#include <fmt/format.h>
#include <cstdint>

namespace orvo::build {

std::string FormatSeconds(std::chrono::nanoseconds elapsed) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  std::int64_t ns = elapsed.count();
  bool negative = ns < 0;
  // Magnitude in unsigned arithmetic so the most negative value survives.
  std::uint64_t magnitude =
      negative ? std::uint64_t(0) - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  // Adding half a second before dividing rounds halves up: 1.5 s becomes 2.
  std::uint64_t seconds = (magnitude + kSecond / 2) / kSecond;

  std::uint64_t hours = seconds / 3600;
  // 3603 s is 60 whole minutes, 0 after the remainder, giving "1h0m3s".
  std::uint64_t minutes = seconds / 60 % 60;
  std::uint64_t secs = seconds % 60;
  // -0.4 s rounds to 0 and gets no minus sign.
  std::string text = negative && seconds != 0 ? "-" : "";
  if (hours > 0) {
    text += fmt::format("{}h{}m{}s", hours, minutes, secs);
  } else if (minutes > 0) {
    text += fmt::format("{}m{}s", minutes, secs);
  } else {
    text += fmt::format("{}s", secs);
  }
  return text;
}

}  // namespace orvo::build
