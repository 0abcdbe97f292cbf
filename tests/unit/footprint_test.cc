/*
 * Tests how a patch's header is turned into a footprint, the set of paths it may touch, and how
 * footprints are compared. Names are first unquoted and added to a footprint; an index built over
 * a vector of footprints then answers overlap questions by position in that vector. A footprint
 * marked as everything stands for a patch whose paths cannot be bounded. The grouping test checks
 * the index against a plain text-comparing model kept in this file, so the two must agree on what
 * an overlap is.
 */
#include "patch/batched/footprint.h"

#include <algorithm>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvo::patch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Git writes unusual bytes as octal escapes, so \303\251 becomes the two UTF-8 bytes of é. Text
// after the closing quote is ignored, while a bad escape (9 is no octal digit), a missing end
// quote or a missing opening quote is refused.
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
    // On failure the output string is left unchecked, so callers should not rely on it.
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.quoted;
    }
  }
}

// Expected paths are in lower case without the a/ or b/ prefix: "a/Old/Name.cc" gives
// "old/name.cc". The superset match leaves room for further candidate paths.
TEST(AddHeaderTest, TakesEveryPathGitCouldUse) {
  Footprint fp;
  AddHeader(ReadPatchHeader("diff --git a/Old/Name.cc b/new/name.cc\n"
                            "similarity index 90%\n"
                            "rename from Old/Name.cc\n"
                            "rename to new/name.cc\n"
                            "--- a/Old/Name.cc\t2024-01-01\n"
                            "+++ b/new/name.cc\n"
                            "@@ -1 +1 @@\n"
                            "-x\n"
                            "+y\n"
                            "--- /dev/null\r\n"
                            "+++ \"b/caf\\303\\251.cc\"\n"),
            fp);
  EXPECT_FALSE(fp.everything);
  EXPECT_THAT(fp.paths, IsSupersetOf({"old/name.cc", "new/name.cc", "caf\xc3\xa9.cc"}));

  // A name that cannot be decoded could be any path, so the footprint widens to everything instead
  // of dropping it.
  Footprint broken;
  AddHeader(ReadPatchHeader("+++ \"b/x\\9\"\n"), broken);
  EXPECT_TRUE(broken.everything);
  // An attributes file affects the files beside and below it, so its directory "sub" joins the
  // footprint; at the top level that directory is the whole tree, hence everything.
  Footprint attributes;
  AddHeader(ReadPatchHeader("--- a/sub/.gitattributes\n+++ b/sub/.gitattributes\n"), attributes);
  EXPECT_FALSE(attributes.everything);
  EXPECT_THAT(attributes.paths, IsSupersetOf({"sub", "sub/.gitattributes"}));
  Footprint topAttributes;
  AddHeader(ReadPatchHeader("--- a/.gitattributes\n+++ b/.gitattributes\n"), topAttributes);
  EXPECT_TRUE(topAttributes.everything);
  Footprint escaping;
  AddName("../outside", escaping);
  EXPECT_TRUE(escaping.everything);
}

TEST(FootprintUnionTest, PathsOverlapWhenEqualOrOneHoldsTheOther) {
  struct Case {
    const char* path;
    bool overlaps;
  };
  const Case cases[] = {
      {"a/b/c.cc", true},   {"A/B/C.cc", true},   {"a/b", true}, {"a", true},
      {"a/b/c.cc/x", true}, {"d/e", true},        {".", true},   {"a/b/c", false},
      {"a/bc", false},      {"a/b/c.cc2", false}, {"dd", false}, {"e", false},
  };
  // The union holds the first; every case has a footprint of its own.
  std::vector<Footprint> footprints(1);
  // These two names explain the table: "d/e" overlaps because "d" holds it, while "dd" and "a/bc"
  // merely share leading letters with an added name.
  AddName("a/b/c.cc", footprints[0]);
  AddName("d", footprints[0]);
  // Case k lands at position k + 1, because position 0 is taken by the footprint that goes into
  // the union.
  for (const Case& c : cases) AddName(c.path, footprints.emplace_back());
  const size_t everything = footprints.size();
  footprints.emplace_back().everything = true;
  FootprintIndex index(footprints);

  FootprintIndex::Union set(index);
  // An empty union overlaps nothing, not even the root or a footprint that covers everything.
  EXPECT_FALSE(set.OverlapsPath("."));
  EXPECT_FALSE(set.Overlaps(everything));
  set.Add(0);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(set.OverlapsPath(c.path), c.overlaps) << c.path;
    if (std::string(c.path) != ".") {
      EXPECT_EQ(set.Overlaps(k + 1), c.overlaps) << c.path;
    }
  }
  EXPECT_TRUE(set.Overlaps(everything));
  set.Add(everything);
  EXPECT_TRUE(set.OverlapsPath("unrelated"));
  // After clearing, a footprint that covered everything must leave no trace, so "a/b" no longer
  // overlaps.
  set.Clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.OverlapsPath("a/b"));
  EXPECT_FALSE(set.Overlaps(1));
}

