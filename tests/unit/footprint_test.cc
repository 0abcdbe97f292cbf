#include "patch/footprint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvo::patch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

TEST(UnquoteNameTest, DecodesGitQuoting) {
  struct Case {
    const char* quoted;
    bool ok;
    std::string name;
  };
  const Case cases[] = {
      {R"("a/caf\303\251.txt")", true, "a/caf\xc3\xa9.txt"},
      {R"("tab\there" trailing)", true, "tab\there"},
      {R"("q\"b\\s")", true, "q\"b\\s"},
      {R"("bad\9")", false, ""},
      {R"("open)", false, ""},
      {"plain", false, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(UnquoteName(c.quoted, name), c.ok) << c.quoted;
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.quoted;
    }
  }
}

TEST(AddHeaderNamesTest, ReadsEveryNameGitCouldUse) {
  Footprint fp;
  AddHeaderNames(
      "diff --git a/Old/Name.cc b/new/name.cc\n"
      "similarity index 90%\n"
      "rename from Old/Name.cc\n"
      "rename to new/name.cc\n"
      "--- a/Old/Name.cc\t2024-01-01\n"
      "+++ b/new/name.cc\n"
      "@@ -1 +1 @@\n"
      "-x\n"
      "+y\n"
      "--- /dev/null\r\n"
      "+++ \"b/caf\\303\\251.cc\"\n",
      fp);
  EXPECT_FALSE(fp.everything);
  EXPECT_THAT(fp.paths, IsSupersetOf({"old/name.cc", "new/name.cc", "caf\xc3\xa9.cc"}));

  Footprint broken;
  AddHeaderNames("+++ \"b/x\\9\"\n", broken);
  EXPECT_TRUE(broken.everything);
  Footprint attributes;
  AddHeaderNames("--- a/sub/.gitattributes\n+++ b/sub/.gitattributes\n", attributes);
  EXPECT_TRUE(attributes.everything);
  Footprint escaping;
  AddName("../outside", escaping);
  EXPECT_TRUE(escaping.everything);
}

TEST(PathSetTest, PathsOverlapWhenEqualOrOneHoldsTheOther) {
  PathSet set;
  EXPECT_FALSE(set.OverlapsPath("."));
  Footprint fp;
  AddName("a/b/c.cc", fp);
  AddName("d", fp);
  set.Add(fp);
  struct Case {
    const char* path;
    bool overlaps;
  };
  const Case cases[] = {
      {"a/b/c.cc", true}, {"A/B/C.cc", true}, {"a/b", true},     {"a", true},
      {"a/b/c.cc/x", true}, {"d/e", true},    {".", true},       {"a/b/c", false},
      {"a/bc", false},    {"a/b/c.cc2", false}, {"dd", false},   {"e", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.OverlapsPath(c.path), c.overlaps) << c.path;
    Footprint other;
    AddName(c.path, other);
    if (std::string(c.path) != ".") {
      EXPECT_EQ(set.Overlaps(other), c.overlaps) << c.path;
    }
  }
  Footprint everything;
  everything.everything = true;
  EXPECT_TRUE(set.Overlaps(everything));
  EXPECT_FALSE(PathSet().Overlaps(everything));
  set.Add(everything);
  EXPECT_TRUE(set.OverlapsPath("unrelated"));
}

}  // namespace
}  // namespace orvo::patch
