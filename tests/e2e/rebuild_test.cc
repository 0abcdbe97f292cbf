// A build on an unchanged workspace does no work of its own: the version
// file and args.gn keep their times, gn runs only for new arguments or a
// missing build graph, and autoninja gets our job count only when one is
// asked for (it picks its own, remote execution in mind).

#include <algorithm>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/file_times.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kRebuildConfig =
    "project:\n"
    "  name: orvo-test\n"
    "gn_args:\n"
    "  is_component_build: false\n"
    "build:\n"
    "  os:\n"
    "    linux:\n"
    "      chromium_version: 140.0.7339.80\n"
    "      orvo_version: 1.2.3.4\n"
    "      gn_args:\n"
    "        target_cpu: x64\n"
    "  variant:\n"
    "    release:\n"
    "      gn_args:\n"
    "        is_debug: false\n";

class RebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Like gn, leaves build.ninja behind; one line per run.
    ws_.AddDepotTool("gn", "echo \"$*\" >> '" + ws_.root() +
                               "/gn.log'\n"
                               "if [ \"$1\" = gen ]; then : > \"$2/build.ninja\"; fi");
    ws_.AddRecordingTool("autoninja");
  }

  RunResult Build(std::vector<std::string> args) {
    args.insert(args.begin(), "build");
    return ws_.Run(args, Options("src"));
  }

  int GnRuns() const {
    std::string log = ws_.Exists("../gn.log") ? ws_.Read("../gn.log") : "";
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  std::string LastAutoninjaArgv() const {
    std::string log = ws_.StubLog("autoninja");
    size_t at = log.rfind("argv: ");
    return at == std::string::npos ? "" : log.substr(at + 6, log.find('\n', at) - at - 6);
  }

  Workspace ws_{kRebuildConfig};
};

TEST_F(RebuildTest, UnchangedSettingsRewriteNothingAndSkipGn) {
  ASSERT_EQ(Build({"release"}).status, 0);
  ASSERT_EQ(GnRuns(), 1);
  const std::string args_gn = ws_.Read("out/Release/args.gn");
  SetTreeTimes(ws_.src(), 1000);

  auto again = Build({"release"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("\n📝 Generating build configuration...\n"
                                   "🔧 GN files up to date\n"
                                   "🏗️  Building with Ninja...\n"));
  EXPECT_EQ(GnRuns(), 1);
  EXPECT_EQ(EntriesNotAt(ws_.src(), 1000), "");
  EXPECT_EQ(ws_.Read("out/Release/args.gn"), args_gn);  // the time in it too
  // Only the arguments: a temporary directory's name may hold "-j" too.
  EXPECT_EQ(LastAutoninjaArgv(), "-C " + ws_.src() + "/out/Release chrome");
}

TEST_F(RebuildTest, WhatMakesGnRunAgain) {
  struct Case {
    std::string name;
    std::string from, to;  // an edit of orvo.yaml; both empty for none
    std::string flag;
    bool gn_runs;
    bool args_written;
    bool version_written;
  };
  const Case cases[] = {
      {"global argument", "is_component_build: false", "is_component_build: true", "", true, true, false},
      {"per-OS argument", "target_cpu: x64", "target_cpu: arm64", "", true, true, false},
      {"per-variant argument", "is_debug: false", "is_debug: false\n        symbol_level: 1", "", true, true,
       false},
      // The version feeds generated headers, not the build graph.
      {"browser version", "orvo_version: 1.2.3.4", "orvo_version: 1.2.3.5", "", false, false, true},
      {"--gen", "", "", "--gen", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ws_.WriteConfig(kRebuildConfig);
    ASSERT_EQ(Build({"release"}).status, 0);
    if (!c.from.empty()) {
      std::string config(kRebuildConfig);
      config.replace(config.find(c.from), c.from.size(), c.to);
      ws_.WriteConfig(config);
    }
    SetTreeTimes(ws_.src() + "/out", 1000);
    SetTreeTimes(ws_.orvo(), 1000);
    int before = GnRuns();

    std::vector<std::string> args = {"release"};
    if (!c.flag.empty()) args.push_back(c.flag);
    auto run = Build(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(GnRuns() - before, c.gn_runs ? 1 : 0);
    EXPECT_THAT(run.out, HasSubstr(c.gn_runs ? "🔧 Running GN gen...\n" : "🔧 GN files up to date\n"));
    EXPECT_EQ(ModifiedSeconds(ws_.src() + "/out/Release/args.gn") != 1000, c.args_written);
    EXPECT_EQ(ModifiedSeconds(ws_.orvo() + "/VERSION") != 1000, c.version_written);
  }
  EXPECT_EQ(ws_.Read("orvo/VERSION"), "MAJOR=1\nMINOR=2\nBUILD=3\nPATCH=4");
}

// A build graph gone (a half-made output directory, a hand clean) brings gn
// back though args.gn is as it was.
TEST_F(RebuildTest, MissingBuildGraphRunsGn) {
  ASSERT_EQ(Build({"release"}).status, 0);
  std::filesystem::remove(ws_.src() + "/out/Release/build.ninja");
  auto run = Build({"release"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("🔧 Running GN gen...\n"));
  EXPECT_EQ(GnRuns(), 2);
}

TEST_F(RebuildTest, JobsTargetAndNinjaWordsReachAutoninja) {
  const std::string out = ws_.src() + "/out/Release";
  struct Case {
    std::vector<std::string> args;
    std::string argv;
  };
  const Case cases[] = {
      {{"release"}, "-C " + out + " chrome"},
      {{"release", "-j", "0"}, "-C " + out + " chrome"},
      {{"release", "-j", "200"}, "-C " + out + " -j200 chrome"},
      {{"release", "--target", "base_unittests", "--", "-d", "explain", "-k", "0"},
       "-C " + out + " base_unittests -d explain -k 0"},
      // Words after "--" are never our type or flags.
      {{"release", "--", "--clean", "extra"}, "-C " + out + " chrome --clean extra"},
  };
  for (const auto& c : cases) {
    auto run = Build(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LastAutoninjaArgv(), c.argv);
    EXPECT_THAT(run.out, Not(HasSubstr("Type:")));
    EXPECT_THAT(run.out, Not(HasSubstr("Cleaning")));
  }

  auto no_variant = Build({"--", "release"});
  EXPECT_EQ(no_variant.status, 1);
  EXPECT_EQ(no_variant.err, "Error: requires at least 1 arg(s), only received 0\n");
}

TEST_F(RebuildTest, RemoteExecutionIsNamedInTheHeader) {
  std::string config(kRebuildConfig);
  config += "        use_remoteexec: true\n        use_siso: true\n        use_reclient: false\n";
  ws_.WriteConfig(config);
  const std::string out = ws_.src() + "/out/Release";
  const std::string header = "   Output: " + out +
                             "\n"
                             "   Remote execution: on (use_remoteexec, use_siso)\n";
  auto run = Build({"release"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(header + "   Chromium Version: "));
  EXPECT_EQ(LastAutoninjaArgv(), "-C " + out + " chrome");

  auto plan = Build({"release", "--dry-run"});
  EXPECT_THAT(plan.out, HasSubstr(header + "\n🔍 Dry run"));

  ws_.WriteConfig(kRebuildConfig);
  EXPECT_THAT(Build({"release"}).out, Not(HasSubstr("Remote execution")));
}

}  // namespace
}  // namespace orvo::testing
