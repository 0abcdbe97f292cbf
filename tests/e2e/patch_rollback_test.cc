// `orvo patch rollback`: every applied catalogue patch reversed with git.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;

using PatchRollbackTest = PipelineTest;

// Checks that rollback undoes exactly what apply did. The fixture commits a plain tree and leaves
// three patches in the catalogue but none applied, so the tests first run `patch apply` or write
// the patched text by hand, then roll back and compare both the output and the bytes on disk.
// Stacked patches, a target edited after apply, a dry run and an empty catalogue cover the cases
// where order or a partial result matters.
TEST_F(PatchRollbackTest, ReversesAppliedPatchesAndPassesOverTheRest) {
  ASSERT_EQ(ws_.Run({"patch", "apply"}).status, 0);
  ASSERT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));

  // Started in a subdirectory: the patch paths must still resolve against src.
  auto run = ws_.RunIn("src/base", {"patch", "rollback"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The Windows patch was never applied: nothing to say about it.
  EXPECT_EQ(run.out,
            "✅ Rolled back chrome_browser_foo.cc.patch\n"
            "✅ Rolled back base_bar.cc.patch\n"
            "↩️  Rolled back 2 patches\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines());
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines());
  EXPECT_EQ(ws_.Git({"status", "--porcelain", "--untracked-files=no"}), "");

  // With the patches already out there is nothing to reverse, and that counts as success with a
  // count of 0.
  auto again = ws_.Run({"patch", "rollback", "--force"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "↩️  Rolled back 0 patches\n");
}

TEST_F(PatchRollbackTest, StackedPatchesComeOutLastFirst) {
  // A second patch on the lines the first one changed, applied on top.
  ws_.Write("chrome/browser/foo.cc", Lines(3, "orvo foo"));
  ws_.Git({"add", "chrome/browser/foo.cc"});
  MakePatch("chrome/browser/foo.cc", Lines(3, "orvo foo, again"), "linux/chrome_browser_foo.cc.patch");
  // Brings the index back to the committed text, so both changes sit only in the working tree, as
  // after an apply.
  ws_.Git({"reset", "-q", "--", "chrome/browser/foo.cc"});
  ws_.Write("chrome/browser/foo.cc", Lines(3, "orvo foo, again"));
  auto run = ws_.Run({"patch", "rollback"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "✅ Rolled back chrome_browser_foo.cc.patch\n"
            "✅ Rolled back chrome_browser_foo.cc.patch\n"
            "↩️  Rolled back 2 patches\n");
  // Both patches share a file name, so only the content proves the order: taking out the first
  // patch first would look for "orvo foo" on a line that reads "orvo foo, again".
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines());
}

TEST_F(PatchRollbackTest, AnAppliedPatchEditedFurtherFailsTheRunByName) {
  ASSERT_EQ(ws_.Run({"patch", "apply"}).status, 0);
  // The patched line itself edited again.
  ws_.Write("base/bar.cc", Lines(7, "orvo bar, edited"));
  auto run = ws_.Run({"patch", "rollback"});
  EXPECT_EQ(run.status, 1);
  // One failure neither stops nor undoes the other rollback, and the summary counts only the
  // successes.
  EXPECT_EQ(run.out,
            "✅ Rolled back chrome_browser_foo.cc.patch\n"
            "❌ Failed to rollback base_bar.cc.patch: exit status 1\n"
            "↩️  Rolled back 1 patches\n");
  EXPECT_THAT(run.err, HasSubstr("base/bar.cc"));  // git's own reason
  EXPECT_THAT(run.err, ::testing::EndsWith("Error: failed to rollback base_bar.cc.patch\n"));
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines(7, "orvo bar, edited"));
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines());
}

TEST_F(PatchRollbackTest, DryRunNamesWhatARealRunTakesOut) {
  ASSERT_EQ(ws_.Run({"patch", "apply"}).status, 0);
  auto run = ws_.Run({"patch", "rollback", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A dry run prints full catalogue paths where a real run prints file names, yet ends with the
  // same summary line.
  EXPECT_EQ(run.out, "🔍 Would rollback " + Patch("chrome_browser_foo.cc.patch") +
                         "\n"
                         "🔍 Would rollback " +
                         Patch("linux/base_bar.cc.patch") +
                         "\n"
                         "↩️  Rolled back 2 patches\n");
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));
}

TEST_F(PatchRollbackTest, EmptyCatalogue) {
  // Removes the directory itself, so a missing catalogue has to count as an empty one.
  Shell("rm -rf orvo/patches", ws_.src());
  auto run = ws_.Run({"patch", "rollback"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "↩️  Rolled back 0 patches\n");
}

}  // namespace
}  // namespace orvo::testing
