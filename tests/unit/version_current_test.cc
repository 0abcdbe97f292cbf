/*
 * Checks the order in which GetCurrentChromiumVersion looks for a version: first
 * src/chrome/VERSION, then a version-like tag on the current commit, and an error if neither gives
 * one. The fixture builds a fresh repository for each test and moves the process into it, so tags
 * and version files made by one test cannot reach another.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "dir/dir.h"
#include "support/git_repo.h"
#include "support/temp_dir.h"
#include "version/chromium_version.h"

namespace orvo::version {
namespace {

using testing::InitGitRepository;
using testing::RunGit;
using testing::TempDir;
using testing::WriteFile;

// A workspace whose src/ is a git repository with one commit, and the
// process inside src/ (where the tag lookup runs) for the test's length.
class CurrentVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = tmp_.Path("src");
    testing::MakeDirs(src_);
    dir::SetDirectoriesForTesting({tmp_.path(), src_, src_ + "/orvo"});
    InitGitRepository(src_);
    // A tag needs a commit to point at, and an empty one is enough.
    RunGit(src_, {"commit", "-q", "--allow-empty", "-m", "init"});
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(::chdir(src_.c_str()), 0);
  }
  // The working directory belongs to the whole process, so it is put back before tmp_ is destroyed
  // and before another test starts.
  void TearDown() override { ASSERT_EQ(::chdir(saved_cwd_.c_str()), 0); }

  void Git(const std::string& args) {
    std::string command = "cd '" + src_ + "' && git " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  TempDir tmp_;
  std::string src_;
  std::string saved_cwd_;
};

TEST_F(CurrentVersionTest, VersionFileComesFirst) {
  struct Case {
    const char* name;
    std::string content;
    std::string version;
  };
  const Case cases[] = {
      {"plain", "MAJOR=140\nMINOR=0\nBUILD=7339\nPATCH=80\n", "140.0.7339.80"},
      {"carriage returns and blanks", "MAJOR=140\r\nMINOR=0\r\n  BUILD=7339 \r\nPATCH=80\r\n",
       "140.0.7339.80"},
      {"later lines win, others ignored", "# c\nMAJOR=1\nMINOR=0\nBUILD=7\nPATCH=9\nMAJOR=141\nX=1\n",
       "141.0.7.9"},
      {"values are not checked", "MAJOR=a\nMINOR=b\nBUILD=c\nPATCH=d", "a.b.c.d"},
  };
  Git("tag 1.1.1.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(src_ + "/chrome/VERSION", c.content);
    auto version = GetCurrentChromiumVersion();
    ASSERT_TRUE(version) << version.error().message();
    EXPECT_EQ(*version, c.version);
  }
}

TEST_F(CurrentVersionTest, FallsBackToTheTagOnTheCurrentCommit) {
  // An empty PATCH makes the file incomplete, which counts as no version rather than as
  // "140.0.7339.".
  WriteFile(src_ + "/chrome/VERSION", "MAJOR=140\nMINOR=0\nBUILD=7339\nPATCH=\n");
  auto none = GetCurrentChromiumVersion();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "could not determine current Chromium version");

  Git("tag not-a-version");
  EXPECT_FALSE(GetCurrentChromiumVersion());

  Git("tag 140.0.7339.81");
  auto tagged = GetCurrentChromiumVersion();
  ASSERT_TRUE(tagged) << tagged.error().message();
  EXPECT_EQ(*tagged, "140.0.7339.81");
}

TEST_F(CurrentVersionTest, NoVersionFileAndNoRepository) {
  // The process leaves src/ so that the tag lookup starts where this test has made no repository.
  ASSERT_EQ(::chdir(tmp_.path().c_str()), 0);
  std::filesystem::remove_all(src_ + "/.git");
  auto version = GetCurrentChromiumVersion();
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().message(), "could not determine current Chromium version");
}

TEST_F(CurrentVersionTest, UnreadableVersionFileIsReportedAsIs) {
  // A directory in the file's place makes the read itself fail. That error is passed on, unlike a
  // missing or incomplete file, which leads to the tag lookup.
  testing::MakeDirs(src_ + "/chrome/VERSION");
  auto version = GetCurrentChromiumVersion();
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().message(), "read " + src_ + "/chrome/VERSION: is a directory");
}

}  // namespace
}  // namespace orvo::version
