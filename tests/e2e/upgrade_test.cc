// `orvo upgrade`: checked before anything changes, the tool's own files no
// obstacle, and all or nothing: a stopped upgrade goes on with --continue
// or back to where it started with --abort.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/file_times.h"
#include "support/json_document.h"
#include "support/tree_snapshot.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr long kThen = 1'000'000'000;

std::string VersionFile(const char* major, const char* minor, const char* build, const char* patch) {
  return std::string("MAJOR=") + major + "\nMINOR=" + minor + "\nBUILD=" + build + "\nPATCH=" + patch + "\n";
}

// Two tagged versions of a small tree, gclient a stub that checks the tag
// out (failing when GCLIENT_FAILS is set), and in the tree at the older
// one: a link, an override and two applied patches.
//   near.cc  upstream changes line 7, the patch line 5: merges cleanly
//   same.cc  both change line 5: conflicts
class UpgradeFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.WriteConfig(std::string(kMinimalConfig) +
                    "symlinks:\n"
                    "  - source: components/widget\n    target: chrome/browser/widget\n");
    ws_.AddDepotTool("gclient",
                     "[ -n \"$GCLIENT_FAILS\" ] && exit 1\n"
                     "for a do case \"$a\" in --revision=*) git -C '" +
                         ws_.src() + "' checkout -q \"${a#--revision=}\" || exit 1;; esac; done");
    ws_.Write("orvo/components/widget/widget.cc", "widget\n");
    ws_.Write("orvo/overrides/content/README", "orvo readme\n");
    ws_.Write("content/README", "readme\n");
    ws_.Write("near.cc", Numbered());
    ws_.Write("same.cc", Numbered());
    ws_.Write("chrome/VERSION", VersionFile("140", "0", "7339", "80"));
    ws_.CommitAll("base");
    for (const char* name : {"near.cc", "same.cc"}) {
      ws_.Write(name, Numbered({{5, "orvo"}}));
      ASSERT_EQ(ws_.Run({"patch", "create", ws_.src() + "/" + name}).status, 0);
    }
    ws_.Git({"checkout", "--", "near.cc", "same.cc"});
    ws_.CommitAll("patches");
    ws_.Git({"tag", "140.0.7339.80"});
    ws_.Write("near.cc", Numbered({{7, "upstream"}}));
    ws_.Write("same.cc", Numbered({{5, "upstream"}}));
    ws_.Write("chrome/VERSION", VersionFile("141", "0", "1", "0"));
    ws_.CommitAll("upstream");
    ws_.Git({"tag", "141.0.1.0"});
    ws_.Git({"checkout", "-q", "140.0.7339.80"});
    ASSERT_EQ(ws_.Run({"apply"}).status, 0);
  }

  Workspace ws_;
};

// Whatever is wrong is found before the first step: not a byte and not a
// file time changes, and a dry run finds the same.
TEST_F(UpgradeFlowTest, RefusedUpgradesChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string where = "src";
    std::vector<std::string> env = {};
    std::string error;
  };
  const std::vector<Case> cases = {
      {"typo",
       {"upgrade", "143.0.7499"},
       "src",
       {},
       "invalid Chromium version format: 143.0.7499 (expected: X.Y.Z.W)"},
      {"no network",
       {"upgrade", "latest"},
       "src",
       {"ORVO_RELEASE_SERVICE_URL=http://127.0.0.1:9"},
       "failed to get latest Chromium version: failed to fetch latest stable release: "},
      {"wrong folder",
       {"upgrade", "141.0.1.0"},
       ".",
       {},
       "orvo CLI must be run from orvo/ directory or chromium/src/ directory"},
  };
  SetTreeTimes(ws_.root(), kThen);
  const TreeSnapshot before = SnapshotTreeOutsideGit(ws_.root());
  for (const Case& c : cases) {
    for (bool dryRun : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dryRun ? " (dry run)" : ""));
      std::vector<std::string> args = c.args;
      if (dryRun) args.emplace_back("--dry-run");
      RunOptions options;
      options.env = c.env;
      auto run = ws_.RunIn(c.where, args, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_THAT(run.err, ::testing::StartsWith("Error: " + c.error));
      EXPECT_EQ(TreeDifferences(before, SnapshotTreeOutsideGit(ws_.root())), "");
      EXPECT_EQ(EntriesNotAt(ws_.root(), kThen), "");
    }
  }
  EXPECT_EQ(ws_.StubLog("gclient"), "");
}

