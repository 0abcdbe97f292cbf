/*
 * Covers the way from a directory of patch files to records that name a patch, its platform and
 * the source file it changes. Discovery fixes the order, the records follow it, and PatchPath
 * turns a record back into the path it came from. The file names are read out of the patch text,
 * so many cases are small patches written to disk first. Problems in deriving a target go to
 * stderr, which is captured where the log matters.
 */
#include "patch/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The configuration and the source, orvo and temporary paths come from the base fixture; the
// helpers here only add paths below the patch directory.
class CatalogueTest : public orvo::testing::SourceTreeTest {
 protected:
  // Without an argument this is the directory with no trailing slash, so cutting its length off a
  // longer path leaves a leading "/".
  std::string Catalogue(const std::string& rel = "") {
    return orvo_ + "/patches" + (rel.empty() ? "" : "/" + rel);
  }
  void Put(const std::string& rel, const std::string& content = "") { WriteFile(Catalogue(rel), content); }
};

// The names go in verbatim, so callers supply prefixes, tabs and quotes themselves. The "diff
// --git" line keeps naming x, which shows that the "---" and "+++" lines take precedence over it.
std::string OneFilePatch(const std::string& oldName, const std::string& newName) {
  return "diff --git a/x b/x\nindex 1..2 100644\n--- " + oldName + "\n+++ " + newName +
         "\n@@ -1 +1 @@\n-old\n+new\n";
}

TEST_F(CatalogueTest, ListsTheFourDirectoriesInOrderSortedByName) {
  // Seven of these count. Left out are the endings .txt, .orig and .PATCH, the android and
  // lower-case macos directories, and linux/deep, as the search does not descend further.
  for (auto rel : {"b.patch", "a.patch", ".hidden.patch", "notes.txt", "a.patch.orig", "macOS/z.patch",
                   "linux/y.patch", "windows/x.patch", "windows/w.patch", "android/q.patch",
                   "linux/deep/d.patch", "macos/m.patch", "A.PATCH"}) {
    Put(rel);
  }
  std::vector<std::string> names;
  for (const auto& path : DiscoverPatches(cfg_)) names.push_back(path.substr(Catalogue().size()));
  // The top directory comes first, then windows, linux and macOS. Names are sorted within each
  // directory and not across them; "." sorts before letters.
  EXPECT_THAT(names, ElementsAre("/.hidden.patch", "/a.patch", "/b.patch", "/windows/w.patch",
                                 "/windows/x.patch", "/linux/y.patch", "/macOS/z.patch"));
}

TEST_F(CatalogueTest, MissingCatalogueIsEmpty) {
  ::testing::internal::CaptureStderr();
  // An absent directory is a normal state: both calls return nothing and log nothing.
  EXPECT_TRUE(DiscoverPatches(cfg_).empty());
  EXPECT_TRUE(GetApplicablePatches(cfg_).empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(CatalogueTest, ConfiguredDirectoryIsCleanedWhenJoined) {
  // "./custom/../mine/" shortens to "mine" without a "custom" directory having to exist.
  cfg_.Patches = "./custom/../mine/";
  WriteFile(orvo_ + "/mine/a.patch", "");
  EXPECT_THAT(DiscoverPatches(cfg_), ElementsAre(orvo_ + "/mine/a.patch"));
}

TEST_F(CatalogueTest, RecordsCarryNameTargetAndPlatform) {
  Put("chrome_a.cc.patch", OneFilePatch("a/chrome/a.cc", "b/chrome/a.cc"));
  Put("linux/base_b.cc.patch", OneFilePatch("a/base/b.cc", "b/base/b.cc"));
  Put("macOS/c.patch", OneFilePatch("a/c.mm", "b/c.mm"));
  auto records = GetApplicablePatches(cfg_);
  // Records keep discovery order, here top directory, linux, macOS, so index i below means the
  // same patch in both lists.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Patch, "chrome_a.cc.patch");
  EXPECT_EQ(records[0].File, "chrome/a.cc");
  EXPECT_EQ(records[0].Platform, "");
  EXPECT_EQ(records[0].TargetPath(), src_ + "/chrome/a.cc");
  EXPECT_EQ(records[1].Platform, "linux");
  // The directory is called macOS, but the record carries the OS name "darwin".
  EXPECT_EQ(records[2].Platform, "darwin");
  auto discovered = DiscoverPatches(cfg_);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Category, "");
    EXPECT_EQ(records[i].Path, "");
    // A catalogue record leads back to the file it was made from.
    EXPECT_EQ(PatchPath(cfg_, records[i]), discovered[i]);
  }
}

TEST(PatchPlatform, AppliesTo) {
  Info darwin;
  darwin.Platform = "darwin";
  EXPECT_TRUE(AppliesTo(darwin, "darwin"));
  EXPECT_FALSE(AppliesTo(darwin, "linux"));
  // An empty platform is no restriction, so such a record applies to both systems tried here.
  EXPECT_TRUE(AppliesTo(Info{}, "linux"));
  EXPECT_TRUE(AppliesTo(Info{}, "windows"));
}

