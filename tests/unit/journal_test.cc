#include "patch/journal.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

class ApplyJournalTest : public testing::SourceTreeTest {};

// What a killed git leaves, put back: a target cut short (with its bits),
// one removed, one created that was not there.
TEST_F(ApplyJournalTest, RepairPutsEveryTargetBackAsItWas) {
  Write("a.sh", "#!/bin/sh\necho a\n");
  Write("b.txt", testing::NumberedLines());
  CommitAll();
  Write("new.txt", "new\n");
  Git({"add", "new.txt"});
  std::string patch = MakePatch("a.sh", "#!/bin/sh\necho A\n", "a.patch");
  std::string both = orvo_ + "/patches/both.patch";
  std::string changeB = MakePatch("b.txt", testing::NumberedLines(3, "x"), "b.patch");
  testing::WriteFile(both, Git({"diff", "--cached"}) + testing::ReadFile(changeB));
  Git({"rm", "-q", "--cached", "new.txt"});
  std::filesystem::remove(src_ + "/new.txt");

  std::filesystem::permissions(src_ + "/a.sh", std::filesystem::perms(0755));
  auto journal = ApplyJournal::Begin({patch, both});
  ASSERT_TRUE(journal) << journal.error().message();
  Write("a.sh", "#!/bin/");
  std::filesystem::permissions(src_ + "/a.sh", std::filesystem::perms(0600));
  std::filesystem::remove(src_ + "/b.txt");
  Write("new.txt", "ne");

  auto restored = ApplyJournal::Repair();
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(*restored, 3);
  EXPECT_EQ(Read("a.sh"), "#!/bin/sh\necho a\n");
  EXPECT_EQ(std::filesystem::status(src_ + "/a.sh").permissions(), std::filesystem::perms(0755));
  EXPECT_EQ(Read("b.txt"), testing::NumberedLines());
  EXPECT_FALSE(std::filesystem::exists(src_ + "/new.txt"));
  EXPECT_FALSE(std::filesystem::exists(ApplyJournal::Path()));
  EXPECT_EQ(ApplyJournal::Repair().value(), 0);
}

TEST_F(ApplyJournalTest, EndedOrCutShortJournalPutsNothingBack) {
  Write("a.txt", "a\n");
  CommitAll();
  std::string patch = MakePatch("a.txt", "A\n", "a.patch");
  {
    auto journal = ApplyJournal::Begin({patch});
    ASSERT_TRUE(journal);
    journal->End();
  }
  EXPECT_FALSE(std::filesystem::exists(ApplyJournal::Path()));

  auto journal = ApplyJournal::Begin({patch});
  ASSERT_TRUE(journal);
  std::string text = testing::ReadFile(ApplyJournal::Path());
  testing::WriteFile(ApplyJournal::Path(), text.substr(0, text.size() - 2));
  Write("a.txt", "changed since\n");
  EXPECT_EQ(ApplyJournal::Repair().value(), 0);
  EXPECT_EQ(Read("a.txt"), "changed since\n");
  EXPECT_FALSE(std::filesystem::exists(ApplyJournal::Path()));
}

}  // namespace
}  // namespace orvo::patch
