#include "patch/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/patch_world.h"
#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

class ApplyJournalTest : public testing::SourceTreeTest {
 protected:
  testing::Captured Capture(const std::function<Status()>& fn) {
    return testing::CaptureOutput(fn, tmp_.Path("captured.txt"));
  }
};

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

// Only what the run could have left goes back: a target cut short, one
// holding all of what the run wrote, one still as found. A target the user
// changed since is left as it is and named.
TEST_F(ApplyJournalTest, RepairUndoesOnlyWhatTheRunCouldHaveLeft) {
  for (const char* name : {"cut.txt", "whole.txt", "found.txt", "edited.txt", "empty.txt"}) {
    Write(name, testing::NumberedLines());
  }
  CommitAll();
  std::vector<std::string> patches;
  for (const char* name : {"cut.txt", "whole.txt", "found.txt", "edited.txt", "empty.txt"}) {
    patches.push_back(MakePatch(name, testing::NumberedLines(5, "orvo"), std::string(name) + ".patch"));
  }
  auto journal = ApplyJournal::Begin(patches);
  ASSERT_TRUE(journal) << journal.error().message();
  std::string after = testing::NumberedLines(5, "orvo");
  Write("cut.txt", after.substr(0, 30));
  Write("whole.txt", after);
  Write("edited.txt", testing::NumberedLines(5, "the user's own line"));
  Write("empty.txt", "");

  int restored = -1;
  auto repaired = Capture([&]() -> Status {
    ORVO_ASSIGN_OR_RETURN(restored, ApplyJournal::Repair());
    return Ok();
  });
  EXPECT_EQ(restored, 3);
  ASSERT_TRUE(repaired.status) << repaired.status.error().message();
  EXPECT_EQ(repaired.output,
            "  ⚠️  Left edited.txt as it is: it changed after the interrupted run (it holds neither what that "
            "run found nor what it was writing)\n");
  for (const char* name : {"cut.txt", "whole.txt", "found.txt", "empty.txt"}) {
    EXPECT_EQ(Read(name), testing::NumberedLines()) << name;
  }
  EXPECT_EQ(Read("edited.txt"), testing::NumberedLines(5, "the user's own line"));
  EXPECT_FALSE(std::filesystem::exists(ApplyJournal::Path()));
}

// Two patches on one target under one journal: the state between them is
// one the run could have left as well; and a rollback's journal knows the
// content it was writing is the reverse.
TEST_F(ApplyJournalTest, StatesBetweenPatchesAndReverseRuns) {
  Write("a.txt", testing::NumberedLines());
  CommitAll();
  std::string first = MakePatch("a.txt", testing::NumberedLines(2, "first"), "1.patch");
  Write("a.txt", testing::NumberedLines(2, "first"));
  std::string second = MakePatch("a.txt", testing::NumberedLines(2, "first") + "added\n", "2.patch");
  Write("a.txt", testing::NumberedLines());
  {
    auto journal = ApplyJournal::Begin({first, second});
    ASSERT_TRUE(journal);
    Write("a.txt", testing::NumberedLines(2, "first"));  // killed between them
    EXPECT_EQ(ApplyJournal::Repair().value(), 1);
    EXPECT_EQ(Read("a.txt"), testing::NumberedLines());
  }
  {
    Write("a.txt", testing::NumberedLines(2, "first"));
    auto journal = ApplyJournal::Begin({first}, ApplyMode::kReverse);
    ASSERT_TRUE(journal);
    Write("a.txt", testing::NumberedLines().substr(0, 12));  // cut while reversing
    EXPECT_EQ(ApplyJournal::Repair().value(), 1);
    EXPECT_EQ(Read("a.txt"), testing::NumberedLines(2, "first"));
  }
}

