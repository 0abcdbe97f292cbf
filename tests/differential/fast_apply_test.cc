#include "patch/batched/fast_apply.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "patch/apply.h"
#include "patch/engine.h"
#include "unit/patch_world_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::Describe;
using orvo::testing::NumberedLines;
using orvo::testing::ReadFile;
using ::testing::HasSubstr;

// What one ApplyPatches run did: its output, its result, the tree after it.
struct Outcome {
  std::string output;
  std::string status;
  std::string tree;
};

// Each instance covers a block of seeds, so that ctest can spread them.
constexpr unsigned kSeedsPerBlock = 5;

class BatchedApplyTest : public orvo::testing::PatchWorldTest,
                         public ::testing::WithParamInterface<unsigned> {
 protected:
  Outcome Run(bool batched, const std::string& platform) {
    auto captured = Capture([&] {
      return ApplyCatalogue(batched ? Engine::kBatched : Engine::kOneQuestionPerRun, cfg_,
                            ListCatalogue(cfg_), platform, Outdated::kFail);
    });
    return {captured.output, Describe(captured.status), TreeState()};
  }

  // Runs both ways from the snapshot `from`; leaves the tree as both left it.
  void Compare(const std::string& from, const std::string& platform, const std::string& round) {
    Restore(from);
    Outcome reference = Run(false, platform);
    Restore(from);
    Outcome batched = Run(true, platform);
    EXPECT_EQ(batched.status, reference.status) << round;
    EXPECT_EQ(batched.output, reference.output) << round;
    EXPECT_EQ(batched.tree, reference.tree) << round;
  }
};

