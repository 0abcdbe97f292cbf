// `orvo patch rollback`: every catalogue patch reversed with git.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;

using PatchRollbackTest = PipelineTest;

TEST_F(PatchRollbackTest, ReversesAppliedPatchesAndReportsTheRest) {
  ASSERT_EQ(ws_.Run({"patch", "apply"}).status, 0);
  ASSERT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));

  auto run = ws_.RunIn("src/base", {"patch", "rollback"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The Windows patch was never applied: git refuses it and says why.
  EXPECT_EQ(run.out,
            "✅ Rolled back chrome_browser_foo.cc.patch\n"
            "❌ Failed to rollback ui_win.cc.patch: exit status 1\n"
            "✅ Rolled back base_bar.cc.patch\n"
            "↩️  Rolled back 2 patches\n");
  EXPECT_THAT(run.err, HasSubstr("ui/win.cc"));
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines());
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines());
  EXPECT_EQ(ws_.Git({"status", "--porcelain", "--untracked-files=no"}), "");

  // Nothing is applied any more: every patch fails, the command still succeeds.
  auto again = ws_.Run({"patch", "rollback", "--force"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out,
            "❌ Failed to rollback chrome_browser_foo.cc.patch: exit status 1\n"
            "❌ Failed to rollback ui_win.cc.patch: exit status 1\n"
            "❌ Failed to rollback base_bar.cc.patch: exit status 1\n"
            "↩️  Rolled back 0 patches\n");
}

TEST_F(PatchRollbackTest, DryRunNamesEveryPatchFileAndRunsNoGit) {
  ASSERT_EQ(ws_.Run({"patch", "apply"}).status, 0);
  auto run = ws_.Run({"patch", "rollback", "--dry-run"}, WithPath("/nonexistent"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "🔍 Would rollback " + Patch("chrome_browser_foo.cc.patch") +
                         "\n"
                         "🔍 Would rollback " +
                         Patch("windows/ui_win.cc.patch") +
                         "\n"
                         "🔍 Would rollback " +
                         Patch("linux/base_bar.cc.patch") +
                         "\n"
                         "↩️  Rolled back 3 patches\n");
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));
}

TEST_F(PatchRollbackTest, EmptyCatalogue) {
  Shell("rm -rf orvo/patches", ws_.src());
  auto run = ws_.Run({"patch", "rollback"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "↩️  Rolled back 0 patches\n");
}

}  // namespace
}  // namespace orvo::testing
