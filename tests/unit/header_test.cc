/*
 * Runs ReadPatchHeader on patch texts written out in the tests and checks the PatchHeader it
 * returns. A table pins which target names set "unsafe" and the reason given; the other tests pin
 * the creation and deletion flags, names, pre-image ids and the skipping of hunk bodies. Reasons
 * are matched in full, so rewording one means changing the table too.
 */
#include "patch/header.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvo::patch {
namespace {

using ::testing::ElementsAre;

TEST(PatchHeaderTest, UnsafeNamesAreToldWithTheirReason) {
  struct Case {
    std::string text;
    const char* unsafe;  // nullptr: safe
  };
  const Case cases[] = {
      {"--- a/chrome/x.cc\n+++ b/chrome/x.cc\n", nullptr},
      {"--- a/sub/orvo/x.cc\n+++ b/sub/orvo/x.cc\n", nullptr},
      {"--- a/.gitignore\n+++ b/.gitignore\n", nullptr},
      {"--- a/../x.cc\n+++ b/../x.cc\n", "it names ../x.cc, a path through '..'"},
      {"--- a/c/../../x\n+++ b/c/../../x\n", "it names c/../../x, a path through '..'"},
      {"--- /etc/passwd\n+++ /etc/passwd\n", "it names /etc/passwd, an absolute path"},
      {"--- a/.git/config\n+++ b/.git/config\n", "it names .git/config, a path inside .git"},
      {"--- a/third/.GIT/x\n+++ b/third/.GIT/x\n", "it names third/.GIT/x, a path inside .git"},
      {"--- a/orvo/orvo.yaml\n+++ b/orvo/orvo.yaml\n",
       "it names orvo/orvo.yaml, a path inside orvo/, the tool's own folder"},
      // Without a prefix git still strips the first directory.
      {"--- x/orvo/y\n+++ x/orvo/y\n", "it names orvo/y, a path inside orvo/, the tool's own folder"},
      {"diff --git a/m b/m\nrename from m\nrename to ../m\n", "it names ../m, a path through '..'"},
      {"diff --git a/.git/x b/.git/x\nold mode 100644\nnew mode 100755\n",
       "it names .git/x, a path inside .git"},
  };
  for (const Case& c : cases) {
    PatchHeader header = ReadPatchHeader(c.text);
    if (c.unsafe == nullptr) {
      // Text streamed into an EXPECT is evaluated only when the check fails, so the reason is
      // dereferenced only when there is one.
      EXPECT_FALSE(header.unsafe) << c.text << *header.unsafe;
    } else {
      ASSERT_TRUE(header.unsafe) << c.text;
      EXPECT_EQ(*header.unsafe, c.unsafe);
    }
  }
}

TEST(PatchHeaderTest, CreationsDeletionsAndPreImages) {
  PatchHeader created = ReadPatchHeader(
      "diff --git a/n.cc b/n.cc\nnew file mode 100644\nindex 0000000..3b18e51\n--- /dev/null\n+++ b/n.cc\n"
      "@@ -0,0 +1 @@\n+x\n");
  EXPECT_TRUE(created.creates);
  EXPECT_FALSE(created.deletes);
  // The old id in the index line is all zeros, git's mark for "no blob", so it does not count as a
  // pre-image.
  EXPECT_TRUE(created.preImages.empty());

  PatchHeader deleted = ReadPatchHeader(
      "diff --git a/d.cc b/d.cc\ndeleted file mode 100644\nindex 3b18e51..0000000\n--- a/d.cc\n+++ /dev/null\n"
      "@@ -1 +0,0 @@\n-x\n");
  EXPECT_TRUE(deleted.deletes);
  // "+++ /dev/null" adds no name; the old side supplies it, without its "a/".
  EXPECT_THAT(deleted.names, ElementsAre("d.cc"));
  EXPECT_THAT(deleted.preImages, ElementsAre("3b18e51"));

  // An empty new file has no "---"/"+++" lines at all.
  PatchHeader empty = ReadPatchHeader("diff --git a/e b/e\nnew file mode 100644\nindex 0000000..e69de29\n");
  EXPECT_TRUE(empty.creates);
  EXPECT_THAT(empty.names, ElementsAre("e"));
  EXPECT_THAT(empty.paths, ElementsAre("e"));
}

// The first hunk announces 4 old and 4 new lines. Old: "--- old comment", the empty line, " x",
// "-y". New: "+++ new comment", the empty line, " x", "+z". The backslash line counts for neither.
// Ending the hunk too early or too late would add names from its content or miss b.cc.
TEST(PatchHeaderTest, HunksAreSkippedByTheirCounts) {
  // Content lines that look like headers, a "\ No newline" line, an
  // empty context line and a count left out (one line).
  PatchHeader header = ReadPatchHeader(
      "diff --git a/a.sql b/a.sql\n--- a/a.sql\n+++ b/a.sql\n@@ -1,4 +1,4 @@\n"
      "--- old comment\n+++ new comment\n\n x\n-y\n\\ No newline at end of file\n+z\n"
      "@@ -9 +9 @@\n-diff --git a/b b/b\n+rename to c\n"
      "diff --git a/b.cc b/b.cc\n--- a/b.cc\n+++ b/b.cc\n");
  EXPECT_THAT(header.names, ElementsAre("a.sql", "b.cc"));
  EXPECT_FALSE(header.unsafe);
}

}  // namespace
}  // namespace orvo::patch
