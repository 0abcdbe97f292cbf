/*
 * Drives discovery, apply and revert of override files against a temporary source tree with its
 * git repository, and checks printed output, file contents, permission bits and inodes. A typical
 * test writes files under overrides/, commits a baseline in the source tree, applies and then
 * reverts. Applying leaves a record from which a revert restores what was replaced; without that
 * record, the revert compares each target with the override and with git's version. Tests that
 * expect git's version back therefore commit before the override content reaches the target.
 */
#include "override/override.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging.h"
#include "override/state.h"
#include "unit/source_tree_fixture.h"

namespace orvo::override {
namespace {

namespace fs = std::filesystem;
using orvo::testing::MakeDirs;
using orvo::testing::WriteFile;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

// The mask drops the file type bits, so that results compare with plain octal such as 0755. A
// failed stat is reported and yields 0, because st starts zeroed.
unsigned ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class OverrideTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    logging::ResetIndent();
    // New files and directories get their bits through the umask, so the checks need a fixed one:
    // 0666 without 022 is 0644, and 0777 without 022 is 0755.
    oldMask_ = ::umask(022);
  }
  void TearDown() override { ::umask(oldMask_); }

  void Override(const std::string& rel, const std::string& content) {
    WriteFile(orvo_ + "/overrides/" + rel, content);
  }

  // Returns what was printed and hands the outcome back through status, so that a test can check
  // both, also when applying fails.
  std::string ApplyAll(Status* status, bool dryRun = false) {
    ::testing::internal::CaptureStdout();
    *status = ApplyOverrides(cfg_, "linux", types::Force::kNo, types::DryRunIf(dryRun));
    return ::testing::internal::GetCapturedStdout();
  }

  mode_t oldMask_ = 0;
};

TEST_F(OverrideTest, DiscoversEveryFileAtAnyDepth) {
  Override("chrome/app/theme/logo.png", "png");
  Override("chrome/.DS_Store", "meta");
  Override("linux/only.txt", "not an OS filter");
  MakeDirs(orvo_ + "/overrides/empty/dir");
  fs::create_symlink(orvo_ + "/overrides/linux", orvo_ + "/overrides/dirlink");

  auto found = DiscoverOverrides(cfg_);
  ASSERT_TRUE(found) << found.error().message();
  // The result is ordered by path and keeps hidden files. The link to a directory is one entry and
  // is not walked into, so there is no dirlink/only.txt.
  EXPECT_THAT(*found, ElementsAre(Pair("overrides/chrome/.DS_Store", "chrome/.DS_Store"),
                                  Pair("overrides/chrome/app/theme/logo.png", "chrome/app/theme/logo.png"),
                                  Pair("overrides/dirlink", "dirlink"),
                                  Pair("overrides/linux/only.txt", "linux/only.txt")));

  // This spelling cleans to plain overrides, so the same four files must be found. Asking for
  // windows drops none of them, linux/only.txt included.
  cfg_.Overrides = "./branding/../overrides/";
  auto list = GetApplicableOverrides(cfg_, "windows");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 4u);
}

TEST_F(OverrideTest, MissingTreeIsNoOverrides) {
  // A tree that does not exist is an empty list and a successful apply, unlike one that exists but
  // cannot be read, which is an error.
  auto list = GetApplicableOverrides(cfg_, "linux");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  Status status;
  EXPECT_EQ(ApplyAll(&status), "✅ Applied 0 file overrides\n");
  EXPECT_TRUE(status);
}

TEST_F(OverrideTest, UnreadableTreeFailsDiscovery) {
  // A link loop exists but cannot be read, whoever runs the test.
  fs::create_symlink(orvo_ + "/overrides", orvo_ + "/overrides");
  auto found = DiscoverOverrides(cfg_);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(),
            "failed to discover overrides: open " + orvo_ + "/overrides: too many levels of symbolic links");
  Status status;
  EXPECT_EQ(ApplyAll(&status), "");
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().message(), StartsWith("failed to discover overrides: "));
  // Revert and listing must fail as well: taking an unreadable tree for an empty one would report
  // success with overrides still in place.
  EXPECT_FALSE(RevertOverrides(cfg_, "linux", types::Force::kNo, types::DryRun::kNo));
  EXPECT_FALSE(GetApplicableOverrides(cfg_, "linux"));
}

TEST_F(OverrideTest, UnreadableSubdirectoryFailsDiscovery) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  Override("chrome/locked/a.txt", "a");
  ::chmod((orvo_ + "/overrides/chrome/locked").c_str(), 0);
  auto found = DiscoverOverrides(cfg_);
  ::chmod((orvo_ + "/overrides/chrome/locked").c_str(), 0755);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(),
            "failed to discover overrides: open " + orvo_ + "/overrides/chrome/locked: permission denied");
}

