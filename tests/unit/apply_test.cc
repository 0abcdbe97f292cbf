#include "patch/apply.h"

#include <cstdio>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git/git.h"
#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::NumberedLines;
using orvo::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A tree with one committed file and a patch that changes its second line.
class PatchApplyTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    Write("chrome/a.cc", NumberedLines());
    CommitAll();
    patchPath_ = MakePatch("chrome/a.cc", NumberedLines(2, "patched"), "chrome_a.cc.patch");
  }

  // ApplyPatches for linux, returning its stdout.
  std::string ApplyAll(Status* status, bool dryRun = false, bool force = false,
                       Outdated outdated = Outdated::kFail) {
    ::testing::internal::CaptureStdout();
    *status = ApplyPatches(cfg_, "linux", types::ForceIf(force), types::DryRunIf(dryRun), outdated);
    return ::testing::internal::GetCapturedStdout();
  }

  Info Record() { return GetApplicablePatches(cfg_).at(0); }

  std::string patchPath_;
};

TEST_F(PatchApplyTest, AppliesThenReportsAlreadyApplied) {
  Status status;
  EXPECT_EQ(ApplyAll(&status),
            "  🩹 chrome/a.cc\n"
            "    Validating patch " +
                patchPath_ +
                "\n"
                "    Applying patch chrome_a.cc.patch to chrome/a.cc\n"
                "  ✅ Applied 1 patches\n");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(Read("chrome/a.cc"), NumberedLines(2, "patched"));
  // git apply leaves the index alone.
  EXPECT_EQ(Git({"diff", "--cached", "--name-only"}), "");

  EXPECT_EQ(ApplyAll(&status, false, /*force=*/true),
            "  🩹 chrome/a.cc\n"
            "    Patch already applied\n"
            "  ✅ Applied 0 patches\n");
  EXPECT_TRUE(status);
}

TEST_F(PatchApplyTest, OutdatedPatchIsPassedOverThenNamedAndFailsTheRun) {
  Write("chrome/a.cc", NumberedLines(2, "upstream moved on"));
  Write("chrome/b.cc", NumberedLines());
  CommitAll();
  MakePatch("chrome/b.cc", NumberedLines(3, "b"), "chrome_b.cc.patch");
  const std::string out =
      "  🩹 chrome/a.cc\n"
      "    Patch is outdated\n"
      "  🩹 chrome/b.cc\n"
      "    Validating patch " +
      orvo_ +
      "/patches/chrome_b.cc.patch\n"
      "    Applying patch chrome_b.cc.patch to chrome/b.cc\n"
      "  ✅ Applied 1 patches\n"
      "  ⚠️  Outdated patches were not applied:\n"
      "    orvo/patches/chrome_a.cc.patch (chrome/a.cc)\n"
      "  💡 Bring each change into its file by hand, then refresh the patch with 'orvo patch create <file>'";
  const std::string allowHint = " (--allow-outdated lets a run pass without them)\n";
  Status status;
  EXPECT_EQ(ApplyAll(&status), out + allowHint);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "outdated patch orvo/patches/chrome_a.cc.patch was not applied");
  EXPECT_EQ(Read("chrome/a.cc"), NumberedLines(2, "upstream moved on"));
  EXPECT_EQ(Read("chrome/b.cc"), NumberedLines(3, "b"));

  // Allowed, the run passes; the summary still names what is missing.
  Write("chrome/b.cc", NumberedLines());
  EXPECT_EQ(ApplyAll(&status, false, false, Outdated::kAllow), out + "\n");
  EXPECT_TRUE(status);
}

TEST_F(PatchApplyTest, TargetChangedBySomethingElseStopsTheRun) {
  // A later patch must stay untouched once an earlier one fails.
  Write("chrome/z.cc", NumberedLines());
  CommitAll();
  MakePatch("chrome/z.cc", NumberedLines(5, "z"), "z.patch");
  Write("chrome/a.cc", NumberedLines(18, "local edit"));

  Status status;
  std::string out = ApplyAll(&status);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "failed to apply patch chrome_a.cc.patch: the patch " + patchPath_ +
                                          " is no longer applicable on " + src_ + "/chrome/a.cc");
  EXPECT_EQ(out, "  🩹 chrome/a.cc\n");
  EXPECT_EQ(Read("chrome/a.cc"), NumberedLines(18, "local edit"));
  EXPECT_EQ(Read("chrome/z.cc"), NumberedLines());
}

