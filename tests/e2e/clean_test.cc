// `orvo clean` and the clean-build advice of `orvo build`.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tree_snapshot.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// Runs `orvo clean` as a separate command on a small source tree that SetUp builds afresh for each
// test, then checks exit status, printed text and what is left on disk. Workspace paths are
// relative to src/, so "../keep" lies beside src/ and stands for files that clean must not touch.
class CleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Write("out/Release/args.gn", "is_debug = false\n");
    ws_.Write("out/Release/build.ninja", "rule gn\n");
    // The filler under out/ comes to about 28000 bytes, some 27 KiB, and the patterns below accept
    // sizes in KiB alone. Filler of a very different size could change the unit and break them.
    ws_.Write("out/Release/obj/chrome/main.o", std::string(20000, 'o'));
    ws_.Write("out/Debug/args.gn", "is_debug = true\ncc_wrapper = \"ccache\"\n");
    ws_.Write("out/Debug/gen/strings.h", std::string(5000, 'g'));
    ws_.Write("out/Debug/.siso_cache/blob", std::string(3000, 's'));
    // Without an args.gn this directory doesn't count as a build directory, so even --all has to
    // leave it.
    ws_.Write("out/notes/todo.txt", "no args.gn: no build directory\n");
    ws_.Write("out/README", "a file\n");
    // A link inside a build directory to something of the user's.
    ws_.Write("../keep/precious.txt", "mine\n");
    fs::create_symlink(ws_.root() + "/keep", ws_.src() + "/out/Release/linked");
  }

  RunResult Clean(std::vector<std::string> args, std::vector<std::string> env = {}) {
    // The subcommand goes in front, so Clean({"-y"}) runs `clean -y`. args is taken by value, so
    // the caller's list stays as it was.
    args.insert(args.begin(), "clean");
    return ws_.Run(args, Options("src", std::move(env)));
  }

  Workspace ws_;
};