TEST_F(OverrideTest, CopiesWithDirectoriesAndPermissionBits) {
  Override("chrome/app/theme/deep/logo.png", "new logo");
  Override("chrome/tool.sh", "new script");
  // The target exists with 0755 before the override arrives. Those bits have to outlive the new
  // content, or the script would stop being executable.
  Write("chrome/tool.sh", "old script", 0755);
  CommitAll();

  Status status;
  EXPECT_EQ(ApplyAll(&status),
            "📄 overrides/chrome/app/theme/deep/logo.png -> chrome/app/theme/deep/logo.png\n"
            "📄 overrides/chrome/tool.sh -> chrome/tool.sh\n"
            "✅ Applied 2 file overrides\n");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(Read("chrome/app/theme/deep/logo.png"), "new logo");
  EXPECT_EQ(ModeOf(src_ + "/chrome/app/theme/deep/logo.png"), 0644u);
  EXPECT_EQ(ModeOf(src_ + "/chrome/app/theme"), 0755u);
  EXPECT_EQ(Read("chrome/tool.sh"), "new script");
  EXPECT_EQ(ModeOf(src_ + "/chrome/tool.sh"), 0755u);

  // Applying again copies only what changed; the rest keeps its file.
  Override("chrome/tool.sh", "newer script");
  ::chmod((src_ + "/chrome/tool.sh").c_str(), 0750);
  // Inode and times from before the second run tell the two outcomes apart: a new inode means the
  // file was replaced, while the same inode and time mean it was not touched.
  struct stat tool_before{};
  ::stat((src_ + "/chrome/tool.sh").c_str(), &tool_before);
  struct stat logo_before{};
  ::stat((src_ + "/chrome/app/theme/deep/logo.png").c_str(), &logo_before);
  EXPECT_EQ(ApplyAll(&status),
            "📄 overrides/chrome/app/theme/deep/logo.png -> chrome/app/theme/deep/logo.png (up to date)\n"
            "📄 overrides/chrome/tool.sh -> chrome/tool.sh\n"
            "✅ Applied 1 file overrides, 1 up to date\n");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(Read("chrome/tool.sh"), "newer script");
  EXPECT_EQ(ModeOf(src_ + "/chrome/tool.sh"), 0750u);
  // Replaced whole (written beside it, then renamed): a build reading the
  // old file never sees half of the new one.
  struct stat tool_after{};
  ::stat((src_ + "/chrome/tool.sh").c_str(), &tool_after);
  EXPECT_NE(tool_after.st_ino, tool_before.st_ino);
  struct stat logo_after{};
  ::stat((src_ + "/chrome/app/theme/deep/logo.png").c_str(), &logo_after);
  EXPECT_EQ(logo_after.st_ino, logo_before.st_ino);
  EXPECT_EQ(logo_after.st_mtim.tv_nsec, logo_before.st_mtim.tv_nsec);
  EXPECT_EQ(logo_after.st_mtim.tv_sec, logo_before.st_mtim.tv_sec);

  // What the first override replaced is what a revert puts back, bits
  // included, whatever later overrides wrote.
  ASSERT_EQ(RevertOverrides(cfg_, "linux", types::Force::kNo, types::DryRun::kNo), 2);
  // The second run replaced "new script" with bits 0750, yet neither comes back: a later apply
  // must not overwrite the remembered original, "old script" with 0755.
  EXPECT_EQ(Read("chrome/tool.sh"), "old script");
  EXPECT_EQ(ModeOf(src_ + "/chrome/tool.sh"), 0755u);
  EXPECT_FALSE(fs::exists(src_ + "/chrome/app/theme/deep/logo.png"));
  // With both targets back in place, nothing may remain at the record's path either.
  EXPECT_FALSE(fs::exists(StatePath()));
}

TEST_F(OverrideTest, DryRunWritesNothing) {
  Override("chrome/new/file.txt", "x");
  Status status;
  EXPECT_EQ(ApplyAll(&status, /*dryRun=*/true),
            "📄 overrides/chrome/new/file.txt -> chrome/new/file.txt\n"
            "🔍 Would apply 1 file overrides\n");
  EXPECT_TRUE(status);
  // Not even the parent directory may appear, so a dry run has to stop before directories are
  // made, not just before the copy.
  EXPECT_FALSE(fs::exists(src_ + "/chrome"));
}

