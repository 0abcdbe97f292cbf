// `orvo patch refresh`: outdated patches merged three ways into a tree
// that moved on, conflicts resolved with --continue or undone with --abort.

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/json_document.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class PatchRefreshTest : public ::testing::Test {
 protected:
  // Patches made on the base commit, then an upstream commit under them:
  //   near.cc     upstream changes line 7, the patch line 5: merges cleanly
  //   same.cc     both change line 5: conflicts
  //   fine.cc     upstream changes nothing near: the patch still applies
  void SetUp() override {
    for (const char* name : {"near.cc", "same.cc", "fine.cc"}) ws_.Write(name, Numbered());
    ws_.CommitAll("base");
    for (const char* name : {"near.cc", "same.cc", "fine.cc"}) {
      ws_.Write(name, Numbered({{5, "orvo"}}));
      ASSERT_EQ(ws_.Run({"patch", "create", ws_.src() + "/" + name}).status, 0);
    }
    ws_.Git({"checkout", "--", "."});
    ws_.Write("near.cc", Numbered({{7, "upstream"}}));
    ws_.Write("same.cc", Numbered({{5, "upstream"}}));
    ws_.Write("fine.cc", Numbered({{25, "upstream"}}));
    ws_.CommitAll("upstream");
  }

  std::string PatchText(const std::string& target) const {
    return ws_.Read("orvo/patches/" + target + ".patch");
  }

  Workspace ws_;
};

TEST_F(PatchRefreshTest, CleanMergeRewritesThePatchAndConflictWaitsForContinue) {
  const std::string oldSame = PatchText("same.cc");
  auto run = ws_.Run({"patch", "refresh"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "🔄 Refreshing outdated patches...\n"
            "  🩹 near.cc\n"
            "    ✅ Merged cleanly; rewrote orvo/patches/near.cc.patch\n"
            "  🩹 same.cc\n"
            "    ⚠️  Conflict: resolve the markers in same.cc, then run `orvo patch refresh "
            "--continue` (or `--abort`)\n"
            "📋 1 refreshed, 1 conflict, 0 without base, 0 refused, 0 failed, 0 already fine\n");
  EXPECT_EQ(run.err, "Error: 1 patch needs attention\n");

  // The refreshed patch is the target's new difference, and it applies to
  // the new upstream as committed (git's index holds it untouched).
  EXPECT_EQ(ws_.Read("near.cc"), Numbered({{5, "orvo"}, {7, "upstream"}}));
  EXPECT_EQ(PatchText("near.cc"), ws_.Git({"diff", "--full-index", "near.cc"}));
  ws_.Git({"apply", "--check", "--cached", ws_.orvo() + "/patches/near.cc.patch"});
  EXPECT_THAT(ws_.Run({"patch", "status"}).out, HasSubstr("✅ Patch applied to near.cc\n"));

  // The conflict stays in the target, its patch untouched.
  EXPECT_THAT(ws_.Read("same.cc"), HasSubstr("<<<<<<< "));
  EXPECT_EQ(PatchText("same.cc"), oldSame);
  EXPECT_THAT(ws_.Run({"apply", "--steps", "patches"}).err, HasSubstr("A patch refresh is unfinished"));
  EXPECT_THAT(ws_.Run({"patch", "refresh"}).err, HasSubstr("a patch refresh is unfinished"));

  auto early = ws_.Run({"patch", "refresh", "--continue"});
  EXPECT_EQ(early.status, 1);
  EXPECT_EQ(early.err, "Error: conflicts remain in: same.cc\n");

  ws_.Write("same.cc", Numbered({{5, "orvo upstream"}}));
  auto done = ws_.Run({"patch", "refresh", "--continue"});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out,
            "✅ Rewrote orvo/patches/same.cc.patch from same.cc\n"
            "🎉 Refresh completed\n");
  EXPECT_EQ(PatchText("same.cc"), ws_.Git({"diff", "--full-index", "same.cc"}));
  EXPECT_FALSE(ws_.Exists("orvo/.refresh-state.json"));
  EXPECT_THAT(ws_.Run({"patch", "status"}).err, Not(HasSubstr("unfinished")));
}

