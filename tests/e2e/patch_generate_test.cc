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
  ws_.Write("ui/new.cc", "untracked\n");
  ws_.Git({"rm", "-q", "ui/win.cc"});  // deleted: not a modification
  // A patch of the same file kept for one platform stays beside the new one.
  ws_.Write("orvo/patches/linux/base_bar.cc.patch", "kept\n");
  ws_.Write("orvo/patches/base_bar.cc.patch", "replaced\n");

  auto run = ws_.RunIn("src/chrome", {"patch", "generate"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "📝 Generating patches for 2 modified files...\n" + Created("base/bar.cc") +
                         Created("chrome/browser/foo.cc") + "✅ Done. 2 patches processed.\n");
  EXPECT_EQ(ws_.Read("orvo/patches/base_bar.cc.patch"), ws_.Git({"diff", "base/bar.cc"}));
  EXPECT_EQ(ws_.Read("orvo/patches/chrome_browser_foo.cc.patch"), ws_.Git({"diff", "chrome/browser/foo.cc"}));
  EXPECT_EQ(ws_.Read("orvo/patches/linux/base_bar.cc.patch"), "kept\n");
  EXPECT_EQ(Shell("find orvo/patches -type f | sort", ws_.src()),
            "orvo/patches/base_bar.cc.patch\n"
            "orvo/patches/chrome_browser_foo.cc.patch\n"
            "orvo/patches/linux/base_bar.cc.patch\n");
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
  std::string firstDiff = ws_.Git({"diff", "a/b_c.cc"});

  auto run = ws_.Run({"patch", "generate"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to create patches for: a_b/c.cc\n");
  EXPECT_EQ(run.out, "📝 Generating patches for 2 modified files...\n" + Created("a/b_c.cc") +
                         "📝 Creating patch for: " + ws_.src() +
                         "/a_b/c.cc\n"
                         "🔍 Normalized path: a_b/c.cc\n"
                         "❌ Failed to create patch for a_b/c.cc: patch " +
                         Patches("a_b_c.cc.patch") +
                         " was already written for a/b_c.cc in this run\n"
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
                "❌ Failed to create patch for base/bar.cc: failed to generate patch: rename " +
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
