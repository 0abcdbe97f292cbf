/*
 * Checks that TreeDiff, once loaded from a git listing, says the same about a path under src/ as
 * git::HasModifications, the query made for one path at a time. The fixture commits a set of files
 * and then changes them in different ways, so that a test can compare the two on each. Load has to
 * run before Differs, and an empty answer from Differs means that the listing cannot tell and the
 * query must be made. Later tests cover partial listings, quoted names, a clean tree and a
 * repository git cannot read.
 */
#include "patch/batched/tree_diff.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git/git.h"
#include "patch/authoring.h"
#include "patch/checks.h"
#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::NumberedLines;

class TreeDiffTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    // Makes git ignore src/orvo/, so a file there gets into the index only with "add -f".
    orvo::testing::WriteFile(src_ + "/.git/info/exclude", "/orvo/\n");
    // "star*.cc" is a literal file name that git would also read as a pattern matching starX.cc.
    // Only starX.cc is changed below, so mixing up the two would give a wrong answer.
    for (const char* f : {"clean.cc", "mod.cc", "gone.cc", "mode.cc", "touched.cc", "staged.cc",
                          "dir/clean.cc", "dir/sub/mod.cc", "quiet/x.cc", "star*.cc", "starX.cc", "old.cc"}) {
      Write(f, NumberedLines());
    }
    std::filesystem::create_symlink("clean.cc", src_ + "/link");
    std::filesystem::create_directory_symlink("dir", src_ + "/dirlink");
    CommitAll();
    Write("mod.cc", NumberedLines(3, "changed"));
    Write("dir/sub/mod.cc", NumberedLines(3, "changed"));
    Write("starX.cc", NumberedLines(3, "changed"));
    std::filesystem::remove(src_ + "/gone.cc");
    // The content stays as committed; the added executable bit is the whole difference.
    std::filesystem::permissions(src_ + "/mode.cc", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // Writes the same bytes again, so the file's timestamps may change but its content does not;
    // it must not count as modified on that account.
    Write("touched.cc", NumberedLines());
    Write("staged.cc", NumberedLines(4, "staged"));
    // With the change staged, the working file equals the index, and only a comparison with the
    // commit shows a difference.
    Git({"add", "staged.cc"});
    Write("quiet/untracked.cc", "new\n");
    // A rename git could pair up: the old path must still count.
    std::filesystem::rename(src_ + "/old.cc", src_ + "/new.cc");
    // -N enters the path in the index without its content, which makes new.cc visible to a diff
    // while nothing of it is staged.
    Git({"add", "-N", "new.cc"});
  }
};

TEST_F(TreeDiffTest, AnswersAsTheQueryOnEachTarget) {
  TreeDiff diff;
  ASSERT_TRUE(diff.Load());
  struct Case {
    std::string target;  // relative to src/, "" for src/ itself
    bool listed;         // the listing answers (no query needed)
  };
  // The three unlisted targets are a name with a pattern character, a path outside src/ and a path
  // inside .git. The others must be answered from the listing, even through a linked directory or
  // after "dir/.." is folded away.
  const Case cases[] = {
      {"clean.cc", true},
      {"mod.cc", true},
      {"gone.cc", true},
      {"mode.cc", true},
      {"touched.cc", true},
      {"staged.cc", true},
      {"dir", true},
      {"dir/sub", true},
      {"dir/clean.cc", true},
      {"quiet", true},
      {"quiet/untracked.cc", true},
      {"never.cc", true},
      {"link", true},
      {"dirlink/sub/mod.cc", true},
      {"old.cc", true},
      {"new.cc", true},
      {"", true},
      {"star*.cc", false},
      {"../outside.cc", false},
      {".git/config", false},
      {"dir/../mod.cc", true},
  };
  for (const Case& c : cases) {
    std::string target = dir::GetSrcPath(c.target);
    auto expected = git::HasModifications(target);
    ASSERT_TRUE(expected) << c.target;
    auto listed = diff.Differs(target);
    EXPECT_EQ(listed.has_value(), c.listed) << c.target;
    if (listed) {
      EXPECT_EQ(*listed, *expected) << c.target;
    }
  }
  // A link counts only when it is a directory on the way to the target; a target that is itself a
  // link does not.
  EXPECT_TRUE(TreeDiff::ReachedThroughLink(dir::GetSrcPath("dirlink/sub/mod.cc")));
  EXPECT_FALSE(TreeDiff::ReachedThroughLink(dir::GetSrcPath("link")));
}