TEST_F(CatalogueTest, PlatformComesFromTheDirectoryBelowTheCatalogueOnly) {
  // A workspace kept below directories named like platforms.
  const std::string root = tmp_.Path("linux/windows/macOS"), src = root + "/src";
  // This replaces the fixture's directories. The new root already contains linux, windows and
  // macOS, so a search over the whole path would find a platform for every patch.
  dir::SetDirectoriesForTesting({root, src, src + "/orvo"});
  const std::string catalogue = src + "/orvo/patches";
  const std::pair<std::string, std::string> cases[] = {
      {catalogue + "/windows/a.patch", "windows"},
      {catalogue + "/linux/a.patch", "linux"},
      {catalogue + "/macOS/a.patch", "darwin"},
      {catalogue + "/macos/a.patch", ""},
      {catalogue + "/a.patch", ""},
      {"/elsewhere/linux/a.patch", "linux"},  // outside the catalogue, all of it tells
  };
  for (const auto& [path, os] : cases) EXPECT_EQ(PlatformFromPath(cfg_, path), os) << path;

  // Listed from there, each patch keeps its place and leads back to its file.
  for (auto rel : {"a.patch", "linux/b.patch"})
    WriteFile(catalogue + "/" + rel, OneFilePatch("a/x.cc", "b/x.cc"));
  auto records = GetApplicablePatches(cfg_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Platform, "");
  EXPECT_EQ(records[1].Platform, "linux");
  EXPECT_EQ(PatchPath(cfg_, records[0]), catalogue + "/a.patch");

  // A catalogue directory that is itself named like a platform.
  cfg_.Patches = "linux/";
  // The configured directory's own name does not count, only what follows it: "a.patch" gives no
  // platform, "macOS/a.patch" gives darwin.
  EXPECT_EQ(PlatformFromPath(cfg_, src + "/orvo/linux/a.patch"), "");
  EXPECT_EQ(PlatformFromPath(cfg_, src + "/orvo/linux/macOS/a.patch"), "darwin");
}

TEST_F(CatalogueTest, ExplicitPathWinsUnchanged) {
  Info record;
  record.Patch = "x.patch";
  record.Platform = "linux";
  record.Path = "rel/x.patch";
  // A set Path beats both Platform and Patch and stays relative. Asking twice shows that no prefix
  // builds up between calls.
  EXPECT_EQ(PatchPath(cfg_, record), "rel/x.patch");
  EXPECT_EQ(PatchPath(cfg_, record), "rel/x.patch");
  record.Path = "";
  EXPECT_EQ(PatchPath(cfg_, record), Catalogue("linux/x.patch"));
  // There is no catalogue directory for android, so the path falls back to the top directory.
  record.Platform = "android";
  EXPECT_EQ(PatchPath(cfg_, record), Catalogue("x.patch"));
}

// The expected files stand in order of first appearance, each once, without /dev/null.
struct ExtractCase {
  const char* name;
  std::string text;
  std::vector<std::string> files;
};