// A git in front of the real one: while $ARM exists, the three-way merge
// of the patch $WHICH is done, then the whole run is killed (kill -9)
// before it can note anything more.
constexpr std::string_view kKillingMergeGit = R"(#!/bin/sh
if [ "$1" = apply ] && [ -e "$ARM" ]; then
  case " $* " in
    *" --3way -- "*"$WHICH"*) rm -f "$ARM"; "$REAL_GIT" "$@"; kill -KILL 0 ;;
  esac
fi
exec "$REAL_GIT" "$@"
)";

// A refresh killed after git merged a target, cleanly or with conflicts:
// the merge is on record, so the next refresh refuses to skip it, --abort
// puts every merged target back byte for byte, and the refresh run again
// ends as an uninterrupted one does.
TEST_F(PatchRefreshTest, AKilledRefreshIsOnRecordAndConverges) {
  const std::string bin = ws_.root() + "/../killing-bin";
  const std::string arm = ws_.root() + "/../arm";
  std::string realGit = Shell("command -v git");
  realGit.pop_back();
  WriteFile(bin + "/git", kKillingMergeGit, 0755);
  const std::string near = ws_.Read("near.cc"), same = ws_.Read("same.cc");
  const std::string oldNear = PatchText("near.cc"), oldSame = PatchText("same.cc");

  auto killedAt = [&](const std::string& which) {
    WriteFile(arm, "");
    RunOptions options;
    options.program = "setsid";
    options.env = {"PATH=" + bin + ":" + Shell("printf %s \"$PATH\""), "REAL_GIT=" + realGit, "ARM=" + arm,
                   "WHICH=" + which};
    auto killed = ws_.RunIn("src", {OrvoBinary(), "patch", "refresh"}, options);
    EXPECT_EQ(killed.status, 128 + 9) << killed.err;
    EXPECT_FALSE(std::filesystem::exists(arm));
    EXPECT_THAT(ws_.Run({"patch", "refresh"}).err, HasSubstr("a patch refresh is unfinished"));
  };
  auto aborts = [&]() {
    auto aborted = ws_.Run({"patch", "refresh", "--abort"});
    ASSERT_EQ(aborted.status, 0) << aborted.err;
    EXPECT_THAT(aborted.out, HasSubstr("✅ Refresh aborted\n"));
    EXPECT_FALSE(ws_.Exists("orvo/.refresh-state.json"));
    EXPECT_FALSE(ws_.Exists("orvo/.apply-journal"));
  };

  // Killed after the clean merge of near.cc, before its patch was written.
  killedAt("near.cc.patch");
  aborts();
  EXPECT_EQ(ws_.Read("near.cc"), near);
  EXPECT_EQ(PatchText("near.cc"), oldNear);

  // Killed after the conflicted merge of same.cc: near.cc was done by then,
  // as in a run that is not interrupted.
  killedAt("same.cc.patch");
  aborts();
  EXPECT_EQ(ws_.Read("same.cc"), same);
  EXPECT_EQ(PatchText("same.cc"), oldSame);
  EXPECT_EQ(ws_.Read("near.cc"), Numbered({{5, "orvo"}, {7, "upstream"}}));
  EXPECT_EQ(PatchText("near.cc"), ws_.Git({"diff", "--full-index", "near.cc"}));

  // Run again, the refresh leaves what an uninterrupted one does.
  auto again = ws_.Run({"patch", "refresh"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.out, HasSubstr("Conflict: resolve the markers in same.cc"));
  EXPECT_THAT(ws_.Read("same.cc"), HasSubstr("<<<<<<< "));
  EXPECT_TRUE(ws_.Exists("orvo/.refresh-state.json"));
}

// A refresh killed while git merged, or after the merge and before the
// patch was written: --continue finishes that merge and the rest of the
// run, ending where an uninterrupted refresh does (the clean merge
// rewritten, the conflict labelled and waiting); a run that named its
// patches goes on with those alone.
TEST_F(PatchRefreshTest, AKilledRefreshIsFinishedByContinue) {
  const std::string bin = ws_.root() + "/../killing-bin";
  const std::string arm = ws_.root() + "/../arm";
  std::string realGit = Shell("command -v git");
  realGit.pop_back();
  WriteFile(bin + "/git", kKillingMergeGit, 0755);
  const std::string oldNear = PatchText("near.cc"), oldSame = PatchText("same.cc");
  const std::string upstreamSame = ws_.Read("same.cc");
  auto reset = [&] {
    ws_.Git({"checkout", "--", "."});
    ws_.Write("orvo/patches/near.cc.patch", oldNear);
    ws_.Write("orvo/patches/same.cc.patch", oldSame);
    std::filesystem::remove(ws_.orvo() + "/.refresh-state.json");
  };
  ASSERT_EQ(ws_.Run({"patch", "refresh"}).status, 1);
  const std::string near = ws_.Read("near.cc"), same = ws_.Read("same.cc");
  const std::string newNear = PatchText("near.cc");
  const std::string conflictLeft = "Error: conflicts remain in: same.cc\n";

  struct Case {
    std::vector<std::string> named;  // patch files the refresh was given
    std::string which;               // the patch whose merge the kill follows
    std::string out;                 // in the output of --continue
    std::string err;                 // its errors ("": it succeeds)
    bool sameMerged;                 // same.cc ends conflicted, as in a whole run
  };
  const Case cases[] = {
      {{},
       "near.cc.patch",
       "✅ Rewrote orvo/patches/near.cc.patch from near.cc\n  🩹 same.cc\n    ⚠️  Conflict: resolve the markers",
       conflictLeft,
       true},
      {{}, "same.cc.patch", "", conflictLeft, true},
      {{"orvo/patches/near.cc.patch"},
       "near.cc.patch",
       "✅ Rewrote orvo/patches/near.cc.patch from near.cc\n🎉 Refresh completed\n",
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which + (c.named.empty() ? "" : " (named)"));
    reset();
    WriteFile(arm, "");
    RunOptions options;
    options.program = "setsid";
    options.env = {"PATH=" + bin + ":" + Shell("printf %s \"$PATH\""), "REAL_GIT=" + realGit, "ARM=" + arm,
                   "WHICH=" + c.which};
    std::vector<std::string> args = {OrvoBinary(), "patch", "refresh"};
    args.insert(args.end(), c.named.begin(), c.named.end());
    ASSERT_EQ(ws_.RunIn("src", args, options).status, 128 + 9);
    ASSERT_TRUE(ws_.Exists("orvo/.apply-journal"));

    auto continued = ws_.RunIn("src", {"patch", "refresh", "--continue"});
    EXPECT_EQ(continued.status, c.err.empty() ? 0 : 1) << continued.err;
    EXPECT_THAT(continued.out, HasSubstr(c.out));
    EXPECT_EQ(continued.err, c.err);
    EXPECT_FALSE(ws_.Exists("orvo/.apply-journal"));
    EXPECT_EQ(ws_.Read("near.cc"), near);
    EXPECT_EQ(PatchText("near.cc"), newNear);
    EXPECT_EQ(ws_.Read("same.cc"), c.sameMerged ? same : upstreamSame);
    EXPECT_EQ(PatchText("same.cc"), oldSame);
    EXPECT_EQ(ws_.Exists("orvo/.refresh-state.json"), c.sameMerged);
  }
}

TEST_F(PatchRefreshTest, AbortPutsConflictedTargetsBackByteForByte) {
  const std::string before = ws_.Read("same.cc");
  const std::string oldSame = PatchText("same.cc");
  ASSERT_EQ(ws_.Run({"patch", "refresh", ws_.orvo() + "/patches/same.cc.patch"}).status, 1);
  ASSERT_NE(ws_.Read("same.cc"), before);

  auto aborted = ws_.Run({"patch", "refresh", "--abort"});
  ASSERT_EQ(aborted.status, 0) << aborted.err;
  EXPECT_EQ(aborted.out, "↩️  Restored same.cc\n✅ Refresh aborted\n");
  EXPECT_EQ(ws_.Read("same.cc"), before);
  EXPECT_EQ(PatchText("same.cc"), oldSame);
  EXPECT_EQ(ws_.Git({"status", "--porcelain"}), "");
  EXPECT_FALSE(ws_.Exists("orvo/.refresh-state.json"));

  EXPECT_EQ(ws_.Run({"patch", "refresh", "--abort"}).err, "Error: no patch refresh is unfinished\n");
}

TEST_F(PatchRefreshTest, DryRunChangesNothing) {
  const std::string patches = ws_.Git({"status", "--porcelain", "--ignored"});
  auto run = ws_.Run({"patch", "refresh", "--dry-run"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "🔍 Dry run - checking which patches would refresh...\n"
            "  🩹 near.cc\n"
            "    Would merge cleanly\n"
            "  🩹 same.cc\n"
            "    Would conflict\n"
            "📋 1 would merge cleanly, 1 would conflict, 0 without base, 0 refused, 0 failed, 0 "
            "already fine\n");
  EXPECT_EQ(ws_.Git({"status", "--porcelain", "--ignored"}), patches);
  EXPECT_EQ(ws_.Read("near.cc"), Numbered({{7, "upstream"}}));
}

TEST_F(PatchRefreshTest, JsonTellsEachPatchsOutcomeAndNothingElse) {
  for (bool dryRun : {true, false}) {
    std::vector<std::string> args = {"patch", "refresh", "--format=json"};
    if (dryRun) args.emplace_back("--dry-run");
    auto run = ws_.Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: 1 patch needs attention\n");
    auto doc = ParseJson(run.out);
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["dry_run"], dryRun);
    ASSERT_EQ(doc["patches"].size(), 2u) << run.out;
    EXPECT_EQ(doc["patches"][0]["patch"], "orvo/patches/near.cc.patch");
    EXPECT_EQ(doc["patches"][0]["target"], "near.cc");
    EXPECT_EQ(doc["patches"][0]["platform"], "all");
    EXPECT_EQ(doc["patches"][0]["outcome"], dryRun ? "would_merge" : "refreshed");
    EXPECT_EQ(doc["patches"][1]["outcome"], dryRun ? "would_conflict" : "conflict");
    EXPECT_EQ(doc["unfinished"], !dryRun);
  }
  auto aborted = ws_.Run({"patch", "refresh", "--abort", "--format=json"});
  EXPECT_EQ(aborted.status, 0) << aborted.err;
  EXPECT_EQ(ParseJson(aborted.out),
            ParseJson(R"({"version": 1, "dry_run": false, "patches": [], "unfinished": false})"));
}

TEST_F(PatchRefreshTest, NamedPatchesSayWhyTheyNeedNoRefreshOrCannotHaveOne) {
  // fine.cc applies as it is; a modified target and a deleted one refuse.
  ws_.Git({"rm", "-q", "same.cc"});
  ws_.CommitAll("same.cc goes");
  ws_.Write("near.cc", Numbered({{7, "upstream"}, {20, "my edit"}}));
  const std::string before = ws_.Git({"status", "--porcelain"});
  auto run = ws_.Run({"patch", "refresh", ws_.orvo() + "/patches/fine.cc.patch",
                      ws_.orvo() + "/patches/near.cc.patch", ws_.orvo() + "/patches/same.cc.patch"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "🔄 Refreshing outdated patches...\n"
            "  🩹 fine.cc\n"
            "    Patch applies as it is; `orvo apply` brings it in\n"
            "  🩹 near.cc\n"
            "    ❌ Target modified: near.cc carries changes of its own; commit, stash or revert "
            "them first\n"
            "  🩹 same.cc\n"
            "    ❌ Target does not exist: same.cc; delete the patch or move its change to where "
            "that code went\n"
            "📋 0 refreshed, 0 conflicts, 0 without base, 2 refused, 0 failed, 1 already fine\n");
  EXPECT_EQ(ws_.Git({"status", "--porcelain"}), before);
}

TEST_F(PatchRefreshTest, MissingBaseChangesNothingUnlessRejectsAreAsked) {
  // A patch made on a version this repository never fetched.
  std::string text = PatchText("same.cc");
  const std::string index = "index ";
  size_t at = text.find(index) + index.size();
  text.replace(at, text.find("..", at) - at, "1234567");
  ws_.Write("orvo/patches/same.cc.patch", text);
  const std::string patch = ws_.orvo() + "/patches/same.cc.patch";
  const std::string before = ws_.Read("same.cc");

  auto run = ws_.Run({"patch", "refresh", patch});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("    ❌ No base: git lacks the blob 1234567 this patch was made "
                                 "on; fetch the Chromium version it was made for, or run `orvo "
                                 "patch refresh --reject`"));
  EXPECT_EQ(ws_.Read("same.cc"), before);

  auto rejected = ws_.Run({"patch", "refresh", "--reject", patch});
  EXPECT_EQ(rejected.status, 1);
  EXPECT_THAT(rejected.out, HasSubstr("⚠️  Rejected hunks: apply those in same.cc.rej"));
  EXPECT_TRUE(ws_.Exists("same.cc.rej"));
  EXPECT_EQ(ws_.Run({"patch", "refresh", "--continue"}).err, "Error: conflicts remain in: same.cc\n");
  ASSERT_EQ(ws_.Run({"patch", "refresh", "--abort"}).status, 0);
  EXPECT_FALSE(ws_.Exists("same.cc.rej"));
  EXPECT_EQ(ws_.Read("same.cc"), before);
}

TEST(PatchRefreshNewFileTest, NewFilePatchMergesWithTheFileUpstreamAdded) {
  Workspace ws;
  ws.Write("keep.cc", "keep\n");
  ws.CommitAll("base");
  ws.Write("added.cc", Numbered({{5, "orvo"}}));
  ws.Git({"add", "-N", "added.cc"});
  ASSERT_EQ(ws.Run({"patch", "create", ws.src() + "/added.cc"}).status, 0);
  ws.Git({"rm", "-q", "--cached", "added.cc"});
  ws.Write("added.cc", Numbered({{20, "upstream"}}));
  ws.CommitAll("upstream adds the file");

  auto run = ws.Run({"patch", "refresh"});
  // Both sides add the whole file: git merges them against an empty base,
  // which conflicts over every line they share.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("  🩹 added.cc\n    ⚠️  Conflict"));
  EXPECT_THAT(ws.Read("added.cc"), HasSubstr("<<<<<<< "));
  ASSERT_EQ(ws.Run({"patch", "refresh", "--abort"}).status, 0);
  EXPECT_EQ(ws.Read("added.cc"), Numbered({{20, "upstream"}}));
}

TEST(PatchRefreshFlagsTest, ContinueAndAbortStandAlone) {
  Workspace ws;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"patch", "refresh", "--continue", "--abort"},
       "Error: --continue and --abort cannot be used together\n"},
      {{"patch", "refresh", "--continue", "x.patch"},
       "Error: --continue takes no patch files and no other flags\n"},
      {{"patch", "refresh", "--continue"}, "Error: no patch refresh is unfinished\n"},
      {{"patch", "refresh", "missing.patch"}, "Error: patch file not found: missing.patch\n"},
  };
  for (const Case& c : cases) {
    auto run = ws.Run(c.args);
    EXPECT_EQ(run.status, 1) << c.args.back();
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ws.Run({"patch", "refresh"}).out, "🔄 Refreshing outdated patches...\n✅ No outdated patches\n");
}

}  // namespace
}  // namespace orvo::testing