TEST_F(TreeDiffTest, AListingOfSomePathsAnswersForThoseAlone) {
  const char* targets[] = {
      "clean.cc", "mod.cc", "gone.cc",  "mode.cc", "touched.cc", "staged.cc", "dir",
      "dir/sub",  "quiet",  "never.cc", "link",    "old.cc",     "new.cc",    "dirlink/sub/mod.cc"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    std::string path = dir::GetSrcPath(target);
    TreeDiff diff;
    ASSERT_TRUE(diff.Load({*TreeDiff::KeyOf(path), "never.cc"}));
    auto expected = git::HasModifications(path);
    ASSERT_TRUE(expected);
    EXPECT_EQ(diff.Differs(path), *expected);
    EXPECT_EQ(diff.Differs(dir::GetSrcPath("never.cc")), true);
    // Paths not asked for are left to the query.
    if (std::string(target) != "mod.cc") {
      EXPECT_EQ(diff.Differs(dir::GetSrcPath("mod.cc")), std::nullopt);
    }
    // The raw output is offered only after a listing of the whole tree, because a partial one
    // would not name every changed file.
    EXPECT_FALSE(diff.ChangedOutput());
  }
  // Paths that would not fit on a command line, or the whole source
  // directory among them: the whole tree is listed.
  std::vector<std::string> many;
  many.reserve(3000);
  // The names add up to 190,890 characters (180,000 of 'k' plus 10,890 digits), even before any
  // separators.
  for (int i = 0; i < 3000; ++i) many.push_back(std::string(60, 'k') + std::to_string(i));
  for (std::vector<std::string> keys : {many, std::vector<std::string>{"."}}) {
    keys.emplace_back("clean.cc");
    TreeDiff diff;
    ASSERT_TRUE(diff.Load(keys));
    // mod.cc was not among the keys, so an answer for it proves that the whole tree was listed.
    EXPECT_EQ(diff.Differs(dir::GetSrcPath("mod.cc")), true);
    EXPECT_TRUE(diff.ChangedOutput());
  }
}

TEST_F(TreeDiffTest, UnusualNamesAreReadAsGitQuotesThem) {
  const std::string names[] = {" lead.cc",       "trail.cc ",    "quo\"te.cc", "caf\xc3\xa9.cc",
                               "back\\slash.cc", "tab\tname.cc", "orvo/own.cc"};
  for (const auto& name : names) Write(name, NumberedLines());
  Git({"add", "-A"});
  Git({"add", "-f", "orvo/own.cc"});
  Git({"commit", "-q", "-m", "names"});
  for (const auto& name : names) Write(name, NumberedLines(5, "changed"));
  // With "true" git also escapes bytes above 0x7f, as in the accented name; quotes, backslashes
  // and tabs are escaped under both settings.
  for (const char* quotePath : {"true", "false"}) {
    SCOPED_TRACE(std::string("core.quotePath ") + quotePath);
    Git({"config", "core.quotePath", quotePath});
    TreeDiff diff;
    ASSERT_TRUE(diff.Load());
    for (const auto& name : names) {
      auto listed = diff.Differs(dir::GetSrcPath(name));
      if (listed) {
        EXPECT_TRUE(*listed) << name;
      }
    }
    EXPECT_EQ(diff.Differs(dir::GetSrcPath(" lead.cc")), true);
    EXPECT_EQ(diff.Differs(dir::GetSrcPath("quo\"te.cc")), true);
    auto listing = ListChangedSrcFiles();
    ASSERT_TRUE(listing);
    // The names themselves, whatever git's quoting: blanks kept, quotes gone.
    EXPECT_THAT(*listing, ::testing::IsSupersetOf(std::vector<std::string>(names, names + 6)));
    // The seventh name, left out of the superset above by names + 6, is tracked and changed and
    // still must not be listed.
    EXPECT_THAT(*listing, ::testing::Not(::testing::Contains("orvo/own.cc")));
    ASSERT_TRUE(diff.ChangedOutput());
    EXPECT_EQ(ParseModifiedFiles(*diff.ChangedOutput()), *listing);
  }
}

TEST_F(TreeDiffTest, ACleanTreeHasNoDifferenceAnywhere) {
  // Commits gone.cc's removal too, so afterwards the file is neither in the commit nor on disk and
  // still counts as different.
  Git({"add", "-A"});
  Git({"commit", "-q", "-m", "all"});
  TreeDiff diff;
  ASSERT_TRUE(diff.Load());
  EXPECT_EQ(diff.Differs(src_), false);
  EXPECT_EQ(diff.Differs(src_ + "/mod.cc"), false);
  EXPECT_EQ(diff.Differs(src_ + "/gone.cc"), true);  // missing from disk
}

TEST_F(TreeDiffTest, ARefusedListingLeavesEveryAnswerToTheQuery) {
  std::filesystem::rename(src_ + "/.git", tmp_.Path("moved.git"));
  TreeDiff diff;
  // Load succeeds even though git finds no repository here; the failure shows only in the empty
  // answer from Differs.
  ASSERT_TRUE(diff.Load());
  EXPECT_EQ(diff.Differs(src_ + "/mod.cc"), std::nullopt);
}

}  // namespace
}  // namespace orvo::patch
