/*
 * Tests the patch status report with a checker that answers from a table, so that no verdict
 * depends on running git. The fixture commits four files and records one patch for each, the
 * report asks the checker about each patch, and the tests compare the printed groups, the returned
 * status and the number of questions.
 */
#include "patch/status_report.h"

#include <map>

#include <gtest/gtest.h>

#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::NumberedLines;

// Answers from a table keyed by target, or an error for every question;
// counts the questions asked.
class TableChecker : public Checker {
 public:
  struct Answers {
    bool dirty = false, applied = false, outdated = false;
  };
  std::map<std::string, Answers> table;
  bool fail = false;
  int asked = 0;

  Result<bool> IsApplied(const Info& p) override { return answer(p, &Answers::applied); }
  Result<bool> IsOutdated(const Info& p) override { return answer(p, &Answers::outdated); }
  Result<bool> IsTargetDirty(const Info& p) override { return answer(p, &Answers::dirty); }

 private:
  // The member pointer picks which answer to return, so the three overrides share the counting and
  // the failure. The failure comes before the lookup, so a failing checker needs no table.
  // Otherwise every patch must have an entry, as at() throws.
  Result<bool> answer(const Info& p, bool Answers::* field) {
    ++asked;
    if (fail) return Failf("failed to start git: no git");
    return table.at(p.File).*field;
  }
};

class StatusReportTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    for (auto name : {"a", "b", "c", "d"}) Write(std::string("chrome/") + name + ".cc", NumberedLines());
    // MakePatch takes its text from git diff, so the files have to be committed first.
    CommitAll();
    for (auto name : {"a", "b", "c", "d"}) {
      std::string rel = std::string("chrome/") + name + ".cc";
      MakePatch(rel, NumberedLines(3, "orvo"), std::string("chrome_") + name + ".cc.patch");
    }
  }

  // Catches what the report prints and passes on its status only if the caller asks for it.
  std::string Report(Checker& checker, Status* status = nullptr) {
    ::testing::internal::CaptureStdout();
    Status shown = ShowPatchStatusReportThrough(cfg_, checker);
    if (status) *status = shown;
    return ::testing::internal::GetCapturedStdout();
  }
};

// Asking all three questions about each of the four patches would make 12. The two modified
// targets take two each and the two unchanged ones five together.
TEST_F(StatusReportTest, EachQuestionOnlyWhereTheVerdictNeedsIt) {
  TableChecker checker;
  checker.table = {
      // dirty, applied, outdated
      {"chrome/a.cc", {true, true, false}},
      {"chrome/b.cc", {true, false, false}},
      {"chrome/c.cc", {false, false, true}},
      {"chrome/d.cc", {false, false, false}},
  };
  EXPECT_EQ(Report(checker),
            " Patch Applied\n"
            "  ✅ Patch applied to chrome/a.cc\n"
            " Target Modified\n  chrome/b.cc\n"
            " Patch Outdated\n  chrome/c.cc\n"
            " Patch Not Applied\n  chrome/d.cc\n");
  // A difference query each, one check each, and the reverse check after
  // the forward one failed on an unchanged target.
  EXPECT_EQ(checker.asked, 9);
}

// The report stops at the first patch it cannot judge, with no group printed.
TEST_F(StatusReportTest, UnanswerableQuestionsFailTheReport) {
  TableChecker checker;
  checker.fail = true;
  Status status;
  EXPECT_EQ(Report(checker, &status),
            "Failed to judge patch chrome_a.cc.patch: failed to start git: no git\n");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "failed to judge patch chrome_a.cc.patch: failed to start git: no git");
}

}  // namespace
}  // namespace orvo::patch