namespace orvo::testing {
namespace {

// `orvo upgrade`: a gclient stub moves src/ to a prepared upstream branch
// at the new version, as a real sync would move the checkout.
TEST_F(PatchRefreshTest, RewritesKeepDescriptionsAndConflictMarkersNameBothSides) {
  for (const char* name : {"near.cc", "same.cc"}) {
    ws_.Write(std::string("orvo/patches/") + name + ".patch", "Owner: alice\n\n" + PatchText(name));
  }
  ASSERT_EQ(ws_.Run({"patch", "refresh"}).status, 1);
  EXPECT_EQ(PatchText("near.cc"),
            "Owner: alice\n\n" + ws_.Git({"diff", "--full-index", "HEAD", "--", "near.cc"}));
  EXPECT_EQ(ws_.Read("same.cc"),
            "1\n2\n3\n4\n"
            "<<<<<<< upstream 140.0.7339.80\n"
            "upstream\n"
            "=======\n"
            "orvo\n"
            ">>>>>>> same.cc.patch\n" +
                Numbered().substr(std::string("1\n2\n3\n4\n5\n").size()));

  ws_.Write("same.cc", Numbered({{5, "orvo upstream"}}));
  ASSERT_EQ(ws_.Run({"patch", "refresh", "--continue"}).status, 0);
  EXPECT_EQ(PatchText("same.cc"),
            "Owner: alice\n\n" + ws_.Git({"diff", "--full-index", "HEAD", "--", "same.cc"}));
}

class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.AddDepotTool("gclient", "git -C '" + ws_.src() + "' checkout -q upstream");
    ws_.Write("near.cc", Numbered());
    ws_.Write("same.cc", Numbered());
    ws_.CommitAll("base");
    for (const char* name : {"near.cc", "same.cc"}) {
      ws_.Write(name, Numbered({{5, "orvo"}}));
      ASSERT_EQ(ws_.Run({"patch", "create", ws_.src() + "/" + name}).status, 0);
    }
    ws_.Git({"checkout", "--", "near.cc", "same.cc"});
    ws_.CommitAll("patches");
    ws_.Git({"checkout", "-q", "-b", "upstream"});
    ws_.Write("near.cc", Numbered({{7, "upstream"}}));
    ws_.Write("same.cc", Numbered({{5, "upstream"}}));
    ws_.Write("chrome/VERSION", "MAJOR=141\nMINOR=0\nBUILD=1\nPATCH=0\n");
    ws_.CommitAll("upstream");
    ws_.Git({"checkout", "-q", "-"});
    ASSERT_EQ(ws_.Run({"apply"}).status, 0);
  }

