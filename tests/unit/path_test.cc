/*
 * Runs the path functions that work on text alone over tables of inputs and wanted results, then
 * checks Getwd, which depends on the process, with a real directory and a link to it. Since the
 * text functions do not look at the disk, a ".." simply removes the name before it, even where
 * that name could be a link.
 */
#include "base/path.h"

#include <unistd.h>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::base {
namespace {

TEST(PathTest, Clean) {
  // In "abc/def/../../../ghi/jkl/../../../mno" the first three ".." remove def and abc and leave
  // one over; the next three remove jkl and ghi and leave a second, which gives "../../mno". A
  // rooted path has nothing above it, so there the surplus ".." vanish.
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"/", "/"},
      {"//abc//", "/abc"},
      {"abc/def/", "abc/def"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"..", ".."},
      {"../../", "../.."},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/../..", "."},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"/../abc", "/abc"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc/../../././../def", "../../def"},
      {"..abc/./..def", "..abc/..def"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(PathTest, JoinDirBaseParent) {
  EXPECT_EQ(JoinPath("/root/src", "orvo", "orvo.yaml"), "/root/src/orvo/orvo.yaml");
  EXPECT_EQ(JoinPath("/root/src/", "", "./a//b/"), "/root/src/a/b");
  EXPECT_EQ(JoinPath("a", "../..", "b"), "../b");
  // Nothing but empty parts joins to an empty string, where Clean would give ".".
  EXPECT_EQ(JoinPath("", ""), "");
  EXPECT_EQ(JoinPath("", "/x"), "/x");

  // A trailing slash changes Dir but not Base: "/a/b/" lies in "/a/b" while "/a/b" lies in "/a",
  // and both have the base b.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      // path, Dir, Base
      {"", ".", "."},      {"/", "/", "/"}, {"/a", "/", "a"},   {"/a/b/", "/a/b", "b"},
      {"/a/b", "/a", "b"}, {"a", ".", "a"}, {"a//b", "a", "b"}, {"///", "/", "/"},
  };
  for (const auto& [path, dir, base] : cases) {
    EXPECT_EQ(Dir(path), dir) << path;
    EXPECT_EQ(Base(path), base) << path;
  }
  EXPECT_TRUE(IsAbs("/x"));
  EXPECT_FALSE(IsAbs("x/y"));
  EXPECT_FALSE(IsAbs(""));
}

TEST(PathTest, JoinCleanEqualsJoin) {
  // The short way must give what the long one gives, whatever the parts.
  const char* dirs[] = {"/src", "/w/src", "/", "/w/./src", "/w/src/", "/w//src", "rel/src"};
  const char* locals[] = {"a",    "a/b.cc", "",   ".",  "..",        "../a",  "a/../b",
                          "a//b", "a/./b",  "a/", "/a", ".hidden/x", "a/..b", "A/B"};
  for (const char* dir : dirs) {
    for (const char* local : locals) {
      EXPECT_EQ(JoinClean(dir, local), Join({dir, local})) << dir << " + " << local;
    }
  }
  EXPECT_TRUE(IsLocalClean("a/b.cc"));
  // Only a whole part of "." or ".." makes a path unclean; dots at the edge of a longer name are
  // ordinary characters.
  EXPECT_TRUE(IsLocalClean("..a/b.."));
  for (const char* unclean : {"", ".", "..", "../a", "a/..", "a//b", "a/./b", "a/", "/a"}) {
    EXPECT_FALSE(IsLocalClean(unclean)) << unclean;
  }
}

TEST(PathTest, Rel) {
  // Common leading parts are matched whole, not letter by letter: "ab/cd" and "ab/cde" share only
  // ab, so one ".." leaves cd and the answer is "../cde".
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a/b", "."},
      {"./a/b", "a/b", "."},
      {"ab/cd", "ab/cde", "../cde"},
      {"ab/cd", "ab/c", "../c"},
      {"a/b", "a/b/c/d", "c/d"},
      {"a/b", "a/b/../c", "../c"},
      {"a/b/../c", "a/b", "../b"},
      {"a/b/c", "a/c/d", "../../c/d"},
      {"a/b/c/d/", "a/b/", "../.."},
      {"../../a/b", "../../a/b/c/d", "c/d"},
      {"/a/b", "/a/b", "."},
      {"/ab/cd", "/ab/cde", "../cde"},
      {"/a/b", "/c/d", "../../c/d"},
      {"/a/b/c/d", "/a/b", "../.."},
      {"/../../a/b", "/../../a/b/c/d", "c/d"},
      {"/", "/a/b", "a/b"},
      {"/a/b", "/", "../.."},
      {"/root/src", "/root/src/..x", "..x"},
      {".", "a/b", "a/b"},
      {".", "..", ".."},
  };
  for (const auto& [base, target, want] : cases) {
    auto got = Rel(base, target);
    ASSERT_TRUE(got) << base << " " << target << ": " << got.error().message();
    EXPECT_EQ(*got, want) << base << " " << target;
  }

  // These fail either because just one of the two is absolute, or because the base climbs higher
  // than the target: from ".." back to "." needs the current directory's name, which the text does
  // not hold. The message quotes both paths as given, not cleaned.
  const std::pair<std::string, std::string> failing[] = {
      {"..", "."}, {"..", "a"}, {"../..", ".."}, {"a", "/a"}, {"/a", "a"}, {"/a/./b", "b/"},
  };
  for (const auto& [base, target] : failing) {
    auto got = Rel(base, target);
    ASSERT_FALSE(got) << base << " " << target;
    EXPECT_EQ(got.error().message(), "Rel: can't make " + target + " relative to " + base);
  }
}

TEST(PathTest, GetwdPrefersPwdOnlyWhenItNamesTheDirectory) {
  testing::TempDir tmp;
  testing::MakeDirs(tmp.Path("real"));
  ASSERT_EQ(symlink(tmp.Path("real").c_str(), tmp.Path("link").c_str()), 0);
  auto before = Getwd();
  ASSERT_TRUE(before);
  const char* old_pwd = getenv("PWD");
  std::string saved = old_pwd ? old_pwd : "";

  ASSERT_EQ(chdir(tmp.Path("link").c_str()), 0);
  setenv("PWD", tmp.Path("link").c_str(), 1);
  auto logical = Getwd();
  // "/" exists but is not the current directory, so PWD must be passed over for the system's
  // answer, which has the link resolved.
  setenv("PWD", "/", 1);
  auto physical = Getwd();

  ASSERT_EQ(chdir(before->c_str()), 0);
  if (old_pwd)
    setenv("PWD", saved.c_str(), 1);
  else
    unsetenv("PWD");
  ASSERT_TRUE(logical);
  ASSERT_TRUE(physical);
  EXPECT_EQ(*logical, tmp.Path("link"));
  EXPECT_EQ(*physical, tmp.Path("real"));
}

}  // namespace
}  // namespace orvo::base
