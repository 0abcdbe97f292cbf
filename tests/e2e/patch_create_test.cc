// `orvo patch create`: one changed file into one catalogue patch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

class PatchCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Write("chrome/browser/ui/foo.cc", Lines());
    ws_.Write("base/bar.cc", Lines());
    ws_.CommitAll();
  }

  std::string Patches(const std::string& rel = "") const {
    return ws_.orvo() + "/patches" + (rel.empty() ? "" : "/" + rel);
  }

  Workspace ws_;
};

TEST_F(PatchCreateTest, RelativePathFromAnyDirectoryOfTheWorkspace) {
  ws_.Write("chrome/browser/ui/foo.cc", Lines(4, "orvo foo"));
  auto run = ws_.RunIn("src/chrome/browser", {"patch", "create", "ui/foo.cc"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "📝 Creating patch for: ui/foo.cc\n"
            "🔍 Normalized path: chrome/browser/ui/foo.cc\n"
            "✅ Created patch: " + Patches("chrome_browser_ui_foo.cc.patch") + "\n"
            "   Original file: chrome/browser/ui/foo.cc\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ws_.Read("orvo/patches/chrome_browser_ui_foo.cc.patch"),
            ws_.Git({"diff", "chrome/browser/ui/foo.cc"}));
  EXPECT_EQ(Shell("stat -c %a " + Patches("chrome_browser_ui_foo.cc.patch")), "644\n");

  // The patch is the tree's state: applying the catalogue finds it applied.
  auto apply = ws_.Run({"patch", "apply"});
  EXPECT_EQ(apply.out, "  🩹 chrome/browser/ui/foo.cc\n    Patch already applied\n  ✅ Applied 0 patches\n");
}

TEST_F(PatchCreateTest, PlatformFlagsChooseTheDirectoryFirstMatchWins) {
  struct Case {
    std::vector<std::string> flags;
    std::string dir;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--linux"}, "linux/"},
      {{"--macos"}, "macOS/"},
      {{"--windows"}, "windows/"},
      {{"--linux", "--windows"}, "windows/"},
      {{"--linux", "--macos"}, "macOS/"},
      {{"--dry-run"}, ""},  // a dry run writes all the same
  };
  ws_.Write("base/bar.cc", Lines(2, "orvo bar"));
  for (const Case& c : cases) {
    Shell("rm -rf orvo/patches", ws_.src());
    std::vector<std::string> args = {"patch", "create", "base/bar.cc"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto run = ws_.RunIn("src", args);
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr("✅ Created patch: " + Patches(c.dir + "base_bar.cc.patch")));
    EXPECT_EQ(Shell("find orvo/patches -type f | sort", ws_.src()),
              "orvo/patches/" + c.dir + "base_bar.cc.patch\n");
  }
}

TEST_F(PatchCreateTest, WritesIntoTheConfiguredCatalogueWhereApplyFindsIt) {
  ws_.WriteConfig(std::string(kMinimalConfig) + "patches: my_patches\n");
  ws_.Write("base/bar.cc", Lines(2, "orvo bar"));
  ws_.Write("chrome/browser/ui/foo.cc", Lines(3, "orvo foo"));
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "--linux", ws_.src() + "/base/bar.cc"}).status, 0);
  auto generate = ws_.RunIn("src", {"patch", "generate"});
  ASSERT_EQ(generate.status, 0) << generate.err;
  EXPECT_THAT(generate.out, ::testing::HasSubstr("✅ Created patch: " + ws_.orvo() + "/my_patches/chrome_browser_ui_foo.cc.patch\n"));
  EXPECT_EQ(Shell("find orvo -name '*.patch' | sort", ws_.src()),
            "orvo/my_patches/base_bar.cc.patch\n"
            "orvo/my_patches/chrome_browser_ui_foo.cc.patch\n"
            "orvo/my_patches/linux/base_bar.cc.patch\n");

  Shell("git checkout -q -- base chrome", ws_.src());
  Shell("rm orvo/my_patches/base_bar.cc.patch", ws_.src());
  auto apply = ws_.Run({"patch", "apply"});
  EXPECT_EQ(apply.status, 0) << apply.err;
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines(2, "orvo bar"));
  EXPECT_EQ(ws_.Read("chrome/browser/ui/foo.cc"), Lines(3, "orvo foo"));
}

