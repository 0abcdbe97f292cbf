#include "build/tools.h"

#include <gtest/gtest.h>

namespace orvo::build {
namespace {

using Args = std::vector<std::string>;

TEST(ToolArgsTest, GNGen) {
  EXPECT_EQ(GNGenArgs("/w/src/out/Release", {}),
            (Args{"gen", "/w/src/out/Release", "--export-compile-commands"}));
  EXPECT_EQ(GNGenArgs("/w/src/out/Release", {.verbose = true, .jobs = 0}),
            (Args{"gen", "/w/src/out/Release", "--export-compile-commands", "--verbose"}));
}

TEST(ToolArgsTest, Autoninja) {
  const std::string auto_jobs = "-j" + std::to_string(ProcessorCount());
  EXPECT_EQ(NinjaArgs("/o", {}), (Args{"-C", "/o", auto_jobs, "chrome"}));
  EXPECT_EQ(NinjaArgs("/o", {.verbose = true, .jobs = 32}), (Args{"-C", "/o", "-v", "-j32", "chrome"}));
  // Only 0 means "pick"; anything else is passed on for autoninja to judge.
  EXPECT_EQ(NinjaArgs("/o", {.verbose = false, .jobs = -4}), (Args{"-C", "/o", "-j-4", "chrome"}));
}

TEST(ToolArgsTest, ProcessorCountIsPositive) { EXPECT_GE(ProcessorCount(), 1); }

}  // namespace
}  // namespace orvo::build