TEST_F(PatchApplyTest, SecondPatchOnTheSameFileFailsValidation) {
  MakePatch("chrome/a.cc", NumberedLines(15, "second"), "chrome_a.cc.z.patch");
  Status status;
  std::string out = ApplyAll(&status);
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().message(), StartsWith("failed to apply patch chrome_a.cc.z.patch: the patch "));
  EXPECT_THAT(out, HasSubstr("Applying patch chrome_a.cc.patch"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Applied")));
}

TEST_F(PatchApplyTest, NewFilePatchCountsItsMissingTargetAsModified) {
  std::string diff =
      "diff --git a/chrome/new.cc b/chrome/new.cc\nnew file mode 100644\n"
      "--- /dev/null\n+++ b/chrome/new.cc\n@@ -0,0 +1 @@\n+fresh\n";
  orvo::testing::WriteFile(orvo_ + "/patches/linux/chrome_new.cc.patch", diff);
  std::remove(patchPath_.c_str());
  Info record = Record();
  EXPECT_EQ(record.File, "chrome/new.cc");

  auto applied = Apply(cfg_, record);
  ASSERT_FALSE(applied);
  EXPECT_THAT(applied.error().message(), HasSubstr("is no longer applicable on"));
  EXPECT_FALSE(std::filesystem::exists(src_ + "/chrome/new.cc"));

  // Once the file is there, the patch reads as applied.
  Write("chrome/new.cc", "fresh\n");
  Status status;
  EXPECT_EQ(ApplyAll(&status), "  🩹 chrome/new.cc\n    Patch already applied\n  ✅ Applied 0 patches\n");
}

TEST_F(PatchApplyTest, PatchWithoutTargetCannotBeUsed) {
  std::remove(patchPath_.c_str());
  orvo::testing::WriteFile(orvo_ + "/patches/mode_only.patch",
                           "diff --git a/x b/x\nold mode 100644\nnew mode 100755\n");
  ::testing::internal::CaptureStderr();
  Info record = Record();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(record.File, "");

  const std::string problem = "orvo/patches/mode_only.patch names no file in a '--- ' or '+++ ' line";
  Status status;
  EXPECT_EQ(ApplyAll(&status, false, false, Outdated::kAllow),
            "  🩹 \n"
            "    ❌ Patch file " +
                problem +
                "\n"
                "  ✅ Applied 0 patches\n"
                "  ❌ Patch files that cannot be used:\n"
                "    " +
                problem +
                "\n"
                "  💡 Make each again with 'orvo patch create <file>', or remove it\n");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "patch file " + problem);

  // Its "target" is the whole tree, changed by any change anywhere; what
  // validation tells is still what is wrong with the file.
  Write("chrome/a.cc", NumberedLines(9, "elsewhere"));
  auto valid = Validate(cfg_, record);
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().message(), "patch file " + problem);
}

TEST_F(PatchApplyTest, PatchesForAnotherPlatformPrintNothing) {
  std::string moved = orvo_ + "/patches/windows/chrome_a.cc.patch";
  orvo::testing::MakeDirs(orvo_ + "/patches/windows");
  ASSERT_EQ(std::rename(patchPath_.c_str(), moved.c_str()), 0);
  Status status;
  EXPECT_EQ(ApplyAll(&status), "  ✅ Applied 0 patches\n");
  EXPECT_EQ(Read("chrome/a.cc"), NumberedLines());
}

TEST_F(PatchApplyTest, DryRunListsWithoutRunningGit) {
  orvo::testing::WriteFile(orvo_ + "/patches/linux/l.patch", "--- a/l.cc\n+++ b/l.cc\n");
  // No git can be found: a dry run must not need one.
  ScopedEnv path("PATH", tmp_.Path("empty-bin"));
  Status status;
  EXPECT_EQ(ApplyAll(&status, /*dryRun=*/true),
            "  🩹 chrome/a.cc\n"
            "  🩹 l.cc\n"
            "  🔍 Would apply 2 patches\n");
  EXPECT_TRUE(status);
  EXPECT_EQ(Read("chrome/a.cc"), NumberedLines());
}