TEST_F(PatchCreateTest, CreatingAgainReplacesThePatchWithTheWholeCurrentDifference) {
  ws_.Write("orvo/patches/linux/base_bar.cc.patch", "kept\n");
  ws_.Write("base/bar.cc", Lines(2, "first"));
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "base/bar.cc"}).status, 0);
  ws_.Write("base/bar.cc", Lines(2, "first") + "second\n");
  auto again = ws_.RunIn("src", {"patch", "create", "base/bar.cc"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ws_.Read("orvo/patches/base_bar.cc.patch"), ws_.Git({"diff", "base/bar.cc"}));
  EXPECT_EQ(ws_.Read("orvo/patches/linux/base_bar.cc.patch"), "kept\n");
  // Nothing half-written is left beside it.
  EXPECT_EQ(Shell("ls -A orvo/patches", ws_.src()), "base_bar.cc.patch\nlinux\n");
}

TEST_F(PatchCreateTest, RefusalsWriteNothing) {
  ws_.Write("base/untracked.cc", "new\n");
  ws_.Write("base/staged.cc", Lines());
  ws_.CommitAll();
  ws_.Write("base/staged.cc", Lines(1, "staged"));
  ws_.Git({"add", "base/staged.cc"});
  ws_.Write("base/untracked2.cc", "new\n");
  struct Case {
    std::string cwd;
    std::string file;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"", "src/base/bar.cc", "🔍 Normalized path: base/bar.cc\n",
       "Error: no modifications found for: base/bar.cc\n"},
      {"src", "base/untracked2.cc", "🔍 Normalized path: base/untracked2.cc\n",
       "Error: no modifications found for: base/untracked2.cc\n"},
      {"src", "base/staged.cc", "🔍 Normalized path: base/staged.cc\n",
       "Error: no modifications found for: base/staged.cc\n"},
      {"src/base", "gone.cc", "🔍 Normalized path: base/gone.cc\n",
       "Error: file not found: gone.cc (resolved to: " + ws_.src() + "/base/gone.cc)\n"},
      {"src", "../.gclient", "",
       "Error: failed to normalize file path: file ../.gclient is outside src directory\n"},
      {"src", "/etc/hostname", "",
       "Error: failed to normalize file path: file /etc/hostname is outside src directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto run = ws_.RunIn(c.cwd, {"patch", "create", c.file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "📝 Creating patch for: " + c.file + "\n" + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(ws_.Exists("orvo/patches"));
  }

  auto none = ws_.Run({"patch", "create"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: accepts 1 arg(s), received 0\n");
}

TEST_F(PatchCreateTest, FailedDiffWritesNoPatch) {
  ws_.Write("base/bar.cc", Lines(2, "orvo bar"));
  // A git that reports the change but cannot produce the difference.
  std::string bin = ws_.root() + "/bin";
  WriteFile(bin + "/git",
            "#!/bin/sh\n"
            "[ \"$1 $2\" = \"diff --quiet\" ] && exit 1\n"
            "echo 'fatal: broken' >&2; exit 128\n",
            0755);
  auto run = ws_.RunIn("src", {"patch", "create", "base/bar.cc"}, WithPath(bin + ":/usr/bin:/bin"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to generate patch: failed to generate diff: exit status 128\n");
  EXPECT_TRUE(ws_.Exists("orvo/patches"));
  EXPECT_EQ(Shell("ls -A orvo/patches", ws_.src()), "");
}

}  // namespace
}  // namespace orvo::testing
