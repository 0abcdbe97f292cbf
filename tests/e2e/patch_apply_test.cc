// `orvo patch apply`, over the whole catalogue and over one named file.

#include <cstdlib>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

using PatchApplyCmdTest = PipelineTest;

// The run's platform decides which patches are in play: the fixture also has a patch under
// windows/, which appears nowhere in this output. The order follows the patch paths, not the
// targets, so chrome_browser_foo.cc.patch comes before linux/base_bar.cc.patch although
// base/bar.cc would sort first.
TEST_F(PatchApplyCmdTest, WholeCatalogueWithoutIndentationOfItsOwn) {
  auto run = ws_.Run({"patch", "apply"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "  🩹 chrome/browser/foo.cc\n"
            "    Validating patch " +
                Patch("chrome_browser_foo.cc.patch") +
                "\n"
                "    Applying patch chrome_browser_foo.cc.patch to chrome/browser/foo.cc\n"
                "  🩹 base/bar.cc\n"
                "    Validating patch " +
                Patch("linux/base_bar.cc.patch") +
                "\n"
                "    Applying patch base_bar.cc.patch to base/bar.cc\n"
                "  ✅ Applied 2 patches\n");
  // The printed text alone would not prove that git changed the tree, so the result of the second
  // patch is read back.
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines(7, "orvo bar"));

  // Running over the catalogue again is no error, even with --force: a patch found in place is
  // skipped and not counted, hence 0. A named file behaves differently, see
  // NamedFileRelativeToWhereTheCommandStarted.
  auto again = ws_.Run({"patch", "apply", "--force"});
  EXPECT_EQ(again.out,
            "  🩹 chrome/browser/foo.cc\n    Patch already applied\n"
            "  🩹 base/bar.cc\n    Patch already applied\n"
            "  ✅ Applied 0 patches\n");
}

TEST_F(PatchApplyCmdTest, DryRunOverTheCatalogueJudgesEachPatch) {
  auto run = ws_.Run({"patch", "apply", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "  🩹 chrome/browser/foo.cc\n  🩹 base/bar.cc\n  🔍 Would apply 2 patches\n");
  // The count above is a forecast; the target must still hold its committed text.
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines());

  // Writing the patched text by hand, with no apply before it, shows that "already applied" is
  // judged from the file's content. One of the two patches is then in place, so the forecast drops
  // from 2 to 1.
  ws_.Write("base/bar.cc", Lines(7, "orvo bar"));
  auto half = ws_.Run({"patch", "apply", "--dry-run"});
  EXPECT_EQ(half.out,
            "  🩹 chrome/browser/foo.cc\n"
            "  🩹 base/bar.cc\n    Patch already applied\n"
            "  🔍 Would apply 1 patches\n");
}

// From src/ui the argument resolves to src/orvo/patches/windows/ui_win.cc.patch. The target is
// still taken from the workspace's src, so ui/win.cc changes.
TEST_F(PatchApplyCmdTest, NamedFileRelativeToWhereTheCommandStarted) {
  // Another platform's patch: a named file is applied without a platform filter.
  auto run = ws_.RunIn("src/ui", {"patch", "apply", "../orvo/patches/windows/ui_win.cc.patch"});
  ASSERT_EQ(run.status, 0) << run.err;
  // With a named file there is neither a heading for the target nor a closing count.
  EXPECT_EQ(run.out, "    Validating patch " + Patch("windows/ui_win.cc.patch") +
                         "\n"
                         "    Applying patch ui_win.cc.patch to ui/win.cc\n");
  EXPECT_EQ(ws_.Read("ui/win.cc"), Lines(9, "orvo win"));

  // Already applied: validation passes, git's application does not.
  auto again = ws_.RunIn("src/ui", {"patch", "apply", "../orvo/patches/windows/ui_win.cc.patch"});
  EXPECT_EQ(again.status, 1);
  // Matching the end leaves room for whatever is printed before orvo's own last line.
  EXPECT_THAT(again.err, EndsWith("Error: failed to apply patch: exit status 1\n"));
}