TEST_F(PatchApplyTest, GitThatCannotStartIsAnErrorNotAnAnswer) {
  ScopedEnv path("PATH", tmp_.Path("empty-bin"));
  Status status;
  std::string out = ApplyAll(&status);
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().message(),
              StartsWith("failed to apply patch chrome_a.cc.patch: failed to start git: "));
  EXPECT_EQ(out, "  🩹 chrome/a.cc\n");

  for (auto answer :
       {IsPatchApplied(cfg_, Record()), IsPatchOutdated(cfg_, Record()), IsTargetDirty(Record())}) {
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error().message(), StartsWith("failed to start git: "));
  }
  EXPECT_FALSE(Validate(cfg_, Record()));
}

TEST_F(PatchApplyTest, ChecksAnswerFromGitExitStatus) {
  Info record = Record();
  EXPECT_EQ(IsPatchApplied(cfg_, record), false);
  EXPECT_EQ(IsPatchOutdated(cfg_, record), false);
  EXPECT_EQ(IsTargetDirty(record), false);
  Write("chrome/a.cc", NumberedLines(2, "patched"));
  EXPECT_EQ(IsPatchApplied(cfg_, record), true);
  EXPECT_EQ(IsPatchOutdated(cfg_, record), true);
  EXPECT_EQ(IsTargetDirty(record), true);
  // A patch file that vanished reads as outdated, not applied.
  std::remove(patchPath_.c_str());
  EXPECT_EQ(IsPatchApplied(cfg_, record), false);
  EXPECT_EQ(IsPatchOutdated(cfg_, record), true);
}

TEST_F(PatchApplyTest, ValidateAndApplyErrors) {
  Info missing = Record();
  missing.Path = tmp_.Path("gone.patch");
  auto notFound = Validate(cfg_, missing);
  ASSERT_FALSE(notFound);
  EXPECT_EQ(notFound.error().message(),
            "patch file not found: stat " + tmp_.Path("gone.patch") + ": no such file or directory");

  Write("chrome/a.cc", NumberedLines(2, "something else"));
  ::testing::internal::CaptureStdout();
  auto outdated = Validate(cfg_, Record());
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(outdated);  // dirty and not carrying the patch

  CommitAll();
  ::testing::internal::CaptureStdout();
  outdated = Validate(cfg_, Record());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "    Validating patch " + patchPath_ + "\n");
  ASSERT_FALSE(outdated);
  EXPECT_EQ(outdated.error().message(),
            "the patch " + patchPath_ + " is outdated and no longer applies on " + src_ + "/chrome/a.cc");
}

TEST_F(PatchApplyTest, ApplyingAnAppliedPatchFailsInGit) {
  Write("chrome/a.cc", NumberedLines(2, "patched"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto applied = Apply(cfg_, Record());
  std::string out = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "failed to apply patch: exit status 1");
  EXPECT_EQ(out, "    Applying patch chrome_a.cc.patch to chrome/a.cc\n");
}

// Records the questions asked, answering through git.
class RecordingChecker final : public Checker {
 public:
  explicit RecordingChecker(const config::Config& cfg) : git_(cfg) {}
  Result<bool> IsApplied(const Info& p) override { return Ask("applied", git_.IsApplied(p)); }
  Result<bool> IsOutdated(const Info& p) override { return Ask("outdated", git_.IsOutdated(p)); }
  Result<bool> IsTargetDirty(const Info& p) override { return Ask("dirty", git_.IsTargetDirty(p)); }
  std::vector<std::string> asked;

 private:
  Result<bool> Ask(const char* what, Result<bool> answer) {
    asked.emplace_back(what);
    return answer;
  }
  GitChecker git_;
};

TEST_F(PatchApplyTest, EveryJudgementGoesThroughTheChecker) {
  RecordingChecker checker(cfg_);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(ApplyRecords(cfg_, GetApplicablePatches(cfg_), "linux", types::DryRun::kNo, checker));
  ::testing::internal::GetCapturedStdout();
  // Four questions and the application itself: five git runs at most.
  EXPECT_THAT(checker.asked, ElementsAre("applied", "outdated", "dirty", "outdated"));

  checker.asked.clear();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(ApplyRecords(cfg_, GetApplicablePatches(cfg_), "linux", types::DryRun::kNo, checker));
  ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(checker.asked, ElementsAre("applied"));
}

}  // namespace
}  // namespace orvo::patch
