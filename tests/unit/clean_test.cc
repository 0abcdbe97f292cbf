/*
 * Checks size texts around the unit borders: units step by 1024 with one decimal above bytes, so
 * 123 GiB plus 300 MiB, about 123.29 GiB, reads 123.3 GiB.
 */
#include "clean/clean.h"

#include <gtest/gtest.h>

namespace orvo::clean {
namespace {

TEST(CleanTest, FormatSize) {
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {std::uint64_t{5} << 20, "5.0 MiB"},
      {(std::uint64_t{123} << 30) + (std::uint64_t{300} << 20), "123.3 GiB"},
      {std::uint64_t{3} << 40, "3.0 TiB"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(FormatSize(bytes), want) << bytes;
}

}  // namespace
}  // namespace orvo::clean
