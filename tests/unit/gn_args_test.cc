/*
 * Tests how GN arguments are merged from the global, OS and variant layers of a configuration, and
 * how environment variables are expanded in them. Most cases parse a YAML text and ask for the
 * arguments of one OS and variant pair, then check kinds as well as values. Expansion is also
 * tested directly through a table of inputs. Environment changes are scoped objects, which must
 * stay alive until the expansion runs, since variables are read then and not when the text is
 * parsed.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "support/scoped.h"

namespace orvo::config {
namespace {

using Kind = GNValue::Kind;

using testing::ScopedEnv;

// A failed parse marks the test failed but returns an empty Config, so the caller carries on. The
// error is read just when the check fails, as googletest evaluates the streamed message only then.
Config Parse(std::string_view text) {
  auto config = ParseConfig(text);
  EXPECT_TRUE(config.has_value()) << config.error().message();
  return config.value_or(Config{});
}

// Overlaps are deliberate: linux replaces the global `shared`, debug replaces the global
// `is_debug`, darwin has no gn_args, and release is a key with a null value.
constexpr std::string_view kLayers = R"(
gn_args:
  is_debug: false
  global_only: 1
  shared: [a, b]
build:
  os:
    linux:
      chromium_version: 1.2.3.4
      orvo_version: 1.2.3.4
      gn_args:
        shared: true
        os_only: linux
    darwin:
      chromium_version: 1.2.3.4
      orvo_version: 1.2.3.4
  variant:
    debug:
      gn_args:
        is_debug: true
        symbol_level: 2
    release:
)";

TEST(GetGNArgsTest, LaterLayersWinPerKey) {
  Config config = Parse(kLayers);
  auto args = GetGNArgs(config, "linux", "debug");
  ASSERT_TRUE(args.has_value()) << args.error().message();
  // Three global names, plus os_only from linux and symbol_level from debug; the two overridden
  // names do not count twice.
  EXPECT_EQ(args->size(), 5u);
  EXPECT_EQ(args->at("is_debug").kind, Kind::kBool);
  EXPECT_TRUE(args->at("is_debug").boolean);
  EXPECT_EQ(args->at("global_only").integer, 1);
  // A list from one layer is replaced whole by a later value of any kind.
  EXPECT_EQ(args->at("shared").kind, Kind::kBool);
  EXPECT_EQ(args->at("os_only").text, "linux");
  EXPECT_EQ(args->at("symbol_level").integer, 2);
}

TEST(GetGNArgsTest, EntriesWithoutArgsContributeNothing) {
  Config config = Parse(kLayers);
  auto args = GetGNArgs(config, "darwin", "release");
  ASSERT_TRUE(args.has_value()) << args.error().message();
  // With nothing from darwin or release, the merged result must equal the global layer alone.
  EXPECT_EQ(*args, *GetGlobalGNArgs(config));
  EXPECT_EQ(args->at("shared").list.size(), 2u);

  auto with_variant = GetGNArgs(config, "darwin", "debug");
  ASSERT_TRUE(with_variant.has_value());
  EXPECT_EQ(with_variant->size(), 4u);  // the three global ones and symbol_level

  // A configuration without gn_args gives an empty map, not an error.
  EXPECT_TRUE(GetGlobalGNArgs(Parse("project: {name: x}\n"))->empty());
}

TEST(GetGNArgsTest, LookupErrors) {
  Config config = Parse(kLayers);
  struct Case {
    std::string os, variant, error;
  };
  const Case cases[] = {
      {"linux", "Release", "no build configuration found for variant: Release"},
      {"linux", "official", "no build configuration found for variant: official"},
      {"windows", "debug", "no build configuration found for target OS: windows"},
      // The OS is looked up first.
      {"windows", "nope", "no build configuration found for target OS: windows"},
  };
  for (const Case& c : cases) {
    auto args = GetGNArgs(config, c.os, c.variant);
    ASSERT_FALSE(args.has_value()) << c.os << "/" << c.variant;
    EXPECT_EQ(args.error().message(), c.error);
  }
  // Names match by exact case, so "Linux" does not find "linux".
  EXPECT_EQ(GetOSArgs(config, "Linux").error().message(),
            "no build configuration found for target OS: Linux");
  EXPECT_EQ(GetVariantArgs(config, "Debug").error().message(),
            "no build configuration found for variant: Debug");
}

// Expansion reaches texts directly under gn_args in each of the three layers, but not those nested
// in a list or map. It does not change a value's kind either: the quoted "8" stays a string.
TEST(GetGNArgsTest, ExpandsOnlyTopLevelTexts) {
  ScopedEnv home("HOME", "/Users/dev");
  Config config = Parse(R"(
gn_args:
  out: ${HOME}/out
  quoted: "$HOME"
  list: ["$HOME"]
  map: {k: $HOME}
  jobs: 8
  jobs_text: "8"
build:
  os:
    linux: {chromium_version: 1.2.3.4, orvo_version: 1.2.3.4, gn_args: {os_dir: $HOME/os}}
  variant:
    debug: {gn_args: {variant_dir: $HOME/v}}
)");
  auto args = GetGNArgs(config, "linux", "debug");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->at("out").text, "/Users/dev/out");
  EXPECT_EQ(args->at("quoted").text, "/Users/dev");
  EXPECT_EQ(args->at("os_dir").text, "/Users/dev/os");
  EXPECT_EQ(args->at("variant_dir").text, "/Users/dev/v");
  EXPECT_EQ(args->at("list").list.at(0).text, "$HOME");
  EXPECT_EQ(args->at("map").map.at("k").text, "$HOME");
  EXPECT_EQ(args->at("jobs").kind, Kind::kInt);
  EXPECT_EQ(args->at("jobs_text").kind, Kind::kString);
  // The loaded record keeps what the file says.
  EXPECT_EQ(config.GNArgs.at("out").text, "${HOME}/out");
}

// An unbraced name takes as many letters, digits and underscores as it can, so "$HOMEx" looks up
// HOMEx. A digit or special character stands alone: "$5.00" looks up "5" and leaves ".00". A
// dollar sign with no possible name after it is kept, while an unclosed "${" is dropped and the
// rest stays, so "${HOME" gives "HOME".
TEST(ExpandEnvTest, ShellRules) {
  ScopedEnv home("HOME", "/Users/dev");
  // Passing no value removes the variable, which differs from setting it to an empty text.
  ScopedEnv unset("UNSET_VAR", std::nullopt);
  ScopedEnv odd("odd name", "ODD");
  ScopedEnv digit("1", "ONE");
  ScopedEnv star("*", "STAR");
  ScopedEnv underscore("_x1", "U");
  // The C library would find A for the name "A=B" because A's value
  // starts with "B=".
  ScopedEnv with_equals("A", "B=C");
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"$HOME/out", "/Users/dev/out"},
      {"${HOME}/out", "/Users/dev/out"},
      {"$HOMEx", ""},
      {"${HOME}x", "/Users/devx"},
      {"$_x1.", "U."},
      {"$UNSET_VAR-suffix", "-suffix"},
      {"${UNSET_VAR}/out", "/out"},
      {"${odd name}", "ODD"},
      {"${HOME", "HOME"},
      {"a${", "a"},
      {"a${}b", "ab"},
      {"$1abc", "ONEabc"},
      {"${1}", "ONE"},
      {"$*", "STAR"},
      {"${*}", "STAR"},
      {"${*x}", ""},
      {"a/$/b", "a/$/b"},
      {"cost $5.00 $", "cost .00 $"},
      {"$ $. $\" $'", "$ $. $\" $'"},
      {"end$", "end$"},
      {"$", "$"},
      {"$$", ""},
      {"$HOME$HOME", "/Users/dev/Users/dev"},
      {"${A=B}", ""},
      {"${A}", "B=C"},
      {"${UNSET_VAR:-x64}", "x64"},
      {"${HOME:-/tmp}/out", "/Users/dev/out"},
      {"${EMPTY:-fill}", "fill"},
      {"${UNSET_VAR:-}", ""},
      {"${:-x}", ""},
  };
  // Set but empty: a default still replaces it, as "${EMPTY:-fill}" shows.
  ScopedEnv empty("EMPTY", "");
  for (const Case& c : cases) EXPECT_EQ(ExpandEnv(c.in), c.out) << c.in;

  EnvReport report;
  // The same variable appears without and with a default, and each use goes to its own list. EMPTY
  // is in neither, because it is set.
  ExpandEnv("$UNSET_VAR/${HOME}/${UNSET_VAR:-d}/$EMPTY", &report);
  EXPECT_EQ(report.unset, std::vector<std::string>{"UNSET_VAR"});
  ASSERT_EQ(report.defaulted.size(), 1u);
  EXPECT_EQ(report.defaulted[0], std::make_pair(std::string("UNSET_VAR"), std::string("d")));
}

// A build must not quietly take an empty text for a variable that was
// never set: the layer that names it fails, naming the argument and the
// variable; a default written in the file is used, with a warning.
TEST(GetGNArgsTest, UnsetVariablesFailUnlessDefaulted) {
  ScopedEnv cpu("ORVO_CPU", std::nullopt);
  ScopedEnv arch("ORVO_ARCH", std::nullopt);
  Config config = Parse(R"(
gn_args:
  target_cpu: ${ORVO_CPU}
  arch: $ORVO_ARCH-x
build:
  os:
    linux: {chromium_version: 1.2.3.4, orvo_version: 1.2.3.4, gn_args: {os_cpu: "${ORVO_CPU:-x64}"}}
  variant:
    debug: {gn_args: {is_debug: true}}
)");
  // Both failures are gathered into one message, joined by "; ", and arch comes first although the
  // file names target_cpu first.
  auto args = GetGNArgs(config, "linux", "debug");
  ASSERT_FALSE(args);
  EXPECT_EQ(
      args.error().message(),
      "GN argument arch names the environment variable ORVO_ARCH, which is not set (write "
      "${ORVO_ARCH:-value} to give it a default); GN argument target_cpu names the environment variable "
      "ORVO_CPU, which is not set (write ${ORVO_CPU:-value} to give it a default)");

  ::testing::internal::CaptureStderr();
  // Asking for the OS layer alone succeeds, since the unset variables without a default are in the
  // global layer.
  auto os = GetOSArgs(config, "linux");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "⚠️  GN argument os_cpu: ORVO_CPU is not set, so \"x64\" is used\n");
  ASSERT_TRUE(os);
  EXPECT_EQ(os->at("os_cpu").text, "x64");
}

}  // namespace
}  // namespace orvo::config