TEST_P(BatchedApplyTest, SameLinesErrorsAndTreeAsOneRunPerQuestion) {
  for (unsigned seed = GetParam() * kSeedsPerBlock; seed < (GetParam() + 1) * kSeedsPerBlock; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BuildWorld(seed);
    std::string platform = seed % 4 == 3 ? "windows" : "linux";
    Snapshot("fresh");
    Compare("fresh", platform, "fresh tree");
    // Again on the tree the first run left: mostly applied patches now.
    Snapshot("after");
    Compare("after", platform, "second run");
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << " differs; rerun with ORVO_KEEP_TEST_DIRS=1 to inspect "
                    << tmp_.path();
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BatchedApplyTest, ::testing::Range(0u, 8u));

// Hand-made trees for the turns a random one rarely takes.
class BatchedApplyCaseTest : public orvo::testing::PatchWorldTest {
 protected:
  void SetUp() override {
    PatchWorldTest::SetUp();
    orvo::testing::WriteFile(src_ + "/.git/info/exclude", "/orvo/\n");
    for (const char* f : {"a.txt", "b.txt", "c.txt", "d/x.txt", "x.txt", "e.txt"}) {
      Write(f, NumberedLines());
    }
  }

  void WritePatch(const std::string& name, const std::string& text) {
    orvo::testing::WriteFile(orvo_ + "/patches/" + name, text);
  }

  // Runs ApplyPatches both ways from the tree as it is; returns the
  // reference output for the reader of a failure.
  std::string ExpectSame() {
    Snapshot("start");
    Restore("start");
    auto reference = Capture([&] {
      return ApplyCatalogue(Engine::kOneQuestionPerRun, cfg_, ListCatalogue(cfg_), "linux", Outdated::kFail);
    });
    std::string referenceTree = TreeState();
    Restore("start");
    auto batched = Capture([&] {
      return ApplyCatalogue(Engine::kBatched, cfg_, ListCatalogue(cfg_), "linux", Outdated::kFail);
    });
    EXPECT_EQ(Describe(batched.status), Describe(reference.status));
    EXPECT_EQ(batched.output, reference.output);
    EXPECT_EQ(TreeState(), referenceTree);
    return reference.output + Describe(reference.status);
  }
};

TEST_F(BatchedApplyCaseTest, AFailedWriteEndsTheRunAtThatPatch) {
  Write("blocker", "a file where a directory would have to be\n");
  CommitAll();
  MakePatch("a.txt", NumberedLines(2, "one"), "1_a.patch");
  // git's check passes (nothing below a file can exist), its write fails.
  WritePatch("2_b.patch",
             "diff --git a/b.txt b/blocker/x\nsimilarity index 90%\nrename from b.txt\n"
             "rename to blocker/x\n--- a/b.txt\n+++ b/blocker/x\n@@ -1,3 +1,3 @@\n line 1\n"
             "-line 2\n+two\n line 3\n");
  MakePatch("c.txt", NumberedLines(2, "three"), "3_c.patch");
  std::string reference = ExpectSame();
  EXPECT_THAT(reference, HasSubstr("Not a directory"));
  EXPECT_THAT(reference, HasSubstr("failed to apply patch 2_b.patch: failed to apply patch: exit status"));
}

TEST_F(BatchedApplyCaseTest, TwoPatchesOnOneFile) {
  CommitAll();
  MakePatch("a.txt", NumberedLines(2, "first"), "1_a.patch");
  MakePatch("b.txt", NumberedLines(2, "b"), "2_b.patch");
  // The same change again: applied by then.
  orvo::testing::WriteFile(orvo_ + "/patches/3_a_again.patch", ReadFile(orvo_ + "/patches/1_a.patch"));
  MakePatch("c.txt", NumberedLines(2, "c"), "4_c.patch");
  // A change elsewhere in the first file: its target carries the first.
  MakePatch("a.txt", NumberedLines(18, "second"), "5_a_more.patch");
  EXPECT_THAT(ExpectSame(), HasSubstr("is no longer applicable on"));
}

TEST_F(BatchedApplyCaseTest, AttributesThatChangeHowFilesCompare) {
  // "$Id: ...$" differs from the committed "$Id$" until .txt files get the
  // ident attribute; from then on git reads both alike.
  Write("id.txt", "$Id$\n" + NumberedLines());
  Write(".gitattributes", "*.bin binary\n");
  CommitAll();
  MakePatch(".gitattributes", "*.bin binary\n*.txt ident\n", "1_attr.patch");
  MakePatch("a.txt", NumberedLines(2, "a"), "2_a.patch");
  MakePatch("id.txt", "$Id$\n" + NumberedLines(12, "id"), "3_id.patch");
  MakePatch("b.txt", NumberedLines(2, "b"), "4_b.patch");
  Write("id.txt", "$Id: expanded $\n" + NumberedLines());
  EXPECT_THAT(ExpectSame(), HasSubstr("Applying patch 3_id.patch"));
}

TEST_F(BatchedApplyCaseTest, AttributesInADirectoryReachTheFilesBelowIt) {
  Write("d/id.txt", "$Id$\n" + NumberedLines());
  Write("d/.gitattributes", "*.bin binary\n");
  CommitAll();
  MakePatch("a.txt", NumberedLines(2, "a"), "1_a.patch");
  MakePatch("d/.gitattributes", "*.bin binary\n*.txt ident\n", "2_attr.patch");
  MakePatch("b.txt", NumberedLines(2, "b"), "3_b.patch");
  MakePatch("d/id.txt", "$Id$\n" + NumberedLines(12, "id"), "4_id.patch");
  MakePatch("c.txt", NumberedLines(2, "c"), "5_c.patch");
  Write("d/id.txt", "$Id: expanded $\n" + NumberedLines());
  EXPECT_THAT(ExpectSame(), HasSubstr("Applying patch 4_id.patch"));
}

TEST_F(BatchedApplyCaseTest, TargetReachedThroughALinkedDirectory) {
  std::filesystem::create_directory_symlink("d", src_ + "/dl");
  CommitAll();
  // Deletes d/x.txt, which the next patch's target names through dl/.
  std::filesystem::remove(src_ + "/d/x.txt");
  WritePatch("1_gone.patch", Git({"diff", "--", "d/x.txt"}));
  Git({"checkout", "--", "d/x.txt"});
  // A diff without a/ b/ prefixes: git strips "dl/" and patches x.txt; its
  // target as read from the text is dl/x.txt.
  WritePatch("2_plain.patch",
             "--- dl/x.txt\n+++ dl/x.txt\n@@ -1,3 +1,3 @@\n line 1\n-line 2\n+two\n line 3\n");
  MakePatch("e.txt", NumberedLines(2, "e"), "3_e.patch");
  // Its target is gone once the first is applied; git patches x.txt at
  // the top, which the forward check finds.
  EXPECT_THAT(ExpectSame(), HasSubstr("Applying patch 2_plain.patch to dl/x.txt"));
}

TEST_F(BatchedApplyCaseTest, WhitespaceWarningsStayWithTheirPatch) {
  for (const char* f : {"f.txt", "g.txt", "h.txt", "i.txt"}) Write(f, NumberedLines());
  CommitAll();
  // Patches git warns about between quiet ones, two of them in one
  // window: git numbers the lines it warns about across a run's patches.
  MakePatch("a.txt", NumberedLines(2, "a"), "1_a.patch");
  MakePatch("b.txt", NumberedLines(2, "trailing   "), "2_b.patch");
  MakePatch("c.txt", NumberedLines(2, "c"), "3_c.patch");
  MakePatch("e.txt", NumberedLines(2, "e"), "4_e.patch");
  MakePatch("f.txt", NumberedLines(2, "f"), "5_f.patch");
  MakePatch("g.txt", NumberedLines(9, "g\t"), "6_g.patch");
  MakePatch("h.txt", NumberedLines(2, "h  "), "7_h.patch");
  MakePatch("i.txt", NumberedLines(2, "i"), "8_i.patch");
  EXPECT_THAT(ExpectSame(), HasSubstr("trailing whitespace"));
}

TEST_F(BatchedApplyCaseTest, PatchesPassedOverAreNamedAtTheEnd) {
  Write("my file.txt", NumberedLines());
  Write("t\xc3\xa9st.txt", NumberedLines());
  CommitAll();
  MakePatch("a.txt", NumberedLines(2, "a"), "1_a.patch");
  WritePatch("2_outdated.patch",
             "diff --git a/b.txt b/b.txt\n--- a/b.txt\n+++ b/b.txt\n@@ -1,3 +1,3 @@\n line 1\n"
             "-line two\n+2\n line 3\n");
  WritePatch("3_corrupt.patch",
             "diff --git a/c.txt b/c.txt\n--- a/c.txt\n+++ b/c.txt\n@@ -1,3 +1,3 @@\n line 1\nx\n");
  WritePatch("4_logo.patch",
             "diff --git a/logo.png b/logo.png\nindex 1234567..89abcde 100644\n"
             "Binary files a/logo.png and b/logo.png differ\n");
  orvo::testing::MakeDirs(orvo_ + "/patches/5_dir.patch");
  // Names git ends with a tab and names it quotes.
  MakePatch("my file.txt", NumberedLines(4, "blank"), "6_blank.patch");
  MakePatch("t\xc3\xa9st.txt", NumberedLines(4, "accent"), "7_accent.patch");
  MakePatch("e.txt", NumberedLines(2, "e"), "8_e.patch");

  std::string out = ExpectSame();
  for (std::string line : {
           "  🩹 b.txt\n    Patch is outdated\n",
           "  🩹 c.txt\n    ❌ Patch file orvo/patches/3_corrupt.patch is not a valid patch: corrupt patch "
           "at line 6\n",
           "  🩹 logo.png\n    Patch is outdated\n",
           "  🩹 \n    ❌ Patch file orvo/patches/5_dir.patch is a directory\n",
           "Applying patch 6_blank.patch to my file.txt\n",
           "Applying patch 7_accent.patch to t\xc3\xa9st.txt\n",
           "  ✅ Applied 4 patches\n"
           "  ⚠️  Outdated patches were not applied:\n"
           "    orvo/patches/2_outdated.patch (b.txt)\n"
           "    orvo/patches/4_logo.patch (logo.png)\n",
           "  ❌ Patch files that cannot be used:\n"
           "    orvo/patches/3_corrupt.patch is not a valid patch: corrupt patch at line 6\n"
           "    orvo/patches/5_dir.patch is a directory\n",
           "2 outdated patches were not applied (listed above); 2 patch files cannot be used (listed above)",
       }) {
    EXPECT_THAT(out, HasSubstr(line));
  }
  EXPECT_EQ(Read("t\xc3\xa9st.txt"), NumberedLines(4, "accent"));
  EXPECT_EQ(Read("e.txt"), NumberedLines(2, "e"));
}

TEST_F(BatchedApplyCaseTest, NothingToApply) {
  CommitAll();
  ExpectSame();
  MakePatch("a.txt", NumberedLines(2, "a"), "windows/1_a.patch");
  EXPECT_EQ(ExpectSame(), "  ✅ Applied 0 patches\nok");
}

}  // namespace
}  // namespace orvo::patch