// The link, the override and the applied patches are the tool's work; a
// file of the user's is named, by a sync as by an upgrade.
TEST_F(UpgradeFlowTest, OnlyTheUsersChangesStandInTheWay) {
  ASSERT_TRUE(std::filesystem::is_symlink(ws_.src() + "/chrome/browser/widget"));
  auto dry = ws_.RunIn("src", {"upgrade", "141.0.1.0", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("3. Sync Chromium to 141.0.1.0 (orvo sync --version 141.0.1.0)\n"));
  auto sync = ws_.RunIn("src", {"sync", "--dry-run"});
  // The applied patches are in a plain sync's way; nothing else is.
  EXPECT_EQ(sync.status, 1);
  EXPECT_THAT(sync.out, HasSubstr("⚠️  Uncommitted changes:\n   M near.cc\n   M same.cc\n"));
  EXPECT_THAT(sync.out, Not(HasSubstr("README")));
  EXPECT_THAT(sync.out, Not(HasSubstr("widget")));
  ASSERT_EQ(ws_.Run({"patch", "rollback"}).status, 0);
  auto clean = ws_.RunIn("src", {"sync", "--dry-run"});
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;

  ws_.Write("content/README", "mine\n");
  ws_.Write("notes.txt", "mine\n");
  auto refused = ws_.RunIn("src", {"upgrade", "141.0.1.0"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: uncommitted changes stand in the way of the upgrade: M content/README, ?? notes.txt "
            "(commit, stash or revert them first)\n");
  auto sync2 = ws_.RunIn("src", {"sync", "--dry-run"});
  EXPECT_EQ(sync2.status, 1);
  EXPECT_THAT(sync2.out, HasSubstr("⚠️  Uncommitted changes:\n   M content/README\n   ?? notes.txt\n"));
  EXPECT_EQ(sync2.err, "Error: working directory has uncommitted changes. Use --force to proceed anyway\n");
}

TEST_F(UpgradeFlowTest, UpgradeToTheCheckedOutVersionTouchesNothing) {
  SetTreeTimes(ws_.root(), kThen);
  const TreeSnapshot before = SnapshotTreeOutsideGit(ws_.root());
  auto run = ws_.RunIn("src", {"upgrade", "140.0.7339.80"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "✅ Already at target version 140.0.7339.80\n");
  EXPECT_EQ(TreeDifferences(before, SnapshotTreeOutsideGit(ws_.root())), "");
  EXPECT_EQ(EntriesNotAt(ws_.root(), kThen), "");
  EXPECT_EQ(ws_.StubLog("gclient"), "");
}

// A stopped upgrade (gclient failing, a conflict) goes back with --abort
// to where it started: pin, checkout, patch files and what was applied.
TEST_F(UpgradeFlowTest, AbortGoesBackToWhereTheUpgradeStarted) {
  const TreeSnapshot before = SnapshotTreeOutsideGit(ws_.root());
  const std::string pin = ws_.Read("orvo/orvo.yaml");
  for (bool gclientFails : {true, false}) {
    SCOPED_TRACE(gclientFails ? "gclient fails" : "conflict");
    RunOptions options;
    if (gclientFails) options.env = {"GCLIENT_FAILS=1"};
    auto run = ws_.RunIn("src", {"upgrade", "141.0.1.0"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, Not(HasSubstr("Upgrade completed")));
    EXPECT_THAT(run.out, Not(HasSubstr("Successfully applied all")));
    if (gclientFails) {
      EXPECT_THAT(run.out, HasSubstr("\n⚠️  The upgrade stopped at step 3: mend what is named above, then run "
                                     "`orvo upgrade --continue`, or `orvo upgrade --abort` to go back to "
                                     "140.0.7339.80\n"));
      auto plan = ws_.RunIn("src", {"upgrade", "141.0.1.0", "--dry-run"});
      EXPECT_EQ(plan.out,
                "🔍 Dry run - orvo upgrade would go on:\n"
                "3. Sync Chromium to 141.0.1.0 (orvo sync --version 141.0.1.0)\n"
                "4. Apply the modifications (orvo apply --allow-outdated)\n"
                "5. Refresh the patches that no longer apply (orvo patch refresh)\n");
      EXPECT_EQ(
          ws_.RunIn("src", {"upgrade", "142.0.1.0"}).err,
          "Error: an upgrade to 141.0.1.0 is unfinished: run `orvo upgrade --continue` or `orvo upgrade "
          "--abort` first\n");
    } else {
      EXPECT_THAT(run.out,
                  HasSubstr("⚠️  Applied the Orvo modifications except the outdated patches named above\n"));
      EXPECT_THAT(ws_.Read("orvo/patches/near.cc.patch"), HasSubstr("upstream"));
    }

    auto aborted = ws_.RunIn("src", {"upgrade", "--abort"});
    ASSERT_EQ(aborted.status, 0) << aborted.out << aborted.err;
    EXPECT_THAT(aborted.out, ::testing::EndsWith("\n✅ Upgrade aborted: orvo.yaml pins 140.0.7339.80 and the "
                                                 "checkout is at 140.0.7339.80 again, with the modifications "
                                                 "applied\n"));
    EXPECT_EQ(ws_.Read("orvo/orvo.yaml"), pin);
    EXPECT_EQ(ws_.Read("chrome/VERSION"), VersionFile("140", "0", "7339", "80"));
    EXPECT_EQ(TreeDifferences(before, SnapshotTreeOutsideGit(ws_.root())), "");
    EXPECT_EQ(ws_.RunIn("src", {"upgrade", "--abort"}).err, "Error: no upgrade is unfinished\n");
  }
}

// A patch whose target upstream deleted is dropped: the upgrade is not
// complete, and says which.
TEST_F(UpgradeFlowTest, ADroppedPatchIsNoCompletedUpgrade) {
  ASSERT_EQ(ws_.Run({"patch", "rollback"}).status, 0);
  ASSERT_EQ(ws_.Run({"override", "revert"}).status, 0);
  ws_.Git({"checkout", "-q", "141.0.1.0"});
  ws_.Git({"rm", "-q", "near.cc"});
  ws_.Write("same.cc", Numbered({{9, "upstream"}}));
  ws_.Git({"commit", "-q", "-am", "near.cc goes"});
  ws_.Git({"tag", "-f", "141.0.1.0"});
  ws_.Git({"checkout", "-q", "140.0.7339.80"});
  ASSERT_EQ(ws_.Run({"apply"}).status, 0);

  auto run = ws_.RunIn("src", {"upgrade", "141.0.1.0"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_THAT(run.out, Not(HasSubstr("Upgrade completed")));
  EXPECT_THAT(run.out, HasSubstr("\n⚠️  Patches not in the tree:\n"
                                 "   orvo/patches/near.cc.patch (dropped: upstream deleted its target)\n"));
  EXPECT_EQ(run.err,
            "Error: the upgrade is not complete: 1 patch is not in the tree; mend or delete it, then run "
            "`orvo upgrade --continue` (or `orvo upgrade --abort`)\n");

  std::filesystem::remove(ws_.orvo() + "/patches/near.cc.patch");
  auto resumed = ws_.RunIn("src", {"upgrade", "--continue"});
  ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_THAT(resumed.out, ::testing::EndsWith("\n🎉 Upgrade completed!\n"));
}

// A file the upgrade leaves with the bytes it had keeps its time, however
// often the steps rewrote it: a patched file upstream did not change, an
// override target. What did change gets a new one.
TEST_F(UpgradeFlowTest, UnchangedFilesKeepTheirTimes) {
  ASSERT_EQ(ws_.Run({"patch", "rollback"}).status, 0);
  ASSERT_EQ(ws_.Run({"override", "revert"}).status, 0);
  for (const char* version : {"141.0.1.0", "140.0.7339.80"}) {
    ws_.Git({"checkout", "-q", version});
    ws_.Write("far.cc", Numbered());
    ws_.Git({"add", "far.cc"});
    ws_.Git({"commit", "-q", "-m", "far.cc"});
    ws_.Git({"tag", "-f", version});
  }
  ws_.Write("far.cc", Numbered({{5, "orvo"}}));
  ASSERT_EQ(ws_.Run({"patch", "create", ws_.src() + "/far.cc"}).status, 0);
  ws_.Git({"checkout", "--", "far.cc"});
  ASSERT_EQ(ws_.Run({"apply"}).status, 0);

  SetTreeTimes(ws_.src(), kThen);
  ASSERT_EQ(ws_.RunIn("src", {"upgrade", "141.0.1.0"}).status, 1);
  ws_.Write("same.cc", Numbered({{5, "orvo upstream"}}));
  auto run = ws_.RunIn("src", {"upgrade", "--continue"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ModifiedSeconds(ws_.src() + "/far.cc"), kThen);
  EXPECT_EQ(ModifiedSeconds(ws_.src() + "/content/README"), kThen);
  EXPECT_NE(ModifiedSeconds(ws_.src() + "/near.cc"), kThen);
  EXPECT_NE(ModifiedSeconds(ws_.src() + "/chrome/VERSION"), kThen);
}

// Every upgrade ends with a report for a reviewer: what became of each
// patch with the upstream commits on its target, and of each override and
// link, in Markdown and JSON beside the tool's files and as the document
// of --format=json.
TEST_F(UpgradeFlowTest, TheRollReportSaysWhatBecameOfEverything) {
  // Upstream also renames the file the override replaces.
  ASSERT_EQ(ws_.Run({"patch", "rollback"}).status, 0);
  ASSERT_EQ(ws_.Run({"override", "revert"}).status, 0);
  ws_.Git({"checkout", "-q", "141.0.1.0"});
  ws_.Git({"mv", "content/README", "content/README.md"});
  ws_.Git({"commit", "-q", "-m", "README gets a suffix"});
  ws_.Git({"tag", "-f", "141.0.1.0"});
  ws_.Git({"checkout", "-q", "140.0.7339.80"});
  ASSERT_EQ(ws_.Run({"apply"}).status, 0);

  auto stopped = ws_.RunIn("src", {"upgrade", "141.0.1.0", "--format=json"});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(Document(stopped)["patches"][1]["outcome"], "conflict");
  EXPECT_EQ(Document(stopped)["completed"], false);
  ws_.Write("same.cc", Numbered({{5, "orvo upstream"}}));
  auto run = ws_.RunIn("src", {"upgrade", "--continue", "--format=json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string upstream =
      ws_.Git({"log", "--oneline", "--no-decorate", "-n1", "--grep=^upstream$", "--all"});
  const nlohmann::json doc = Document(run);
  EXPECT_EQ(doc, nlohmann::json::parse(R"({"version": 1, "from": "140.0.7339.80", "to": "141.0.1.0",
    "completed": true,
    "patches": [
      {"patch": "orvo/patches/near.cc.patch", "target": "near.cc", "platform": "all",
       "outcome": "refreshed", "commits": [")" +
                                       upstream.substr(0, upstream.size() - 1) + R"("],
       "more_commits": false},
      {"patch": "orvo/patches/same.cc.patch", "target": "same.cc", "platform": "all",
       "outcome": "refreshed", "commits": [")" +
                                       upstream.substr(0, upstream.size() - 1) + R"("],
       "more_commits": false}],
    "overrides": [{"source": "overrides/content/README", "target": "content/README", "state": "drifted",
                   "detail": "renamed to content/README.md"}],
    "symlinks": [{"source": "components/widget", "target": "chrome/browser/widget", "state": "fine"}]})"));
  EXPECT_EQ(ParseJson(ws_.Read("orvo/upgrades/140.0.7339.80-141.0.1.0.json")), doc);
  EXPECT_THAT(ws_.Read("orvo/upgrades/140.0.7339.80-141.0.1.0.md"),
              HasSubstr("| orvo/patches/near.cc.patch | all | refreshed | " +
                        upstream.substr(0, upstream.size() - 1) + " |\n"));
}

}  // namespace
}  // namespace orvo::testing