  Workspace ws_;
};

TEST_F(UpgradeTest, StopsAtTheConflictAndContinuesOnceItIsResolved) {
  auto run = ws_.RunIn("src", {"upgrade", "141.0.1.0"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: 1 patch needs attention\n"
            "Error: `orvo patch refresh` failed: exit status 1\n");
  EXPECT_THAT(run.out, HasSubstr("▶️  Step 5/5: Refresh the patches that no longer apply\n"));
  EXPECT_THAT(run.out, HasSubstr("    ✅ Merged cleanly; rewrote orvo/patches/near.cc.patch\n"));
  EXPECT_THAT(run.out, HasSubstr("\n⚠️  Resolve the conflicts named above, then run `orvo upgrade "
                                 "--continue` (or `orvo upgrade --abort`)\n"));
  EXPECT_THAT(ws_.Read("orvo/orvo.yaml"), HasSubstr("chromium_version: 141.0.1.0"));
  EXPECT_EQ(ws_.Read("near.cc"), Numbered({{5, "orvo"}, {7, "upstream"}}));

  ws_.Write("same.cc", Numbered({{5, "orvo upstream"}}));
  auto resumed = ws_.RunIn("src", {"upgrade", "--continue"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out,
            "✅ Rewrote orvo/patches/same.cc.patch from same.cc\n"
            "🎉 Refresh completed\n"
            "\n📝 Roll report: orvo/upgrades/140.0.7339.80-141.0.1.0.md\n"
            "\n🎉 Upgrade completed!\n");
  EXPECT_EQ(ws_.Read("orvo/patches/same.cc.patch"), ws_.Git({"diff", "--full-index", "same.cc"}));
}

TEST_F(UpgradeTest, QuietRunShowsWhatTheFailingStepSaid) {
  auto run = ws_.RunIn("src", {"upgrade", "141.0.1.0", "-q"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("  🩹 same.cc\n    ⚠️  Conflict: resolve the markers in same.cc"));
  EXPECT_THAT(run.err, ::testing::EndsWith("Error: `orvo patch refresh` failed: exit status 1\n"));
  // Steps that passed keep quiet.
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("Rolled back")));
}

TEST_F(UpgradeTest, DryRunListsTheStepsAndRunsNone) {
  const std::string before = ws_.Git({"status", "--porcelain"});
  auto run = ws_.RunIn("src", {"upgrade", "141.0.1.0", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "🔍 Dry run - orvo upgrade would:\n"
            "1. Roll back the catalogue's patches (orvo patch rollback)\n"
            "2. Revert the file overrides (orvo override revert)\n"
            "3. Sync Chromium to 141.0.1.0 (orvo sync --version 141.0.1.0)\n"
            "4. Apply the modifications (orvo apply --allow-outdated)\n"
            "5. Refresh the patches that no longer apply (orvo patch refresh)\n");
  EXPECT_EQ(ws_.Git({"status", "--porcelain"}), before);
  EXPECT_EQ(ws_.StubLog("gclient"), "");
}

}  // namespace
}  // namespace orvo::testing