TEST_F(CleanTest, KeepsArgsGnAndWhatIsNoBuildOutput) {
  auto run = Clean({"-y"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The pattern is anchored at both ends and fixes the order, Debug before Release, as well as the
  // text; the sizes stay open.
  EXPECT_THAT(run.out, ContainsRegex("^🧹 To remove:\n"
                                     "   out/Debug: build output, args.gn kept \\([0-9.]+ KiB\\)\n"
                                     "   out/Release: build output, args.gn kept \\([0-9.]+ KiB\\)\n"
                                     "🗑️  out/Debug\n"
                                     "🗑️  out/Release\n"
                                     "✅ Freed [0-9.]+ KiB\n$"));
  EXPECT_EQ(ws_.Read("out/Release/args.gn"), "is_debug = false\n");
  EXPECT_FALSE(ws_.Exists("out/Release/build.ninja"));  // no gn here: the next build's gn gen makes it
  EXPECT_FALSE(ws_.Exists("out/Release/obj"));
  EXPECT_FALSE(ws_.Exists("out/Debug/gen"));
  EXPECT_TRUE(ws_.Exists("out/notes/todo.txt"));
  EXPECT_TRUE(ws_.Exists("out/README"));
  EXPECT_EQ(ws_.Read("../keep/precious.txt"), "mine\n");  // the link went, not what it points to
  // By now each build directory holds just its args.gn, which is not worth listing, so a second
  // run finds no work.
  EXPECT_EQ(Clean({"-y"}).out, "✨ Nothing to clean\n");
}

TEST_F(CleanTest, DryRunAndNoTerminalRemoveNothing) {
  // Taken from the root rather than src/, so a change to keep/ would show too. The one comparison
  // at the end covers both runs.
  const TreeSnapshot before = SnapshotTree(ws_.root());
  auto dry = Clean({"-n"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(
      dry.out,
      ContainsRegex("^🔍 Would remove:\n   out/Debug: .*\n   out/Release: .*\n🔍 Would free [0-9.]+ KiB\n$"));

  auto refused = Clean({});  // stdin is not a terminal here
  EXPECT_EQ(refused.status, 1);
  // The plan still goes to stdout before the refusal on stderr, because the error text speaks of
  // "the above".
  EXPECT_THAT(refused.out, HasSubstr("🧹 To remove:\n"));
  EXPECT_EQ(
      refused.err,
      "Error: nothing removed: clean asks before it removes anything, and there is no terminal to ask on; "
      "run it with -y (--assume-yes) to remove the above, or with -n (--dry-run) to only list it\n");
  EXPECT_EQ(TreeDifferences(before, SnapshotTree(ws_.root())), "");
}

TEST_F(CleanTest, AllRemovesWholeBuildDirectoriesAndLeftovers) {
  // This directory has no args.gn, just like out/notes, yet it must go: its name is what sets it
  // apart.
  ws_.Write("out/.orvo-clean-Release-99999-0/stale.o", "left by a killed clean");
  auto run = Clean({"--all", "--assume-yes"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("   out/.orvo-clean-Release-99999-0: left by an interrupted clean ("));
  EXPECT_THAT(run.out, HasSubstr("   out/Debug: whole build directory ("));
  EXPECT_FALSE(ws_.Exists("out/Release"));
  EXPECT_FALSE(ws_.Exists("out/Debug"));
  EXPECT_FALSE(ws_.Exists("out/.orvo-clean-Release-99999-0"));
  EXPECT_TRUE(ws_.Exists("out/notes/todo.txt"));
  EXPECT_EQ(ws_.Read("../keep/precious.txt"), "mine\n");
}

TEST_F(CleanTest, CacheTakesTheCachesTheBuildUses) {
  const std::string ccache = ws_.root() + "/ccache";
  ws_.Write("../ccache/ccache.conf", "max_size = 5G\n");
  ws_.Write("../ccache/a/b/entry", std::string(4000, 'c'));
  // No --all here: --cache by itself must leave the build output alone, which the check on main.o
  // proves.
  auto run = Clean({"--cache", "-y"}, {"CCACHE_DIR=" + ccache});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("   " + ccache + ": ccache, ccache.conf kept ("));
  EXPECT_THAT(run.out, HasSubstr("   out/Debug/.siso_cache: Siso cache ("));
  EXPECT_EQ(ws_.Read("../ccache/ccache.conf"), "max_size = 5G\n");
  EXPECT_FALSE(ws_.Exists("../ccache/a"));
  EXPECT_FALSE(ws_.Exists("out/Debug/.siso_cache"));
  EXPECT_TRUE(ws_.Exists("out/Release/obj/chrome/main.o"));  // caches only

  // A cache set to the home folder or the workspace is no cache to remove.
  for (const std::string& bad : {ws_.home(), ws_.root(), std::string("/")}) {
    // Keep the -n: one of the values is "/", and a dry run just lists, even if clean wrongly took
    // it for a cache. HOME is set so that the home folder clean compares with is the workspace's
    // own.
    auto none = Clean({"--cache", "-n"}, {"CCACHE_DIR=" + bad, "HOME=" + ws_.home()});
    EXPECT_THAT(none.out, ::testing::Not(HasSubstr("ccache"))) << bad;
  }
}

TEST_F(CleanTest, RunsGnCleanWhenDepotToolsHaveIt) {
  ws_.AddDepotTool("gn", "echo \"$*\" >> '" + ws_.root() +
                             "/gn.log'\n"
                             "ls -A \"$2\" >> '" +
                             ws_.root() +
                             "/gn.log'\n"
                             "rm -f \"$2/build.ninja.d\"; echo regenerate > \"$2/build.ninja\"");
  ASSERT_EQ(Clean({"-y"}).status, 0);
  // gn saw the fresh directory with what it needs, and nothing else.
  EXPECT_THAT(ws_.Read("../gn.log"),
              HasSubstr("clean " + ws_.src() + "/out/Release\nargs.gn\nbuild.ninja\n"));
  EXPECT_EQ(ws_.Read("out/Release/build.ninja"), "regenerate\n");
  EXPECT_EQ(Clean({"-y"}).out, "✨ Nothing to clean\n");  // what gn clean left is clean
}

TEST_F(CleanTest, RefusesAnOutThatIsALink) {
  // Moving the real tree away and linking to it keeps every path under out/ valid, so the link
  // itself is the sole reason to refuse, even with -y.
  fs::rename(ws_.src() + "/out", ws_.root() + "/real-out");
  fs::create_symlink(ws_.root() + "/real-out", ws_.src() + "/out");
  auto run = Clean({"-y"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: failed to plan the clean: " + ws_.src() +
                "/out is a symbolic link: clean follows no link out of src/; clean its target by hand\n");
  EXPECT_TRUE(ws_.Exists("../real-out/Release/obj/chrome/main.o"));
}

class BuildAdviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.AddDepotTool("gn", "if [ \"$1\" = gen ]; then : > \"$2/build.ninja\"; fi");
    // Exits as $NINJA_END says; leaves the state file of the runner args.gn names.
    ws_.AddDepotTool("autoninja",
                     "if grep -q 'use_siso = true' \"$2/args.gn\"; then : > \"$2/.siso_deps\"; "
                     "else : > \"$2/.ninja_log\"; fi\n"
                     "case \"$NINJA_END\" in fail) exit 1;; interrupt) kill -INT $$; sleep 1;; esac");
  }

  RunResult Build(std::vector<std::string> env = {}) {
    return ws_.Run({"build", "release"}, Options("src", std::move(env)));
  }
  void UseSiso(bool on) {
    ws_.WriteConfig(std::string(kMinimalConfig) + "        use_siso: " + (on ? "true" : "false") + "\n");
  }

  Workspace ws_;
};

// The builds share one directory and each is judged against the one before, so their order
// matters. Matching tip, reason and how as one string also proves that no second reason was
// printed.
TEST_F(BuildAdviceTest, SaysWhenACleanBuildIsAdvisable) {
  const std::string tip = "💡 A clean build is advisable: ";
  const std::string how = " (build with --clean, or run 'orvo clean' first)\n";
  ASSERT_EQ(Build().status, 0);
  EXPECT_THAT(Build().out, ::testing::Not(HasSubstr(tip)));

  // The four fields join with dots into 141.0.7390.54.
  ws_.Write("chrome/VERSION", "MAJOR=141\nMINOR=0\nBUILD=7390\nPATCH=54\n");
  EXPECT_THAT(Build().out, HasSubstr(tip +
                                     "Chromium 141.0.7390.54 since the last build here, which was on "
                                     "140.0.7339.80" +
                                     how));
  EXPECT_THAT(Build().out, ::testing::Not(HasSubstr(tip)));  // said once: that build was on 141

  EXPECT_EQ(Build({"NINJA_END=fail"}).status, 1);
  EXPECT_THAT(Build().out, ::testing::Not(HasSubstr(tip)));  // a failed compile is no reason
  EXPECT_NE(Build({"NINJA_END=interrupt"}).status, 0);
  // The tip concerns the previous build, so it appears although this one fails too. Ending in a
  // failure, this build also clears the interrupted state before the Siso steps.
  EXPECT_THAT(Build({"NINJA_END=fail"}).out, HasSubstr(tip + "the last build here was interrupted" + how));

  UseSiso(true);
  // This build leaves .siso_deps behind, so that the next one, back on Ninja, has a switch to
  // report.
  ASSERT_EQ(Build().status, 0);
  UseSiso(false);
  EXPECT_THAT(Build().out, HasSubstr(tip + "the build switches from Siso to Ninja" + how));

  // --clean starts clean; so does a directory orvo clean made anew.
  ws_.Write("chrome/VERSION", "MAJOR=142\nMINOR=0\nBUILD=1\nPATCH=0\n");
  // Without this clean, the step from 141 to 142 would bring the version tip again, as the step
  // from 140 did.
  ASSERT_EQ(ws_.Run({"clean", "-y"}, Options("src")).status, 0);
  EXPECT_THAT(Build().out, ::testing::Not(HasSubstr(tip)));
}

}  // namespace
}  // namespace orvo::testing
