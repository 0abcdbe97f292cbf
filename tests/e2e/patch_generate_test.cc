// `orvo patch generate`: every modified file into an all-platform patch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

class PatchGenerateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto rel : {"base/bar.cc", "chrome/browser/foo.cc", "ui/win.cc", "a/b_c.cc", "a_b/c.cc"}) {
      ws_.Write(rel, Lines());
    }
    ws_.CommitAll();
  }

  std::string Patches(const std::string& rel) const { return ws_.orvo() + "/patches/" + rel; }

  // What a patch of `file` holds: its whole difference from the commit.
  std::string Diff(const std::string& file) const {
    return ws_.Git({"diff", "--full-index", "HEAD", "--", file});
  }

  // The lines CreatePatchFromFile prints for one file that goes well.
  std::string Created(const std::string& rel) const {
    std::string name = rel;
    std::replace(name.begin(), name.end(), '/', '_');
    return "📝 Creating patch for: " + ws_.src() + "/" + rel +
           "\n"
           "🔍 Normalized path: " +
           rel +
           "\n"
           "✅ Created patch: " +
           Patches(name + ".patch") +
           "\n"
           "   Original file: " +
           rel + "\n";
  }

  Workspace ws_;
};

TEST_F(PatchGenerateTest, EveryModifiedFileButTheToolsOwn) {
  ws_.Write("chrome/browser/foo.cc", Lines(3, "orvo foo"));
  ws_.Write("base/bar.cc", Lines(5, "orvo bar"));
  ws_.WriteConfig(std::string(kMinimalConfig) + "# edited\n");  // under orvo/: never patched
  ws_.Write("ui/new.cc", "untracked\n");                        // left alone unless named
  ws_.Git({"rm", "-q", "ui/win.cc"});                           // deleted: a deletion patch
  // Files that name no target are no patch of the file: one of them in
  // the way of a new patch is replaced, the other stays.
  ws_.Write("orvo/patches/linux/base_bar.cc.patch", "kept\n");
  ws_.Write("orvo/patches/base_bar.cc.patch", "replaced\n");

  auto run = ws_.RunIn("src/chrome", {"patch", "generate"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "📝 Generating patches for 3 modified files...\n" + Created("base/bar.cc") +
                         Created("chrome/browser/foo.cc") + Created("ui/win.cc") +
                         "✅ Done. 3 patches processed.\n");
  for (std::string file : {"base/bar.cc", "chrome/browser/foo.cc", "ui/win.cc"}) {
    std::string name = file;
    std::replace(name.begin(), name.end(), '/', '_');
    EXPECT_EQ(ws_.Read("orvo/patches/" + name + ".patch"), Diff(file));
  }
  EXPECT_EQ(ws_.Read("orvo/patches/linux/base_bar.cc.patch"), "kept\n");
  EXPECT_EQ(Shell("find orvo/patches -type f | sort", ws_.src()),
            "orvo/patches/base_bar.cc.patch\n"
            "orvo/patches/chrome_browser_foo.cc.patch\n"
            "orvo/patches/linux/base_bar.cc.patch\n"
            "orvo/patches/ui_win.cc.patch\n");
}

// What `patch generate` leaves in the catalogue when the tree holds more
// than the user's own edits: files the tool itself writes get no patch, a
// platform's patch is rewritten in its own folder, and a patch whose
// change did not change keeps its bytes and its time.
TEST(PatchGenerateWorkTest, TheUsersWorkInTheWay) {
  Workspace ws(std::string(kMinimalConfig) +
               "symlinks:\n  - source: components/widget\n    target: chrome/widget\n"
               "  - source: themes/*\n    target: chrome/themes\n");
  for (auto rel :
       {"base/bar.cc", "content/README", "chrome/widget/old.cc", "chrome/themes/dark", "ui/win.cc"}) {
    ws.Write(rel, Lines());
  }
  ws.CommitAll();
  ws.Write("orvo/components/widget/BUILD.gn", "group(\"widget\") {}\n");
  ws.Write("orvo/themes/dark", "dark\n");
  ws.Write("orvo/overrides/content/README", "orvo readme\n");
  // The link to the widget stands where git has a directory.
  Shell("rm -r chrome/widget", ws.src());
  auto apply = ws.Run({"apply", "--force", "--steps", "symlinks,overrides"});
  ASSERT_EQ(apply.status, 0) << apply.err;

  // A Linux patch of base/bar.cc, and an up-to-date one of ui/win.cc.
  ws.Write("base/bar.cc", Lines(2, "linux only"));
  ws.Write("ui/win.cc", Lines(3, "orvo win"));
  ws.Write("orvo/patches/linux/bar.patch", ws.Git({"diff", "--full-index", "HEAD", "--", "base/bar.cc"}));
  ws.Write("orvo/patches/ui_win.cc.patch", ws.Git({"diff", "--full-index", "HEAD", "--", "ui/win.cc"}));
  Shell("touch -d '2001-01-01 00:00' orvo/patches/ui_win.cc.patch", ws.src());
  ws.Write("base/bar.cc", Lines(2, "linux only, edited"));
  ws.Write("base/untracked.cc", "mine\n");

  auto dry = ws.Run({"patch", "generate", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "📝 Generating patches for 2 modified files...\n"
            "🔍 Would create patch for base/bar.cc\n"
            "🔍 Would create patch for ui/win.cc\n"
            "✅ Done. 2 patches processed.\n");
  EXPECT_EQ(Shell("find orvo/patches -type f | sort", ws.src()),
            "orvo/patches/linux/bar.patch\norvo/patches/ui_win.cc.patch\n");

  auto run = ws.Run({"patch", "generate"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out,
              ::testing::HasSubstr("✅ Patch up to date: " + ws.orvo() + "/patches/ui_win.cc.patch\n"));
  // No patch for the override's target, the links, what git had below
  // them or the untracked file; no copy of the Linux patch for every OS.
  EXPECT_EQ(Shell("find orvo/patches -type f | sort", ws.src()),
            "orvo/patches/linux/bar.patch\norvo/patches/ui_win.cc.patch\n");
  EXPECT_EQ(ws.Read("orvo/patches/linux/bar.patch"),
            ws.Git({"diff", "--full-index", "HEAD", "--", "base/bar.cc"}));
  EXPECT_EQ(Shell("date -r orvo/patches/ui_win.cc.patch +%Y", ws.src()), "2001\n");
}

TEST_F(PatchGenerateTest, DryRunListsAndWritesNothing) {
  ws_.Write("chrome/browser/foo.cc", Lines(3, "orvo foo"));
  ws_.Write("base/bar.cc", Lines(5, "orvo bar"));
  auto run = ws_.Run({"patch", "generate", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "📝 Generating patches for 2 modified files...\n"
            "🔍 Would create patch for base/bar.cc\n"
            "🔍 Would create patch for chrome/browser/foo.cc\n"
            "✅ Done. 2 patches processed.\n");
  EXPECT_FALSE(ws_.Exists("orvo/patches"));
}

TEST_F(PatchGenerateTest, NothingModified) {
  auto run = ws_.Run({"patch", "generate"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "✅ No modified files found.\n");
}

TEST_F(PatchGenerateTest, TwoFilesSharingAnAuthoringNameKeepTheFirstPatch) {
  ws_.Write("a/b_c.cc", Lines(1, "first"));
  ws_.Write("a_b/c.cc", Lines(2, "second"));
  std::string firstDiff = Diff("a/b_c.cc");

  auto run = ws_.Run({"patch", "generate"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to create patches for: a_b/c.cc\n");
  EXPECT_EQ(run.out,
            "📝 Generating patches for 2 modified files...\n" + Created("a/b_c.cc") +
                "📝 Creating patch for: " + ws_.src() +
                "/a_b/c.cc\n"
                "🔍 Normalized path: a_b/c.cc\n"
                "❌ Failed to create patch for a_b/c.cc: patch orvo/patches/a_b_c.cc.patch holds the "
                "change of a/b_c.cc, not of a_b/c.cc; rename it (any name ending in .patch keeps it in "
                "the catalogue) and run again\n"
                "✅ Done. 1 patches processed.\n");
  EXPECT_EQ(ws_.Read("orvo/patches/a_b_c.cc.patch"), firstDiff);
}

TEST_F(PatchGenerateTest, OneFailingFileDoesNotStopTheOthers) {
  ws_.Write("base/bar.cc", Lines(5, "orvo bar"));
  ws_.Write("ui/win.cc", Lines(6, "orvo win"));
  // Something that is not a file sits where the patch of base/bar.cc goes.
  ws_.Write("orvo/patches/base_bar.cc.patch/keep", "in the way\n");

  auto run = ws_.Run({"patch", "generate"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to create patches for: base/bar.cc\n");
  EXPECT_EQ(run.out,
            "📝 Generating patches for 2 modified files...\n"
            "📝 Creating patch for: " +
                ws_.src() +
                "/base/bar.cc\n"
                "🔍 Normalized path: base/bar.cc\n"
                "❌ Failed to create patch for base/bar.cc: failed to generate patch: open " +
                Patches("base_bar.cc.patch") + ": is a directory\n" + Created("ui/win.cc") +
                "✅ Done. 1 patches processed.\n");
  EXPECT_EQ(Shell("ls -A orvo/patches orvo/patches/base_bar.cc.patch", ws_.src()),
            "orvo/patches:\nbase_bar.cc.patch\nui_win.cc.patch\n\n"
            "orvo/patches/base_bar.cc.patch:\nkeep\n");
}

TEST_F(PatchGenerateTest, UnlistableTreeIsAnError) {
  Shell("rm -rf .git", ws_.src());
  auto run = ws_.Run({"patch", "generate"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: failed to get modified files: exit status 129\n");
}

}  // namespace
}  // namespace orvo::testing