// Journals this tool did not write, or that would reach where no patch
// may: refused whole, nothing touched, and kept until removed on purpose.
TEST_F(ApplyJournalTest, ForeignJournalsAreRefusedWhole) {
  Write("a.txt", "a\n");
  Write("orvo/orvo.yaml", "project: {}\n");
  CommitAll();
  const std::string run = "orvo apply journal 2\nrun 1 - -\nforward\n";
  auto target = [](const std::string& path) { return "target - 0 " + path + std::string(1, '\0'); };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"orvo apply journal 1\n- 0 .git/HEAD" + std::string(1, '\0') + "end\n",
       "it does not begin as an apply journal does"},
      {run + target(".git/HEAD") + "end\n", "it names \".git/HEAD\", which no patch may change"},
      {run + target("sub/.GIT/config") + "end\n", "it names \"sub/.GIT/config\", which no patch may change"},
      {run + target("orvo/orvo.yaml") + "end\n", "it names \"orvo/orvo.yaml\", which no patch may change"},
      {run + target("../outside") + "end\n", "it names \"../outside\", which no patch may change"},
      {run + target("/etc/passwd") + "end\n", "it names \"/etc/passwd\", which no patch may change"},
      {run + target("a.txt"), "it does not end as an apply journal does"},
      {run + "target nothex 644 a.txt" + std::string(1, '\0') + "end\n", "a target record is unreadable"},
      {run + target("a.txt") + target("a.txt") + "end\n", "it names a target twice"},
      {"orvo apply journal 2\nrun x - -\nforward\nend\n", "its run line is unreadable"},
  };
  for (const auto& [text, why] : cases) {
    testing::WriteFile(ApplyJournal::Path(), text);
    auto repaired = ApplyJournal::Repair();
    ASSERT_FALSE(repaired) << why;
    EXPECT_EQ(repaired.error().message(),
              "refusing the apply journal " + ApplyJournal::Path() + ": " + why +
                  "; nothing was put back. Look at it, then remove it with 'orvo doctor --fix'");
    EXPECT_FALSE(ApplyJournal::Check());
    EXPECT_TRUE(std::filesystem::exists(ApplyJournal::Path()));
  }
  EXPECT_EQ(Read("a.txt"), "a\n");
  EXPECT_EQ(Read("orvo/orvo.yaml"), "project: {}\n");
  ASSERT_TRUE(ApplyJournal::Discard());
  EXPECT_FALSE(std::filesystem::exists(ApplyJournal::Path()));
  EXPECT_TRUE(ApplyJournal::Check());
}

// A git ended by a signal keeps the journal, as a kill would; a run that
// ended by itself, failed or not, removes it.
TEST_F(ApplyJournalTest, EndKeepsTheJournalWhenAChildWasSignalled) {
  Write("a.txt", "a\n");
  CommitAll();
  std::string patch = MakePatch("a.txt", "A\n", "a.patch");
  auto run = [](const std::string& script) {
    base::ProcessOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    ASSERT_TRUE(base::RunProcess(options));
  };
  {
    auto journal = ApplyJournal::Begin({patch});
    ASSERT_TRUE(journal);
    run("exit 1");
    journal->End();
    EXPECT_FALSE(std::filesystem::exists(ApplyJournal::Path()));
  }
  auto journal = ApplyJournal::Begin({patch});
  ASSERT_TRUE(journal);
  run("kill -TERM $$");
  journal->End();
  EXPECT_TRUE(std::filesystem::exists(ApplyJournal::Path()));
  EXPECT_TRUE(ApplyJournal::Check());
}

// The journal of a run that is still going (our parent's, here) is
// nobody's to repair.
TEST_F(ApplyJournalTest, AJournalOfARunStillGoingIsLeftAlone) {
  Write("a.txt", "a\n");
  CommitAll();
  std::string patch = MakePatch("a.txt", "A\n", "a.patch");
  auto journal = ApplyJournal::Begin({patch});
  ASSERT_TRUE(journal);
  Write("a.txt", "A");
  // The run line names the parent: its pid and its start time.
  std::string stat = testing::ReadFile("/proc/" + std::to_string(::getppid()) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string start;
  for (int i = 0; i < 20; ++i) fields >> start;
  std::string text = testing::ReadFile(ApplyJournal::Path());
  size_t line = text.find("\nrun ") + 1;
  size_t eol = text.find('\n', line);
  std::string run(text.substr(line, eol - line));
  std::string boot = run.substr(run.find(' ', 4) + 1);
  boot = boot.substr(0, boot.find(' '));
  text.replace(line, eol - line, "run " + std::to_string(::getppid()) + " " + boot + " " + start);
  testing::WriteFile(ApplyJournal::Path(), text);

  auto repaired = ApplyJournal::Repair();
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error().message(), "the run that wrote the apply journal " + ApplyJournal::Path() +
                                            " (process " + std::to_string(::getppid()) +
                                            ") is still running");
  EXPECT_EQ(Read("a.txt"), "A");
}

}  // namespace
}  // namespace orvo::patch
