#include "build/tools.h"

#include <gtest/gtest.h>

namespace orvo::build {
namespace {

using Args = std::vector<std::string>;

ToolOptions Options(bool verbose, std::int64_t jobs, std::string target = "chrome", Args ninja_args = {}) {
  ToolOptions options;
  options.verbose = verbose;
  options.jobs = jobs;
  options.target = std::move(target);
  options.ninja_args = std::move(ninja_args);
  return options;
}

TEST(ToolArgsTest, GNGen) {
  EXPECT_EQ(GNGenArgs("/w/src/out/Release", {}),
            (Args{"gen", "/w/src/out/Release", "--export-compile-commands"}));
  EXPECT_EQ(GNGenArgs("/w/src/out/Release", Options(true, 0)),
            (Args{"gen", "/w/src/out/Release", "--export-compile-commands", "--verbose"}));
}

TEST(ToolArgsTest, Autoninja) {
  // No count of ours: autoninja picks one, and knows about remote builds.
  EXPECT_EQ(NinjaArgs("/o", {}), (Args{"-C", "/o", "chrome"}));
  EXPECT_EQ(NinjaArgs("/o", Options(true, 32)), (Args{"-C", "/o", "-v", "-j32", "chrome"}));
  // Only 0 means "pick"; anything else is passed on for autoninja to judge.
  EXPECT_EQ(NinjaArgs("/o", Options(false, -4)), (Args{"-C", "/o", "-j-4", "chrome"}));
  EXPECT_EQ(NinjaArgs("/o", Options(false, 0, "base_unittests", {"-d", "explain", "--", "x y"})),
            (Args{"-C", "/o", "base_unittests", "-d", "explain", "--", "x y"}));
  EXPECT_EQ(NinjaArgs("/o", Options(false, 0, "")), (Args{"-C", "/o"}));
}

}  // namespace
}  // namespace orvo::build