// Whether two footprints share a path, by their text.
bool ShareAPath(const Footprint& a, const Footprint& b) {
  // The slash test keeps "a/b" from holding "a/bc"; for "a/b/c" the character at index 3 is '/',
  // so it is held.
  auto holds = [](const std::string& dir, const std::string& path) {
    return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
  };
  for (const std::string& x : a.paths) {
    for (const std::string& y : b.paths) {
      if (x == y || holds(x, y) || holds(y, x)) return true;
    }
  }
  return false;
}

// First fit, one comparison of text after another.
std::vector<std::vector<size_t>> FirstFit(const std::vector<Footprint>& footprints,
                                          const std::vector<size_t>& which) {
  struct Group {
    std::vector<size_t> places;
    bool alone = false;
  };
  std::vector<Group> groups;
  for (size_t k = 0; k < which.size(); ++k) {
    const Footprint& fp = footprints[which[k]];
    Group* home = nullptr;
    for (Group& group : groups) {
      // A footprint covering everything shares a group with no one, in either direction: it skips
      // existing groups, and later ones skip its group.
      if (fp.everything || group.alone) continue;
      if (std::none_of(group.places.begin(), group.places.end(),
                       [&](size_t m) { return ShareAPath(footprints[which[m]], fp); })) {
        // Stopping at the earliest group that fits is what makes the result comparable with the
        // index; a footprint without paths fits the first group that is not alone.
        home = &group;
        break;
      }
    }
    if (!home) {
      home = &groups.emplace_back();
      home->alone = fp.everything;
    }
    // Groups store positions within `which`, not footprint indexes: for which = {7, 2}, footprint
    // 7 is recorded as 0.
    home->places.push_back(k);
  }
  std::vector<std::vector<size_t>> out;
  out.reserve(groups.size());
  for (const Group& group : groups) out.push_back(group.places);
  return out;
}

TEST(FootprintIndexTest, GroupsAsFirstFitDoes) {
  // Few names, deep and shallow, in both cases: many overlaps, and more
  // than 64 groups where one name recurs often.
  const char* names[] = {"a", "a/b", "A/B/c.cc", "a/bc", "d/e/f", "d/e", "g", "g/h/i/j", "k.gn"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::vector<Footprint> footprints(seed % 4 == 0 ? 300 : 60);
    for (Footprint& fp : footprints) {
      size_t count = random() % 3;
      for (size_t n = 0; n < count; ++n) AddName(names[random() % std::size(names)], fp);
      // Assigned after the names, so this draw alone decides the flag. Zero names and no flag
      // gives an empty footprint, which conflicts with nothing.
      fp.everything = random() % 25 == 0;
    }
    std::vector<size_t> which;
    for (size_t i = 0; i < footprints.size(); ++i) {
      if (random() % 5 != 0) which.push_back(i);
    }
    // Shuffling makes position and footprint index differ, so a mix-up of the two shows.
    std::shuffle(which.begin(), which.end(), random);
    EXPECT_EQ(FootprintIndex(footprints).Disjoint(which), FirstFit(footprints, which)) << "seed " << seed;
  }
  EXPECT_TRUE(FootprintIndex(std::vector<Footprint>()).Disjoint({}).empty());
}

}  // namespace
}  // namespace orvo::patch
