/*
 * Checks the batched git helpers, CheckEach against what git says about one patch at a time. The
 * fixture commits eight numbered files and creates the Markers object that CheckEach and
 * NumstatNames both take. Good patches are mixed with unreadable files, because each input must
 * keep its own slot in the result whatever happens to its neighbours. CommandLineChunks is tested
 * on plain strings, without a tree.
 */
#include "patch/batched/git_batch.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git/git.h"
#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::NumberedLines;
using orvo::testing::ReadFile;
using orvo::testing::WriteFile;
using ::testing::ElementsAre;

class GitBatchTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    WriteFile(src_ + "/.git/info/exclude", "/orvo/\n");
    for (int i = 0; i < 8; ++i) Write("f" + std::to_string(i) + ".txt", NumberedLines());
    CommitAll();
    auto markers = Markers::Create();
    // A fatal failure here makes gtest skip the test body, so no test dereferences an empty
    // markers_.
    ASSERT_TRUE(markers);
    markers_ = std::move(*markers);
  }

  // What `git apply --check [--reverse] <path>` says, one run.
  bool Alone(const std::string& path, Direction direction) {
    std::vector<std::string> args = {"apply", "--check"};
    if (direction == Direction::kReverse) args.emplace_back("--reverse");
    args.push_back(path);
    auto run = git::RunForMessages(args);
    return run && run->Success();
  }

  // CheckEach with each patch file's size, as the engine knows it.
  Result<std::vector<bool>> Check(const std::vector<std::string>& paths, Direction direction) {
    std::vector<size_t> sizes;
    for (const std::string& path : paths) {
      struct stat st{};
      // A path that stat cannot find, such as missing.patch, gets size 0, which keeps sizes
      // parallel to paths.
      sizes.push_back(::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0);
    }
    return CheckEach(paths, sizes, direction, *markers_);
  }

  std::unique_ptr<Markers> markers_;
};

TEST_F(GitBatchTest, EachPatchGetsItsOwnAnswer) {
  // Patches that apply, that are applied, that are outdated, and files git
  // cannot read as patches at all (which stop a batched run where they are).
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    std::string f = "f" + std::to_string(i) + ".txt";
    paths.push_back(MakePatch(f, NumberedLines(3, "p" + std::to_string(i)), f + ".patch"));
  }
  Write("f1.txt", NumberedLines(3, "p1"));            // applied
  Write("f2.txt", NumberedLines(3, "someone else"));  // outdated
  Write("f5.txt", NumberedLines(3, "p5"));            // applied
  WriteFile(orvo_ + "/patches/corrupt.patch", "--- a/f6.txt\n+++ b/f6.txt\n@@ -1,3 +1,3 @@\n garbage\n");
  WriteFile(orvo_ + "/patches/empty.patch", "");
  // Moves the patches of f3 to f7 up by one: the corrupt file sits at index 3 and f3's patch at
  // index 4, the one paths[4] picks further down.
  paths.insert(paths.begin() + 3, orvo_ + "/patches/corrupt.patch");
  paths.push_back(orvo_ + "/patches/empty.patch");
  paths.push_back(tmp_.Path("missing.patch"));

  // Forward, the patches of f0, f3, f4, f6 and f7 pass; in reverse only those of f1 and f5 do,
  // whose files already hold the patched text.
  for (Direction direction : {Direction::kForward, Direction::kReverse}) {
    auto answers = Check(paths, direction);
    ASSERT_TRUE(answers) << answers.error().message();
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ((*answers)[i], Alone(paths[i], direction)) << paths[i];
    }
  }
  // All passing: one run settles them.
  auto clean = Check({paths[0], paths[4]}, Direction::kForward);
  ASSERT_TRUE(clean);
  EXPECT_THAT(*clean, ElementsAre(true, true));
}

TEST_F(GitBatchTest, NumstatNamesWhatEachPatchTouches) {
  std::string a = MakePatch("f0.txt", NumberedLines(3, "x"), "a.patch");
  WriteFile(orvo_ + "/patches/rename.patch",
            "diff --git a/f1.txt b/moved.txt\nsimilarity index 100%\nrename from f1.txt\n"
            "rename to moved.txt\n");
  WriteFile(orvo_ + "/patches/junk.patch", "not a patch\n");
  std::string two = ReadFile(a) + ReadFile(MakePatch("f2.txt", NumberedLines(4, "y"), "b.patch"));
  WriteFile(orvo_ + "/patches/two.patch", two);
  auto stats = NumstatNames(
      {a, orvo_ + "/patches/rename.patch", orvo_ + "/patches/junk.patch", orvo_ + "/patches/two.patch"},
      *markers_);
  ASSERT_TRUE(stats);
  ASSERT_EQ(stats->size(), 4u);
  EXPECT_THAT((*stats)[0]->names, ElementsAre("f0.txt"));
  EXPECT_EQ((*stats)[1]->records, 1u);
  // Junk keeps its place as an empty entry, so the results after it still line up with their
  // paths.
  EXPECT_FALSE((*stats)[2]);
  EXPECT_THAT((*stats)[3]->names, ElementsAre("f0.txt", "f2.txt"));
  EXPECT_EQ((*stats)[3]->records, 2u);
}

TEST(CommandLineChunksTest, KeepsCommandLinesShort) {
  std::vector<std::string> paths(3000, std::string(100, 'p'));
  auto chunks = CommandLineChunks(paths, 60);
  ASSERT_GT(chunks.size(), 1u);
  size_t next = 0;
  for (auto [begin, end] : chunks) {
    EXPECT_EQ(begin, next);
    // 128 * 1024 / 162 allows at most 809 paths per chunk, so 3000 paths need at least four
    // chunks.
    EXPECT_LE((end - begin) * 162, 128u * 1024);
    next = end;
  }
  // Each begin equalled the previous end, so reaching the full size here means no path was dropped
  // or repeated.
  EXPECT_EQ(next, paths.size());
  EXPECT_TRUE(CommandLineChunks({}, 60).empty());
}

}  // namespace
}  // namespace orvo::patch
