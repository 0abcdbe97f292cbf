// `orvo patch validate`: every catalogue patch checked against the tree.

#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

using PatchValidateTest = PipelineTest;

// Checks that `patch validate` judges the whole catalogue, other platforms' patches included, and
// reports a result per patch. The fixture's three patches fit its committed tree; the second test
// then spoils one target and compares a plain run with a forced one.
TEST_F(PatchValidateTest, EveryPlatformsPatchIsValidOnACleanTree) {
  auto run = ws_.Run({"patch", "validate"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The order is the top-level patch, then windows, then linux; the result lines carry only the
  // file name.
  EXPECT_EQ(run.out, "    Validating patch " + Patch("chrome_browser_foo.cc.patch") +
                         "\n"
                         "✅ chrome_browser_foo.cc.patch\n"
                         "    Validating patch " +
                         Patch("windows/ui_win.cc.patch") +
                         "\n"
                         "✅ ui_win.cc.patch\n"
                         "    Validating patch " +
                         Patch("linux/base_bar.cc.patch") +
                         "\n"
                         "✅ base_bar.cc.patch\n");
}

TEST_F(PatchValidateTest, InvalidPatchFailsTheCommandUnlessForced) {
  ASSERT_EQ(ws_.Run({"patch", "apply"}).status, 0);  // applied patches stay valid
  ws_.Write("ui/win.cc", Lines(9, "someone else"));
  const std::string expected =
      "✅ chrome_browser_foo.cc.patch\n"
      "❌ ui_win.cc.patch: the patch " +
      Patch("windows/ui_win.cc.patch") + " is no longer applicable on " + ws_.src() +
      "/ui/win.cc\n"
      "✅ base_bar.cc.patch\n";

  auto run = ws_.Run({"patch", "validate"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "Error: validation failed: 1 invalid patches\n");

  // Forcing changes the exit status and drops the error, while the report still names the invalid
  // patch.
  auto forced = ws_.Run({"patch", "validate", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, expected);
  EXPECT_EQ(forced.err, "");
}

}  // namespace
}  // namespace orvo::testing
