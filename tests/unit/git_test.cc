#include "git/git.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/source_tree_fixture.h"

namespace orvo::git {
namespace {

using orvo::testing::ScopedChdir;
using orvo::testing::ScopedEnv;
using ::testing::StartsWith;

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

TEST_F(GitTest, PinnedRunsReadPathsLiterallyAndPrintGitsOwnFormat) {
  Write("base/x[1].cc", "x\n");
  Write("base/x1.cc", "1\n");
  Write("--output=a.cc", "o\n");
  CommitAll();
  Write("base/x1.cc", "changed\n");
  // Settings the user gives git through the environment: theirs stay,
  // those that change the format or the reading of paths do not count.
  ScopedEnv count("GIT_CONFIG_COUNT", "2");
  ScopedEnv key0("GIT_CONFIG_KEY_0", "user.name"), value0("GIT_CONFIG_VALUE_0", "Someone");
  ScopedEnv key1("GIT_CONFIG_KEY_1", "diff.noprefix"), value1("GIT_CONFIG_VALUE_1", "true");
  ScopedEnv glob("GIT_GLOB_PATHSPECS", "1");

  EXPECT_EQ(HasModifications("base/x[1].cc"), false);  // as a pattern it matches base/x1.cc
  EXPECT_EQ(HasModifications("--output=a.cc"), false);
  EXPECT_FALSE(std::filesystem::exists(src_ + "/a.cc"));  // never taken for an option
  std::vector<std::string> args = {"diff"};
  args.insert(args.end(), PatchTextOptions().begin(), PatchTextOptions().end());
  args.insert(args.end(), {"--", "base/x1.cc"});
  auto diff = git::Run(args, src_, Streams::kCapture, Pinned::kFormat);
  ASSERT_TRUE(diff);
  EXPECT_THAT(diff->out, StartsWith("diff --git a/base/x1.cc b/base/x1.cc\n"));
  auto name = git::Run({"config", "user.name"}, src_, Streams::kCapture, Pinned::kFormat);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->out, "Someone\n");
}

TEST_F(GitTest, WorkingDirectoryDirtiness) {
  ScopedChdir inside(src_ + "/base");
  EXPECT_EQ(IsWorkingDirectoryDirty(), false);
  Write("untracked.txt", "u\n");
  EXPECT_EQ(IsWorkingDirectoryDirty(), true);
}

// The source tree's state, wherever we stand (its tool folder is a
// repository of its own).
TEST_F(GitTest, DirtinessIsTheSourceTreesFromAnywhere) {
  orvo::testing::TempDir outside;
  ScopedChdir cd(outside.path());
  EXPECT_EQ(IsWorkingDirectoryDirty(), false);
  Write("untracked.txt", "u\n");
  EXPECT_EQ(IsWorkingDirectoryDirty(), true);

  std::filesystem::remove_all(src_ + "/.git");
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", tmp_.path());
  auto dirty = IsWorkingDirectoryDirty();
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error().message(), "failed to check git status: exit status 128");
}

TEST(CleanEnvironmentTest, DropsWhatPointsGitElsewhereAndPinsNoPager) {
  const std::vector<std::string> env = {
      "HOME=/home/u",
      "GIT_DIR=/elsewhere/.git",
      "GIT_WORK_TREE=/elsewhere",
      "GIT_INDEX_FILE=/elsewhere/.git/index",
      "GIT_OBJECT_DIRECTORY=/elsewhere/.git/objects",
      "GIT_ALTERNATE_OBJECT_DIRECTORIES=/x",
      "GIT_PREFIX=sub/",
      "GIT_COMMON_DIR=/elsewhere/.git",
      "GIT_PAGER=less",
      "PAGER=more",
      "GIT_OPTIONAL_LOCKS=1",
      "GIT_CONFIG_COUNT=1",
      "GIT_CONFIG_KEY_0=user.name",
      "GIT_CONFIG_VALUE_0=Someone",
      "GIT_DIRECTORY_NOT_A_SETTING=kept",
  };
  const std::vector<std::string> kept = {"HOME=/home/u", "GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=user.name",
                                         "GIT_CONFIG_VALUE_0=Someone", "GIT_DIRECTORY_NOT_A_SETTING=kept"};
  std::vector<std::string> reader = kept;
  reader.insert(reader.end(), {"GIT_PAGER=cat", "GIT_OPTIONAL_LOCKS=0"});
  EXPECT_EQ(CleanEnvironment(env, /*optionalLocks=*/false), reader);
  // A writer leaves the user's own choice about optional locks alone.
  std::vector<std::string> writer = kept;
  writer.insert(writer.begin() + 1, "GIT_OPTIONAL_LOCKS=1");
  writer.emplace_back("GIT_PAGER=cat");
  EXPECT_EQ(CleanEnvironment(env, /*optionalLocks=*/true), writer);
}

// A hook's environment points git at another repository: the runs look
// at the source tree all the same.
TEST_F(GitTest, RunsIgnoreAnotherRepositorysEnvironment) {
  orvo::testing::TempDir other;
  orvo::testing::InitGitRepository(other.path());
  ScopedEnv gitDir("GIT_DIR", other.path() + "/.git");
  ScopedEnv workTree("GIT_WORK_TREE", other.path());
  ScopedEnv index("GIT_INDEX_FILE", other.path() + "/.git/index");
  EXPECT_EQ(HasModifications("base/a.cc"), false);
  EXPECT_TRUE(CheckRepository());
  auto top = git::Run({"rev-parse", "--show-toplevel"}, src_, Streams::kCapture);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->out, src_ + "\n");
}

// A caller's scratch index is the one git reads (git started directly takes
// the first of two entries of one name), and no other run reads git's own
// index under its name, whose lock a killed run would leave behind.
TEST_F(GitTest, RunsReadTheCallersIndexAndNeverGitsOwnByName) {
  const std::string scratch = src_ + "/.git/scratch-index";
  auto where = RunForMessages({"rev-parse", "--git-path", "index"}, {}, {"GIT_INDEX_FILE=" + scratch});
  ASSERT_TRUE(where);
  EXPECT_EQ(where->out, scratch + "\n");
  for (bool writer : {false, true}) {
    if (writer) AllowOptionalLocks();
    auto plain = RunForMessages({"rev-parse", "--git-path", "index"});
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->out, ".git/index\n") << "writer: " << writer;
    EXPECT_NE(plain->out, src_ + "/.git/index\n") << "writer: " << writer;
  }
}

TEST_F(GitTest, CheckRepositoryGivesGitsReason) {
  ASSERT_TRUE(CheckRepository());
  {
    // No repository at all is not a refusal.
    orvo::testing::TempDir plain;
    dir::SetDirectoriesForTesting({plain.path(), plain.path(), plain.path() + "/orvo"});
    ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", plain.path());
    EXPECT_TRUE(CheckRepository());
    dir::SetDirectoriesForTesting({tmp_.path(), src_, orvo_});
  }
  orvo::testing::WriteFile(src_ + "/.git/index", "not an index at all");
  auto corrupt = CheckRepository();
  ASSERT_FALSE(corrupt);
  EXPECT_THAT(corrupt.error().message(), StartsWith("git cannot work in " + src_ + ": "));
  EXPECT_THAT(corrupt.error().message(), ::testing::HasSubstr("index"));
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
