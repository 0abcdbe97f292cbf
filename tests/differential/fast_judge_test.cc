/*
 * Holds FastChecker's answers against those of GitChecker, the reference. The seeded test builds
 * one patch world per seed, hands its records to Plan, then compares single answers in two asking
 * orders and whole printed reports. The smaller tests use a two-file tree for records that were
 * never planned, a git that cannot start and a source directory without its .git. Answers are
 * compared with the reference as text, so error messages have to match too.
 */
#include "patch/batched/fast_judge.h"

#include <sys/stat.h>

#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "git/git.h"
#include "patch/catalogue.h"
#include "patch/engine.h"
#include "patch/status_report.h"
#include "patch/validation.h"
#include "unit/patch_world_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::Describe;
using orvo::testing::NumberedLines;

std::string Answer(const Result<bool>& answer) {
  return answer ? (*answer ? "yes" : "no") : "error: " + answer.error().message();
}

class FastCheckerWorldTest : public orvo::testing::PatchWorldTest,
                             public ::testing::WithParamInterface<unsigned> {
 protected:
  std::vector<Info> Records() {
    std::vector<Info> records;
    Capture([&] {
      records = GetApplicablePatches(cfg_);
      return Ok();
    });
    return records;
  }
};

TEST_P(FastCheckerWorldTest, SameAnswersAndReportsAsOneRunPerQuestion) {
  constexpr unsigned kSeeds = 4;
  // Each parameter takes the next four seeds: 2 gives 1008 to 1011, and parameters 0 to 4 together
  // cover 1000 to 1019 without overlap.
  for (unsigned seed = 1000 + GetParam() * kSeeds; seed < 1000 + (GetParam() + 1) * kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BuildWorld(seed);
    std::vector<Info> records = Records();
    // The tree does not change: each reference answer is asked once.
    GitChecker oneByOne(cfg_);
    std::map<std::string, std::string> asked;
    struct {
      GitChecker& git;
      std::map<std::string, std::string>& asked;
      std::string Ask(const char* what, const Info& p, Result<bool> (GitChecker::*question)(const Info&)) {
        // The key joins question, patch path and File, so records that share a patch file but
        // differ in File keep separate answers.
        std::string key = std::string(what) + " " + PatchPath(cfg, p) + " " + p.File;
        auto found = asked.find(key);
        if (found != asked.end()) return found->second;
        return asked[key] = Answer((git.*question)(p));
      }
      std::string IsApplied(const Info& p) { return Ask("applied", p, &GitChecker::IsApplied); }
      std::string IsOutdated(const Info& p) { return Ask("outdated", p, &GitChecker::IsOutdated); }
      std::string IsTargetDirty(const Info& p) { return Ask("dirty", p, &GitChecker::IsTargetDirty); }
      const config::Config& cfg;
    } git{oneByOne, asked, cfg_};

    // The status report's questions: the target, then the check that fits.
    FastChecker report(cfg_);
    report.Plan(records);
    for (const Info& p : records) {
      SCOPED_TRACE(p.Patch);
      struct stat st{};
      if (::stat(p.TargetPath().c_str(), &st) != 0) continue;
      std::string dirty = git.IsTargetDirty(p);
      // Fatal, because the branch below picks the next question from this answer; an error text
      // leads to IsOutdated, just as "no" does.
      ASSERT_EQ(Answer(report.IsTargetDirty(p)), dirty);
      if (dirty == "yes") {
        EXPECT_EQ(Answer(report.IsApplied(p)), git.IsApplied(p));
      } else {
        EXPECT_EQ(Answer(report.IsOutdated(p)), git.IsOutdated(p));
      }
    }

    // Whole reports, as the status commands and patch validate print them.
    auto wholeReports = [&](Engine engine) {
      return Capture([&] {
        auto shown = ShowPatchStatusReportThrough(cfg_, *CheckerFor(engine, cfg_));
        auto invalid = ValidatePatchesThrough(cfg_, *CheckerFor(engine, cfg_), nullptr);
        // Both return values are printed into the captured output, so comparing the two strings
        // also compares the final status and the invalid count; a failed validation shows as "?".
        fmt::print("{} / {} invalid\n", Describe(shown), invalid ? std::to_string(*invalid) : "?");
        return Ok();
      });
    };
    auto reference = wholeReports(Engine::kOneQuestionPerRun);
    auto batched = wholeReports(Engine::kBatched);
    EXPECT_EQ(batched.output, reference.output);

    // Every question about every patch, last patch first.
    FastChecker all(cfg_);
    all.Plan(records);
    // Going against the planned order shows that no answer depends on which question came first.
    for (auto p = records.rbegin(); p != records.rend(); ++p) {
      SCOPED_TRACE(p->Patch);
      EXPECT_EQ(Answer(all.IsApplied(*p)), git.IsApplied(*p));
      EXPECT_EQ(Answer(all.IsOutdated(*p)), git.IsOutdated(*p));
      EXPECT_EQ(Answer(all.IsTargetDirty(*p)), git.IsTargetDirty(*p));
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FastCheckerWorldTest, ::testing::Range(0u, 5u));

// A small tree for the checker's own edges.
class FastCheckerTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    orvo::testing::WriteFile(src_ + "/.git/info/exclude", "/orvo/\n");
    Write("a.cc", NumberedLines());
    Write("b.cc", NumberedLines());
    CommitAll();
    MakePatch("a.cc", NumberedLines(2, "patched"), "a.patch");
    MakePatch("b.cc", NumberedLines(3, "patched"), "b.patch");
  }
};