// The steps share one workspace, and each write prepares the state that the next command judges,
// so their order matters.
TEST_F(PatchApplyCmdTest, NamedFileDryRunAndErrors) {
  auto dry = ws_.RunIn("src", {"patch", "apply", "--dry-run", "orvo/patches/linux/base_bar.cc.patch"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "🔍 Dry run - would apply patch base_bar.cc.patch to base/bar.cc\n");
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines());

  // A dry run says what the real run would do.
  ws_.Write("chrome/browser/foo.cc", Lines(3, "orvo foo"));
  // foo.cc now holds exactly the patch's result: the dry run reports that and succeeds.
  auto applied =
      ws_.RunIn("src", {"patch", "apply", "--dry-run", "orvo/patches/chrome_browser_foo.cc.patch"});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out,
            "🔍 Dry run - patch chrome_browser_foo.cc.patch is already applied to chrome/browser/foo.cc\n");
  // This text is neither the patch's starting point nor its result, so the dry run must fail with
  // status 1 and keep stdout empty.
  ws_.Write("chrome/browser/foo.cc", Lines(3, "someone else"));
  auto refused =
      ws_.RunIn("src", {"patch", "apply", "--dry-run", "orvo/patches/chrome_browser_foo.cc.patch"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: the patch " + Patch("chrome_browser_foo.cc.patch") +
                             " is no longer applicable on " + ws_.src() + "/chrome/browser/foo.cc\n");

  // The path comes back as it was typed, not resolved against src.
  auto missing = ws_.RunIn("src", {"patch", "apply", "nope/none.patch"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: patch file not found: nope/none.patch\n");

  // Neither file was created, yet the error is about the number of arguments: that is checked
  // before a file is looked up.
  auto two = ws_.Run({"patch", "apply", "a.patch", "b.patch"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "Error: accepts at most 1 arg(s), received 2\n");

  // The refusal that the dry run gave for foo.cc must come from a real run too, in the same words.
  ws_.Write("base/bar.cc", Lines(7, "someone else"));
  auto dirty = ws_.Run({"patch", "apply", Patch("linux/base_bar.cc.patch")});
  EXPECT_EQ(dirty.status, 1);
  EXPECT_EQ(dirty.err, "Error: the patch " + Patch("linux/base_bar.cc.patch") +
                           " is no longer applicable on " + ws_.src() + "/base/bar.cc\n");
}

TEST_F(PatchApplyCmdTest, OutdatedPatchFailsTheRunUnlessAllowed) {
  // Upstream moved on under the first patch; the second still applies.
  ws_.Write("chrome/browser/foo.cc", Lines(3, "upstream"));
  // Committing puts the new text into HEAD, so the patch fails against the code itself and not
  // against a local edit.
  ws_.CommitAll();
  const std::string summary =
      "  ⚠️  Outdated patches were not applied:\n"
      "    orvo/patches/chrome_browser_foo.cc.patch (chrome/browser/foo.cc)\n";
  // Both commands end in this text and differ in what precedes it: `patch apply` puts "Error: "
  // before it, `apply` puts "Error: failed to apply patches: ".
  const std::string error = "outdated patch orvo/patches/chrome_browser_foo.cc.patch was not applied\n";

  auto patchApply = ws_.Run({"patch", "apply"});
  EXPECT_EQ(patchApply.status, 1);
  EXPECT_THAT(patchApply.out, HasSubstr("    Patch is outdated\n"));
  // One outdated patch does not stop the run: the other is applied and counted before the failure
  // is reported.
  EXPECT_THAT(patchApply.out, HasSubstr("  ✅ Applied 1 patches\n" + summary));
  EXPECT_EQ(patchApply.err, "Error: " + error);
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines(7, "orvo bar"));

  // The flag changes the exit status and not the report: foo.cc is still listed as outdated. The
  // count is left unchecked here, since base/bar.cc was already patched by the run before.
  auto allowed = ws_.Run({"patch", "apply", "--allow-outdated"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_THAT(allowed.out, HasSubstr(summary));

  auto apply = ws_.Run({"apply", "--steps", "patches"});
  EXPECT_EQ(apply.status, 1);
  EXPECT_THAT(apply.out, ::testing::Not(HasSubstr("Successfully")));
  EXPECT_EQ(apply.err, "Error: failed to apply patches: " + error);
  auto applyAllowed = ws_.Run({"apply", "--steps", "patches", "--allow-outdated"});
  EXPECT_EQ(applyAllowed.status, 0) << applyAllowed.err;
  EXPECT_THAT(applyAllowed.out,
              EndsWith(summary + "  💡 Run 'orvo patch refresh' to merge them into the code as it is now\n\n"
                                 "⚠️  Applied the Orvo modifications except the outdated patches named "
                                 "above\n"));

  // A quiet run that passes without them says so.
  auto quiet = ws_.Run({"apply", "--steps", "patches", "--allow-outdated", "-q"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "⚠️  orvo apply: 1 outdated patch not applied\n");
  // This dry run has no --allow-outdated; just its one line of output is checked, not its status.
  auto quietDry = ws_.Run({"apply", "--steps", "patches", "--dry-run", "-q"});
  EXPECT_EQ(quietDry.out, "⚠️  orvo apply: 1 patch outdated\n");

  // A report stays a report.
  EXPECT_EQ(ws_.Run({"patch", "status"}).status, 0);
}

TEST_F(PatchApplyCmdTest, GitThatCannotStartIsAnError) {
  // With this PATH no git can be found. The substring leaves the system's own reason after the
  // colon open.
  auto run = ws_.Run({"patch", "apply"}, WithPath("/nonexistent"));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Error: failed to start git: "));
}

// The catalogue's own patches apply everywhere, wherever the workspace
// lies: a directory named like a platform above it changes nothing.
TEST(PatchApplyPlaceTest, WorkspaceBelowADirectoryNamedLikeAPlatform) {
  // Declared before ws, so it is destroyed after it: the outer directory outlasts the workspace
  // inside it.
  TempDir outer;
  MakeDirs(outer.Path("linux"));
  const char* old = std::getenv("TMPDIR");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TMPDIR", outer.Path("linux").c_str(), 1);
  Workspace ws;
  // TMPDIR matters just while ws is constructed. It is put back at once, or unset if it was not
  // set before, so later tests in this process see the old environment.
  saved ? ::setenv("TMPDIR", saved->c_str(), 1) : ::unsetenv("TMPDIR");
  // Without "/linux/" in the path the rest would pass without testing anything, so the test stops
  // here.
  ASSERT_THAT(ws.src(), HasSubstr("/linux/"));

  ws.Write("chrome/a.cc", Lines());
  ws.CommitAll();
  ws.Write("chrome/a.cc", Lines(2, "orvo"));
  // The patch is made from a real edit: commit, change, save the difference, then check the file
  // out again so that there is something to apply.
  ws.Write("orvo/patches/chrome_a.cc.patch", ws.Git({"diff", "chrome/a.cc"}));
  ws.Git({"checkout", "--", "chrome/a.cc"});

  auto apply = ws.Run({"patch", "apply"});
  EXPECT_EQ(apply.status, 0) << apply.err;
  EXPECT_THAT(apply.out, HasSubstr("  ✅ Applied 1 patches\n"));
  EXPECT_EQ(ws.Read("chrome/a.cc"), Lines(2, "orvo"));
  EXPECT_EQ(ws.Run({"patch", "status"}).out, " Patch Applied\n  ✅ Patch applied to chrome/a.cc\n");
}

}  // namespace
}  // namespace orvo::testing
