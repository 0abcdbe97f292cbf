#include "git/git.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/source_tree_fixture.h"

namespace orvo::git {
namespace {

using ::testing::StartsWith;
using orvo::testing::ScopedChdir;
using orvo::testing::ScopedEnv;

class GitTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    Write("base/a.cc", "a\n");
    CommitAll();
  }
};

TEST_F(GitTest, HasModificationsByExitStatus) {
  EXPECT_EQ(HasModifications("base/a.cc"), false);
  EXPECT_EQ(HasModifications(src_ + "/base/a.cc"), false);
  Write("base/a.cc", "changed\n");
  EXPECT_EQ(HasModifications("base/a.cc"), true);
  EXPECT_EQ(HasModifications(src_ + "/base/a.cc"), true);
  // git refuses a path it does not know; that counts as a difference.
  EXPECT_EQ(HasModifications("base/unknown.cc"), true);
}

TEST_F(GitTest, WorkingDirectoryDirtiness) {
  ScopedChdir inside(src_ + "/base");
  EXPECT_EQ(IsWorkingDirectoryDirty(), false);
  Write("untracked.txt", "u\n");
  EXPECT_EQ(IsWorkingDirectoryDirty(), true);
}

TEST_F(GitTest, DirtinessOutsideARepositoryFails) {
  orvo::testing::TempDir outside;
  ScopedChdir cd(outside.path());
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", outside.path());
  auto dirty = IsWorkingDirectoryDirty();
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error().message(), "failed to check git status: exit status 128");
}

TEST_F(GitTest, StartFailureIsAnErrorEverywhere) {
  ScopedEnv path("PATH", tmp_.Path("no-such-bin"));
  auto modified = HasModifications("base/a.cc");
  ASSERT_FALSE(modified);
  EXPECT_THAT(modified.error().message(), StartsWith("failed to start git: "));

  ScopedChdir inside(src_);
  auto dirty = IsWorkingDirectoryDirty();
  ASSERT_FALSE(dirty);
  EXPECT_THAT(dirty.error().message(), StartsWith("failed to check git status: failed to start git: "));

  auto checked = RunChecked({"status"}, src_, Streams::kDiscard);
  ASSERT_FALSE(checked);
  EXPECT_THAT(checked.error().message(), StartsWith("failed to start git: "));
}

TEST_F(GitTest, RunCheckedReportsTheExitStatus) {
  auto checked = RunChecked({"checkout", "--", "nothing-here"}, src_, Streams::kCapture);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "exit status 1");
}

}  // namespace
}  // namespace orvo::git