TEST_F(FastCheckerTest, UnplannedPatchesAreAskedOneByOne) {
  FastChecker fast(cfg_);
  // The test relies on record 0 being the a.cc patch and record 1 the b.cc patch.
  Info a = GetApplicablePatches(cfg_).at(0);
  EXPECT_EQ(Answer(fast.IsApplied(a)), "no");
  EXPECT_EQ(Answer(fast.IsOutdated(a)), "no");
  EXPECT_EQ(Answer(fast.IsTargetDirty(a)), "no");

  // A record outside the plan (a patch file named elsewhere) too.
  fast.Plan({GetApplicablePatches(cfg_).at(1)});
  // Changed after Plan and after the earlier answers, so "yes" can only come from looking at the
  // tree again.
  Write("a.cc", NumberedLines(2, "patched"));
  EXPECT_EQ(Answer(fast.IsApplied(a)), "yes");
  EXPECT_EQ(Answer(fast.IsTargetDirty(a)), "yes");
}

TEST_F(FastCheckerTest, GitThatCannotStartIsAnError) {
  FastChecker fast(cfg_);
  auto records = GetApplicablePatches(cfg_);
  fast.Plan(records);
  // PATH changes only after the records are read and planned, so the failures expected below come
  // from git runs started by the questions themselves.
  orvo::testing::ScopedEnv path("PATH", tmp_.Path("empty-bin"));
  for (auto answer :
       {fast.IsApplied(records[0]), fast.IsOutdated(records[0]), fast.IsTargetDirty(records[0])}) {
    ASSERT_FALSE(answer);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(answer.error().message().rfind("failed to start git: ", 0), 0u);
  }
}

TEST_F(FastCheckerTest, OutsideAGitTreeEverythingIsAskedOneByOne) {
  // Git looks for a directory named .git, so the renamed one is not found. Both checkers are
  // created after the move and see the same state.
  std::filesystem::rename(src_ + "/.git", tmp_.Path("moved.git"));
  FastChecker fast(cfg_);
  GitChecker git(cfg_);
  auto records = GetApplicablePatches(cfg_);
  fast.Plan(records);
  for (const Info& p : records) {
    EXPECT_EQ(Answer(fast.IsApplied(p)), Answer(git.IsApplied(p)));
    EXPECT_EQ(Answer(fast.IsOutdated(p)), Answer(git.IsOutdated(p)));
    EXPECT_EQ(Answer(fast.IsTargetDirty(p)), Answer(git.IsTargetDirty(p)));
  }
}

}  // namespace
}  // namespace orvo::patch