TEST_F(OverrideTest, LinksAreFollowedWhenCopied) {
  WriteFile(orvo_ + "/assets/real.txt", "real");
  MakeDirs(orvo_ + "/overrides");
  fs::create_symlink(orvo_ + "/assets/real.txt", orvo_ + "/overrides/linked.txt");
  // Entries come in path order, so the z puts the one that cannot be read last. Copying file by
  // file would already have written linked.txt by the time this one fails.
  fs::create_symlink(orvo_ + "/assets", orvo_ + "/overrides/zdir");
  Status status;
  ApplyAll(&status);
  // Every override is read before the first target is written.
  EXPECT_FALSE(fs::exists(src_ + "/linked.txt"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "failed to apply override overrides/zdir -> zdir: "
            "failed to read source file: read " +
                orvo_ + "/overrides/zdir: is a directory");
}

TEST_F(OverrideTest, ApplyErrors) {
  WriteFile(src_ + "/blocker", "a file where a directory should be");
  WriteFile(tmp_.Path("source"), "s");
  // The parent of the target is a regular file, so the failure comes from making the directory,
  // and the message names that parent rather than the target.
  auto blocked = Apply(tmp_.Path("source"), src_ + "/blocker/x");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(),
            "failed to create target directory: mkdir " + src_ + "/blocker: not a directory");

  auto unreadable = Apply(tmp_.Path("nothing"), src_ + "/x");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(),
            "failed to read source file: open " + tmp_.Path("nothing") + ": no such file or directory");
  // The source is read before the target is opened, so a missing source leaves no empty file
  // behind.
  EXPECT_FALSE(fs::exists(src_ + "/x"));

  MakeDirs(src_ + "/adir");
  auto unwritable = Apply(tmp_.Path("source"), src_ + "/adir");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().message(),
            "failed to write target file: open " + src_ + "/adir: is a directory");
}

TEST_F(OverrideTest, RevertWithoutARecordFallsBackToGit) {
  // Overrides written before records were kept: a tracked target holding
  // the override gets git's version, an untracked one is removed, and one
  // holding something else is left alone and named.
  Write("chrome/a.txt", "original a");
  Write("chrome/b.txt", "original b");
  CommitAll();
  Override("chrome/a.txt", "custom a");
  Override("chrome/b.txt", "custom b");
  Override("chrome/new.txt", "new");
  Write("chrome/a.txt", "custom a");
  Write("chrome/b.txt", "edited b");
  Write("chrome/new.txt", "new");

  ::testing::internal::CaptureStdout();
  auto reverted = RevertOverrides(cfg_, "linux", types::Force::kNo, types::DryRun::kNo);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(reverted);
  // One target that cannot be reverted does not stop the others: a.txt and new.txt are still put
  // right below, and the call as a whole fails with the count.
  EXPECT_EQ(reverted.error().message(), "1 of 3 overrides could not be reverted (listed above)");
  EXPECT_EQ(out,
            "❌ Failed to revert override overrides/chrome/b.txt -> chrome/b.txt: chrome/b.txt differs from "
            "the override and from git's version (--force puts git's version back)\n");
  EXPECT_EQ(Read("chrome/a.txt"), "original a");
  EXPECT_EQ(Read("chrome/b.txt"), "edited b");
  EXPECT_FALSE(fs::exists(src_ + "/chrome/new.txt"));

  // The count is 3 although a.txt and new.txt were reverted by the call before: a target already
  // in its reverted state counts as a success, so a revert can be repeated.
  EXPECT_EQ(RevertOverrides(cfg_, "linux", types::Force::kYes, types::DryRun::kNo), 3);
  EXPECT_EQ(Read("chrome/b.txt"), "original b");
}

TEST_F(OverrideTest, RevertTakesTargetsAsPathsOnly) {
  // A target spelled like a branch must restore the file, not switch
  // branches; one spelled like a pattern restores that file alone.
  Write("main", "tracked file named like the branch");
  Write("x[1].png", "original");
  Write("x1.png", "original");
  CommitAll();
  Git({"branch", "other"});
  Override("main", "custom");
  Override("x[1].png", "custom");
  // Read as a git pattern, x[1].png matches x1.png and not itself. A revert that passed it on as a
  // pattern would wipe out this local change and leave the override in place.
  Write("x1.png", "a local change");
  Status status;
  ApplyAll(&status);
  ASSERT_TRUE(RevertOverrides(cfg_, "linux", types::Force::kNo, types::DryRun::kNo));
  EXPECT_EQ(Read("main"), "tracked file named like the branch");
  EXPECT_EQ(Git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  EXPECT_EQ(Read("x[1].png"), "original");
  EXPECT_EQ(Read("x1.png"), "a local change");
}

TEST_F(OverrideTest, ValidityIsTargetExistence) {
  MakeDirs(src_ + "/chrome/dir");
  Write("chrome/file", "f");
  // The first argument names no existing file and has no say in the result; a directory at the
  // target counts as much as a file does.
  EXPECT_TRUE(IsValid("ignored", "chrome/dir"));
  EXPECT_TRUE(IsValid("ignored", "chrome/file"));
  EXPECT_FALSE(IsValid("ignored", "chrome/absent"));
}

}  // namespace
}  // namespace orvo::override