TEST_F(CatalogueTest, ExtractsHeaderNames) {
  // In "removed line like a header", "@@ -1,2 +1 @@" promises two old lines and one new one. "---
  // a/other" and "-" use up the two and "+new" the one, so no second file is seen. In the quoted
  // names, the octal escapes \303\251 decode to the bytes c3 a9.
  const ExtractCase cases[] = {
      {"ordinary", OneFilePatch("a/chrome/x.cc", "b/chrome/x.cc"), {"chrome/x.cc"}},
      {"new file", OneFilePatch("/dev/null", "b/new.cc"), {"new.cc"}},
      {"deleted file", OneFilePatch("a/gone.cc", "/dev/null"), {"gone.cc"}},
      {"rename", OneFilePatch("a/old.cc", "b/new.cc"), {"old.cc", "new.cc"}},
      {"no prefixes", OneFilePatch("x/y.cc", "x/y.cc"), {"x/y.cc"}},
      {"one prefix dropped", OneFilePatch("a/b/c", "b/b/c"), {"b/c"}},
      // git ends a name with a blank by a tab and quotes unusual bytes.
      {"name up to its tab", OneFilePatch("a/my file.cc\t", "b/my file.cc\t2024"), {"my file.cc"}},
      {"without a tab, cut at white space", OneFilePatch("a/my file.cc", "b/my file.cc"), {"my"}},
      {"quoted",
       OneFilePatch("\"a/t\\303\\251st \\\"q\\\".cc\"", "\"b/t\\303\\251st \\\"q\\\".cc\""),
       {"t\xc3\xa9st \"q\".cc"}},
      {"quote never closed", OneFilePatch("\"a/x y", "\"a/x y"), {"\"a/x"}},
      {"crlf", "--- a/w.cc\r\n+++ b/w.cc\r\n", {"w.cc"}},
      {"tabs between fields", "---\ta/t.cc\n+++ \t b/t.cc\n", {"t.cc"}},
      // Hunk lines are counted off: a removed "-- a/other" is content.
      {"removed line like a header",
       "--- a/x.cc\n+++ b/x.cc\n@@ -1,2 +1 @@\n--- a/other\n-\n+new\n",
       {"x.cc"}},
      {"two sections without git's header",
       "--- a/one.cc\n+++ b/one.cc\n@@ -1 +1 @@\n-x\n+y\n--- a/two.cc\n+++ b/two.cc\n",
       {"one.cc", "two.cc"}},
      {"header with one field", "--- \n+++ b/z.cc\n", {"z.cc"}},
      // Sections whose "---"/"+++" lines name nothing are named by git's header.
      {"binary", "diff --git a/i.png b/i.png\nBinary files differ\n", {"i.png"}},
      {"mode change", "diff --git a/m.sh b/m.sh\nold mode 100644\nnew mode 100755\n", {"m.sh"}},
      {"empty new file", "diff --git a/e b/e\nnew file mode 100644\nindex 0000000..e69de29\n", {"e"}},
      {"blank in the name", "diff --git a/sp ace/f b/sp ace/f\ndeleted file mode 100644\n", {"sp ace/f"}},
      {"quoted in git's header",
       "diff --git \"a/t\\303\\251\" \"b/t\\303\\251\"\nold mode 100644\n",
       {"t\xc3\xa9"}},
      {"pure rename",
       "diff --git a/o.cc b/n.cc\nsimilarity index 100%\nrename from o.cc\nrename to n.cc\n",
       {"o.cc", "n.cc"}},
      {"binary without git's header", "Binary files a/i.png and b/i.png differ\n", {}},
      {"empty", "", {}},
      {"last line without end", "--- a/e.cc\n+++ b/e.cc", {"e.cc"}},
  };
  for (const auto& c : cases) {
    Put("case.patch", c.text);
    auto files = ExtractFilesFromPatch(Catalogue("case.patch"));
    // A patch that names no file still succeeds, with an empty list; only the comparison below
    // tells it apart.
    ASSERT_TRUE(files) << c.name;
    EXPECT_EQ(*files, c.files) << c.name;
  }
}

TEST_F(CatalogueTest, ExtractionFailsOnMissingFileOnly) {
  auto missing = ExtractFilesFromPatch(Catalogue("none.patch"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + Catalogue("none.patch") + ": no such file or directory");

  // Generated tables and minified files make lines of any length.
  Put("long.patch", "--- a/f.cc\n+++ b/f.cc\n@@ -1 +1 @@\n-" + std::string(200000, 'x') + "\n+y\n");
  // The removed line is 200001 characters long and must not stop the reading or turn it into an
  // error.
  auto files = ExtractFilesFromPatch(Catalogue("long.patch"));
  ASSERT_TRUE(files);
  EXPECT_THAT(*files, ElementsAre("f.cc"));
}

TEST_F(CatalogueTest, TargetDerivationLogsItsProblems) {
  Put("none.patch", "no headers\n");
  Put("rename.patch", OneFilePatch("a/old.cc", "b/new.cc"));
  Put("fine.patch", OneFilePatch("a/x.cc", "b/x.cc"));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GetTargetPath(Catalogue("fine.patch")), "x.cc");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::testing::internal::CaptureStderr();
  // The function returns a plain string, so an empty one is the sole sign of failure for the
  // caller and the reason appears only in the log. With two names, the first is used: the old name
  // of the rename.
  EXPECT_EQ(GetTargetPath(Catalogue("none.patch")), "");
  EXPECT_EQ(GetTargetPath(Catalogue("rename.patch")), "old.cc");
  EXPECT_EQ(GetTargetPath(Catalogue("gone.patch")), "");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr(" No files found in patch: " + Catalogue("none.patch") + "\n"));
  EXPECT_THAT(log, HasSubstr(" Multiple files found in patch: " + Catalogue("rename.patch") + "\n"));
  EXPECT_THAT(log, HasSubstr(" Failed to extract files from patch: open " + Catalogue("gone.patch") +
                             ": no such file or directory\n"));
  // The pattern has to match the whole log, so it holds exactly three timestamped lines, one for
  // each problem call.
  EXPECT_THAT(log,
              ::testing::MatchesRegex("([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\n]*\n){3}"));
}

TEST_F(CatalogueTest, RecordWithoutTargetPointsAtTheSourceDirectory) {
  Put("binary.patch", "Binary files differ\n");
  ::testing::internal::CaptureStderr();
  auto records = GetApplicablePatches(cfg_);
  ::testing::internal::GetCapturedStderr();
  // A patch without a usable name is kept as a record instead of being dropped. Its target path is
  // then the source directory itself, so callers must check File before treating the target as a
  // file.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].File, "");
  EXPECT_EQ(records[0].TargetPath(), src_);
}

}  // namespace
}  // namespace orvo::patch
