// The override subcommands: apply, revert, list, validate.

#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tree_snapshot.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class OverrideCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Write("chrome/app/theme/logo.png", "chromium logo");
    ws_.Write("content/README", "content\n");
    ws_.CommitAll();
    ws_.Write("orvo/overrides/chrome/app/theme/logo.png", "orvo logo");
    ws_.Write("orvo/overrides/content/README", "orvo readme\n");
  }
  Workspace ws_;
};

TEST_F(OverrideCmdTest, ApplyCopiesAtLevelZero) {
  auto run = ws_.Run({"override", "apply"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "📄 overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
            "📄 overrides/content/README -> content/README\n"
            "✅ Applied 2 file overrides\n");
  EXPECT_EQ(ws_.Read("chrome/app/theme/logo.png"), "orvo logo");
  EXPECT_EQ(ws_.Read("content/README"), "orvo readme\n");
}

TEST_F(OverrideCmdTest, DryRunWritesNothing) {
  for (const char* flag : {"--dry-run", "-n"}) {
    auto run = ws_.Run({"override", "apply", flag, "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "📄 overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
              "📄 overrides/content/README -> content/README\n"
              "🔍 Would apply 2 file overrides\n");
    EXPECT_EQ(ws_.Git({"status", "--porcelain", "--untracked-files=no"}), "");
  }
}

TEST_F(OverrideCmdTest, RevertPutsBackWhatWasReplaced) {
  ws_.Write("orvo/overrides/brand/new.txt", "new file");
  ASSERT_EQ(ws_.Run({"override", "apply"}).status, 0);
  auto run = ws_.Run({"override", "revert"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "↩️  Reverting file overrides...\n\n🎉 Successfully reverted 3 file overrides!\n");
  EXPECT_EQ(ws_.Read("chrome/app/theme/logo.png"), "chromium logo");
  EXPECT_EQ(ws_.Read("content/README"), "content\n");
  // A file only the override brought goes, and so does the record.
  EXPECT_FALSE(ws_.Exists("brand/new.txt"));
  EXPECT_FALSE(ws_.Exists("orvo/.override-state"));
}

// The user's work in the way of `override apply`: what each case leaves
// in the target, without and with --force, and what a revert after the
// forced apply puts back.
TEST_F(OverrideCmdTest, ApplyNeverLosesTheUsersWork) {
  struct Case {
    std::string name;
    std::function<void(Workspace&)> setup;
    bool refused;             // without --force
    std::string afterRevert;  // target after --force, then revert ("" = no file)
  };
  const Case cases[] = {
      {"uncommitted edit", [](Workspace& ws) { ws.Write("content/README", "my edit\n"); }, true, "my edit\n"},
      {"staged edit (git's index holds it)",
       [](Workspace& ws) {
         ws.Write("content/README", "staged\n");
         ws.Git({"add", "content/README"});
       },
       false, "staged\n"},
      {"untracked file",
       [](Workspace& ws) {
         ws.Write("orvo/overrides/content/NOTES", "orvo notes\n");
         ws.Write("content/NOTES", "my notes\n");
       },
       true, "my notes\n"},
      {"deleted tracked file", [](Workspace& ws) { fs::remove(ws.src() + "/content/README"); }, false, ""},
      {"content of git's version", [](Workspace&) {}, false, "content\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.Write("chrome/app/theme/logo.png", "chromium logo");
    ws.Write("content/README", "content\n");
    ws.CommitAll();
    ws.Write("orvo/overrides/chrome/app/theme/logo.png", "orvo logo");
    ws.Write("orvo/overrides/content/README", "orvo readme\n");
    c.setup(ws);
    const std::string target = ws.Exists("content/NOTES") ? "content/NOTES" : "content/README";
    const std::string before = ws.Exists(target) ? ws.Read(target) : "";

    auto plain = ws.Run({"override", "apply"});
    if (c.refused) {
      EXPECT_EQ(plain.status, 1);
      EXPECT_EQ(plain.out, "");
      EXPECT_EQ(plain.err, "Error: failed to apply overrides: refusing to overwrite " + target +
                               ": it holds content of its own that is neither git's version nor the override "
                               "(use --force to replace it; `orvo override revert` then puts it back)\n");
      // Refused before anything was written.
      EXPECT_EQ(ws.Read(target), before);
      EXPECT_EQ(ws.Read("chrome/app/theme/logo.png"), "chromium logo");
      EXPECT_FALSE(ws.Exists("orvo/.override-state"));
    } else {
      EXPECT_EQ(plain.status, 0) << plain.err;
    }
    auto forced = ws.Run({"override", "apply", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ws.Read("chrome/app/theme/logo.png"), "orvo logo");
    EXPECT_NE(ws.Read(target), before);

    auto revert = ws.Run({"override", "revert"});
    ASSERT_EQ(revert.status, 0) << revert.out << revert.err;
    EXPECT_EQ(ws.Read("chrome/app/theme/logo.png"), "chromium logo");
    if (c.afterRevert.empty()) {
      EXPECT_FALSE(ws.Exists(target));
    } else {
      EXPECT_EQ(ws.Read(target), c.afterRevert);
    }
  }
}

// The user's work in the way of `override revert`: it is tried for every
// override, the target the user changed after applying is named and kept,
// and --force then puts back what the override replaced.
TEST_F(OverrideCmdTest, RevertKeepsChangesMadeAfterApplying) {
  ws_.Write("orvo/overrides/brand/new.txt", "new file");
  ASSERT_EQ(ws_.Run({"override", "apply"}).status, 0);
  ws_.Write("content/README", "edited after applying\n");
  ws_.Write("brand/new.txt", "edited too");

  auto run = ws_.Run({"override", "revert"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "↩️  Reverting file overrides...\n"
            "❌ Failed to revert override overrides/brand/new.txt -> brand/new.txt: brand/new.txt changed "
            "after the override was written (--force puts back what the override replaced)\n"
            "❌ Failed to revert override overrides/content/README -> content/README: content/README changed "
            "after the override was written (--force puts back what the override replaced)\n");
  EXPECT_EQ(run.err,
            "Error: failed to revert overrides: 2 of 3 overrides could not be reverted (listed above)\n");
  EXPECT_EQ(ws_.Read("chrome/app/theme/logo.png"), "chromium logo");
  EXPECT_EQ(ws_.Read("content/README"), "edited after applying\n");
  EXPECT_EQ(ws_.Read("brand/new.txt"), "edited too");

  // What stays recorded is reverted with --force, even once its override
  // has left the tree.
  fs::remove(ws_.orvo() + "/overrides/brand/new.txt");
  auto forced = ws_.Run({"override", "revert", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.out << forced.err;
  EXPECT_EQ(forced.out, "↩️  Reverting file overrides...\n\n🎉 Successfully reverted 3 file overrides!\n");
  EXPECT_EQ(ws_.Read("content/README"), "content\n");
  EXPECT_FALSE(ws_.Exists("brand/new.txt"));
  EXPECT_FALSE(ws_.Exists("orvo/.override-state"));
}

// A run killed half-way leaves some targets written and some not, and may
// leave git's index.lock of some other git run: a rerun of either command
// ends where an uninterrupted one does.
TEST_F(OverrideCmdTest, InterruptedRunsConverge) {
  ASSERT_EQ(ws_.Run({"override", "apply"}).status, 0);
  // As if killed after the record was written and one target put back.
  ws_.Write("content/README", "content\n");
  ws_.Write(".git/index.lock", "");
  auto revert = ws_.Run({"override", "revert"});
  ASSERT_EQ(revert.status, 0) << revert.out << revert.err;
  EXPECT_EQ(ws_.Read("chrome/app/theme/logo.png"), "chromium logo");
  EXPECT_EQ(ws_.Read("content/README"), "content\n");
  auto again = ws_.Run({"override", "revert"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;

  // As if apply was killed after recording and writing one of two.
  ASSERT_EQ(ws_.Run({"override", "apply"}).status, 0);
  ws_.Write("content/README", "content\n");
  auto apply = ws_.Run({"override", "apply"});
  ASSERT_EQ(apply.status, 0) << apply.err;
  EXPECT_EQ(ws_.Read("content/README"), "orvo readme\n");
  ASSERT_EQ(ws_.Run({"override", "revert"}).status, 0);
  EXPECT_EQ(ws_.Read("content/README"), "content\n");
}

// A git in front of the real one: the $KILL_AT-th run that reads blobs
// back (what a revert puts back) answers, then the whole run is killed
// before it can write what it read.
constexpr std::string_view kKillingBlobGit = R"(#!/bin/sh
if [ "$1" = cat-file ] && [ -n "$KILL_AT" ]; then
  n=$(( $(cat "$COUNT" 2>/dev/null || echo 0) + 1 ))
  echo "$n" > "$COUNT"
  if [ "$n" = "$KILL_AT" ]; then "$REAL_GIT" "$@"; kill -KILL 0; fi
fi
exec "$REAL_GIT" "$@"
)";

// A revert killed between targets, inside one put back or after its end:
// the rerun says and leaves what an uninterrupted revert does, the user's own
// replaced work and its bits included, with no lock of git's or
// temporary file left.
TEST_F(OverrideCmdTest, AKilledRevertConverges) {
  ws_.Write("orvo/overrides/brand/new.txt", "new file");
  ws_.Write("content/README", "my edit\n", 0755);
  const std::string bin = ws_.root() + "/../killing-bin", count = ws_.root() + "/../count";
  std::string realGit = Shell("command -v git");
  realGit.pop_back();
  WriteFile(bin + "/git", kKillingBlobGit, 0755);

  ASSERT_EQ(ws_.Run({"override", "apply", "--force"}).status, 0);
  const TreeSnapshot applied = SnapshotTreeOutsideGit(ws_.root());
  auto reference = ws_.Run({"override", "revert"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const TreeSnapshot reverted = SnapshotTreeOutsideGit(ws_.root());
  // Killed after its last write: the user's edit put back is no work of
  // the override's, and a second revert changes nothing.
  auto twice = ws_.Run({"override", "revert"});
  EXPECT_EQ(twice.status, 0) << twice.out << twice.err;
  EXPECT_EQ(twice.out, reference.out);
  EXPECT_EQ(TreeDifferences(reverted, SnapshotTreeOutsideGit(ws_.root())), "");

  // The kill lands after the blob of the logo (1) or of the README (2) was
  // read; the brought file went before both.
  for (const char* killAt : {"1", "2"}) {
    SCOPED_TRACE(std::string("killed at blob read ") + killAt);
    ASSERT_EQ(ws_.Run({"override", "apply", "--force"}).status, 0);
    ASSERT_EQ(TreeDifferences(applied, SnapshotTreeOutsideGit(ws_.root())), "");
    std::filesystem::remove(count);
    RunOptions options;
    options.program = "setsid";
    options.env = {"PATH=" + bin + ":" + Shell("printf %s \"$PATH\""), "REAL_GIT=" + realGit,
                   "KILL_AT=" + std::string(killAt), "COUNT=" + count};
    auto killed = ws_.RunIn("src", {OrvoBinary(), "override", "revert"}, options);
    ASSERT_EQ(killed.status, 128 + 9) << killed.err;

    auto rerun = ws_.Run({"override", "revert"});
    ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_EQ(rerun.out, reference.out);
    EXPECT_EQ(TreeDifferences(reverted, SnapshotTreeOutsideGit(ws_.root())), "");
    EXPECT_FALSE(ws_.Exists(".git/index.lock"));
  }

  // Cut between the bytes of a put back and its permission bits.
  ASSERT_EQ(ws_.Run({"override", "apply", "--force"}).status, 0);
  ws_.Write("content/README", "my edit\n", 0600);
  auto rerun = ws_.Run({"override", "revert"});
  ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
  EXPECT_EQ(TreeDifferences(reverted, SnapshotTreeOutsideGit(ws_.root())), "");

  // What the user does after the revert is theirs: a revert leaves it and
  // forgets the target, and an apply judges it afresh.
  ws_.Write("content/README", "edited after reverting\n");
  auto after = ws_.Run({"override", "revert"});
  ASSERT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_EQ(ws_.Read("content/README"), "edited after reverting\n");
  EXPECT_FALSE(ws_.Exists("orvo/.override-state"));
  EXPECT_EQ(ws_.Run({"override", "apply"}).status, 1);
}

TEST_F(OverrideCmdTest, ListAndValidate) {
  ws_.Write("orvo/overrides/brand/new.txt", "new file");
  auto list = ws_.Run({"override", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "📄 Configured file overrides:\n\n"
            "  overrides/brand/new.txt -> brand/new.txt\n"
            "  overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
            "  overrides/content/README -> content/README\n");

  auto validate = ws_.Run({"override", "validate"});
  EXPECT_EQ(validate.status, 0) << validate.err;
  EXPECT_EQ(validate.out,
            "🔍 Validating file override configuration...\n"
            "❌ The override target brand/new.txt does not exist\n"
            "✅ overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
            "✅ overrides/content/README -> content/README\n");
}

TEST_F(OverrideCmdTest, MissingTreeIsEmptyButUnreadableTreeFails) {
  fs::remove_all(ws_.orvo() + "/overrides");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case empty[] = {
      {{"override", "list"}, "📄 Configured file overrides:\n\n"},
      {{"override", "validate"}, "🔍 Validating file override configuration...\n"},
      {{"override", "apply"}, "✅ Applied 0 file overrides\n"},
      {{"override", "revert"},
       "↩️  Reverting file overrides...\n\n🎉 Successfully reverted 0 file overrides!\n"},
  };
  for (const auto& c : empty) {
    auto run = ws_.Run(c.args);
    EXPECT_EQ(run.status, 0) << c.args[1] << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[1];
  }

  fs::create_symlink(ws_.orvo() + "/overrides", ws_.orvo() + "/overrides");
  const std::string cause =
      "failed to discover overrides: open " + ws_.orvo() + "/overrides: too many levels of symbolic links\n";
  const std::pair<const char*, std::string> failing[] = {
      {"list", "Error: " + cause},
      {"validate", "Error: " + cause},
      {"apply", "Error: failed to apply overrides: " + cause},
      {"revert", "Error: failed to revert overrides: " + cause},
  };
  for (const auto& [sub, err] : failing) {
    auto run = ws_.Run({"override", sub});
    EXPECT_EQ(run.status, 1) << sub;
    EXPECT_EQ(run.err, err) << sub;
  }
}

TEST_F(OverrideCmdTest, BrokenConfigurationStopsBeforeAnyOutput) {
  ws_.WriteConfig("project: [\n");
  for (const char* sub : {"apply", "revert", "list", "validate"}) {
    auto run = ws_.Run({"override", sub});
    EXPECT_EQ(run.status, 1) << sub;
    EXPECT_EQ(run.out, "") << sub;
    EXPECT_THAT(run.err, ::testing::StartsWith("Error: failed to load configuration: ")) << sub;
  }
}

}  // namespace
}  // namespace orvo::testing
