// `orvo patch status`: every catalogue patch sorted by the state of its
// target, and the modified files no patch covers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/patch_states_fixture.h"
#include "support/text_shape.h"

namespace orvo::testing {
namespace {

using ::testing::ElementsAreArray;

// Checks the report of `patch status` in its full and quiet forms. PatchStateWorkspace builds a
// tree with a patch in each state and also supplies the expected lines, so a change to its set-up
// has to be matched in its Report() and in the quiet counts below. The other tests start from a
// plain Workspace to isolate an empty catalogue, a tree git cannot list, and files that differ
// only because `orvo apply` put them there.
TEST(PatchStatusTest, EveryStateAtOnce) {
  PatchStateWorkspace states;
  const Workspace& ws = states.ws();
  std::string before = ws.Git({"status", "--porcelain"});

  // Report() gives paths from src, so running in src/chrome shows that they do not depend on the
  // current directory.
  auto run = ws.RunIn("src/chrome", {"patch", "status"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(SplitLines(run.out), ElementsAreArray(PatchStateWorkspace::Report()));
  EXPECT_THAT(run.out, ::testing::EndsWith("\n"));
  // The empty patch names no target; it is judged against src itself.
  EXPECT_TRUE(MatchesShape(run.err, "{date} No files found in patch: {any}/patches/empty.patch\n"))
      << run.err;
  // A report changes nothing.
  EXPECT_EQ(ws.Git({"status", "--porcelain"}), before);
}

TEST(PatchStatusTest, EmptyCatalogue) {
  Workspace ws;
  auto clean = ws.Run({"patch", "status"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  // The first heading is printed even with nothing under it; the other headings appear only when
  // they have entries.
  EXPECT_EQ(clean.out, " Patch Applied\n");

  // Written in the opposite order to the one expected, so the report cannot simply follow the
  // order of the edits.
  ws.Write("content/README", "changed\n");
  ws.Write("chrome/VERSION", "changed\n");
  auto modified = ws.Run({"patch", "status"});
  ASSERT_EQ(modified.status, 0) << modified.err;
  EXPECT_EQ(modified.out, " Patch Applied\n Patch missing\n  chrome/VERSION\n  content/README\n");
}

TEST(PatchStatusTest, UnlistableTreeReplacesTheReportAndFails) {
  Workspace ws;
  ws.Write("orvo/patches/x.patch", "");
  Shell("rm -rf .git", ws.src());
  // The empty string stands for a run without the flag. With -q standard output stays empty, but
  // the error and the exit status are the same.
  for (const char* quiet : {"", "-q"}) {
    std::vector<std::string> args = {"patch", "status"};
    if (*quiet) args.emplace_back(quiet);
    auto run = ws.Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              *quiet ? "" : "Failed to list modified files: failed to get modified files: exit status 129\n");
    EXPECT_THAT(run.err,
                ::testing::EndsWith(
                    "Error: failed to list modified files: failed to get modified files: exit status 129\n"));
  }
}

TEST(PatchStatusTest, QuietRunNamesWhatItFound) {
  PatchStateWorkspace states;
  auto run = states.ws().Run({"patch", "status", "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The 2 modified targets are browser.cc and the empty patch's "."; the 2 changed files are
  // features.cc and gone.cc. The three patches not applied are left out of this line.
  EXPECT_EQ(run.out,
            "⚠️  orvo patch status: 2 targets modified, 1 target missing, 1 patch outdated, 2 changed files "
            "without a patch\n");

  Workspace clean;
  EXPECT_EQ(clean.Run({"patch", "status", "-q"}).out, "✅ orvo patch status: done\n");
}

TEST(PatchStatusTest, FilesTheToolPutsThereNeedNoPatch) {
  Workspace ws("project:\n  name: orvo-test\nsymlinks:\n  - source: widget\n    target: chrome/widget\n");
  ws.Write("chrome/widget", "upstream\n");
  ws.Write("content/logo.png", "upstream logo\n");
  ws.CommitAll();
  ws.Write("orvo/widget", "ours\n");
  ws.Write("orvo/overrides/content/logo.png", "our logo\n");
  // Both targets now differ from the commit, one through a symlink and one through an override, so
  // only the README edited afterwards may be listed.
  ASSERT_EQ(ws.Run({"apply", "--force"}).status, 0);
  ws.Write("content/README", "changed\n");
  auto run = ws.Run({"patch", "status"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, " Patch Applied\n Patch missing\n  content/README\n");
}

}  // namespace
}  // namespace orvo::testing
