/*
 * Runs patches against a real git tree and checks the exact output, the returned status and the
 * files left behind. Most tests go through ApplyAll, which drives ApplyPatches for linux; others
 * call Validate, Apply or the single checks on the record that Record() returns. What decides the
 * outcome is whether a target's change is committed: a clean target that no longer fits its patch
 * is outdated and passed over, while an uncommitted change other than the patch stops the run.
 * Tests therefore order Write, CommitAll and MakePatch with care. The last test swaps in a checker
 * that logs which questions are asked.
 */
#include "patch/apply.h"

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git/git.h"
#include "patch/engine.h"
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
  // The base class must set up the tree first, since the file, the commit and the patch all go
  // into it. Every test starts with a clean chrome/a.cc and one patch waiting for it.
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

  // Reads the patch list afresh on each call and takes the first entry. `at` throws when there is
  // none, and tests that want their own patch here delete the default one first.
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

  // Force does not apply a patch twice: the target already carries it, so the count stays at 0 and
  // the run passes.
  EXPECT_EQ(ApplyAll(&status, false, /*force=*/true),
            "  🩹 chrome/a.cc\n"
            "    Patch already applied\n"
            "  ✅ Applied 0 patches\n");
  EXPECT_TRUE(status);
}

TEST_F(PatchApplyTest, OutdatedPatchIsPassedOverThenNamedAndFailsTheRun) {
  // This change is committed below, which makes the target clean and the patch outdated. Left
  // uncommitted, it would stop the run at chrome/a.cc and chrome/b.cc would never be reached.
  Write("chrome/a.cc", NumberedLines(2, "upstream moved on"));
  Write("chrome/b.cc", NumberedLines());
  CommitAll();
  MakePatch("chrome/b.cc", NumberedLines(3, "b"), "chrome_b.cc.patch");
  // Shared by both runs: the text ends without a newline because the runs differ just in what
  // follows, the hint about --allow-outdated or nothing.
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
      "  💡 Run 'orvo patch refresh' to merge them into the code as it is now";
  const std::string allowHint = " (--allow-outdated lets a run pass without them)\n";
  Status status;
  EXPECT_EQ(ApplyAll(&status), out + allowHint);
  ASSERT_FALSE(status);
  // The status fails although chrome/b.cc was patched: the outdated patch is held back until the
  // end and does not undo or block the others.
  EXPECT_EQ(status.error().message(), "outdated patch orvo/patches/chrome_a.cc.patch was not applied");
  EXPECT_EQ(Read("chrome/a.cc"), NumberedLines(2, "upstream moved on"));
  EXPECT_EQ(Read("chrome/b.cc"), NumberedLines(3, "b"));

  // Allowed, the run passes; the summary still names what is missing.
  Write("chrome/b.cc", NumberedLines());
  // Restoring chrome/b.cc above gives this run the same one patch to apply, so its output can be
  // compared with the first run's.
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
  // The target's heading is printed before it is judged, so it appears even though nothing was
  // applied. No heading for chrome/z.cc and no summary follow, because the run ended here.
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
  // The capital letter matters: "Applied" occurs in the summary line, while "Applying" and
  // "already applied" do not contain it. Its absence shows the run stopped before the summary.
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Applied")));
}

TEST_F(PatchApplyTest, NewFilePatchCreatesItsTarget) {
  std::string diff =
      "diff --git a/chrome/new.cc b/chrome/new.cc\nnew file mode 100644\n"
      "--- /dev/null\n+++ b/chrome/new.cc\n@@ -0,0 +1 @@\n+fresh\n";
  // A patch in the linux/ subfolder is picked up as well as one directly in patches/.
  orvo::testing::WriteFile(orvo_ + "/patches/linux/chrome_new.cc.patch", diff);
  // With the default patch gone, Record() returns the new-file patch.
  std::remove(patchPath_.c_str());
  Info record = Record();
  EXPECT_EQ(record.File, "chrome/new.cc");

  ::testing::internal::CaptureStdout();
  // Called directly, without Validate, to show that applying alone is enough to create a file that
  // git does not know yet.
  auto applied = Apply(cfg_, record);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_EQ(Read("chrome/new.cc"), "fresh\n");

  // Once the file is there, the patch reads as applied, staged or not.
  Status status;
  EXPECT_EQ(ApplyAll(&status), "  🩹 chrome/new.cc\n    Patch already applied\n  ✅ Applied 0 patches\n");
  Git({"add", "chrome/new.cc"});
  EXPECT_EQ(ApplyAll(&status), "  🩹 chrome/new.cc\n    Patch already applied\n  ✅ Applied 0 patches\n");
  EXPECT_TRUE(status);
}

TEST_F(PatchApplyTest, ModeChangeIsJudgedByItsOwnFile) {
  std::remove(patchPath_.c_str());
  ::chmod((src_ + "/chrome/a.cc").c_str(), 0755);
  // The diff is taken while the file is executable and the mode is put back afterwards, so the
  // patch holds a mode change and no hunk.
  orvo::testing::WriteFile(orvo_ + "/patches/mode.patch", Git({"diff", "chrome/a.cc"}));
  ::chmod((src_ + "/chrome/a.cc").c_str(), 0644);
  Info record = Record();
  // A diff of the mode alone has no ---/+++ lines, so the name has to come from the "diff --git"
  // line.
  ASSERT_EQ(record.File, "chrome/a.cc");
  // A change elsewhere in the tree is no change of its target.
  Write("other.cc", "x\n");
  // Staged as "x" and then changed to "y", other.cc differs from both the commit and the index. A
  // check that looked at the whole tree would take chrome/a.cc for modified and stop the run.
  Git({"add", "other.cc"});
  Write("other.cc", "y\n");

  Status status;
  EXPECT_EQ(ApplyAll(&status), "  🩹 chrome/a.cc\n    Validating patch " + orvo_ +
                                   "/patches/mode.patch\n    Applying patch mode.patch to chrome/a.cc\n"
                                   "  ✅ Applied 1 patches\n");
  ASSERT_TRUE(status) << status.error().message();
  // The content is the same before and after, so the owner's execute bit is what shows that the
  // patch took effect.
  EXPECT_NE(std::filesystem::status(src_ + "/chrome/a.cc").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  EXPECT_EQ(ApplyAll(&status), "  🩹 chrome/a.cc\n    Patch already applied\n  ✅ Applied 0 patches\n");
}

TEST_F(PatchApplyTest, PatchWithoutTargetCannotBeUsed) {
  std::remove(patchPath_.c_str());
  // git reads it (a binary change without git's header), but no line
  // names its file.
  orvo::testing::WriteFile(orvo_ + "/patches/nameless.patch", "Binary files a/x and b/x differ\n");
  ::testing::internal::CaptureStderr();
  Info record = Record();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(record.File, "");

  Status status;
  // kAllow excuses outdated patches; a patch that cannot be used still fails the run.
  std::string out = ApplyAll(&status, false, false, Outdated::kAllow);
  ASSERT_FALSE(status);
  EXPECT_THAT(out, StartsWith("  🩹 \n    ❌ Patch file orvo/patches/nameless.patch "));
  EXPECT_THAT(status.error().message(), StartsWith("patch file orvo/patches/nameless.patch "));
}

TEST_F(PatchApplyTest, UnsafeAndOversizedPatchFilesNeverReachGit) {
  std::remove(patchPath_.c_str());
  // Each entry pairs a file name with the reason the run is expected to print, and the path put
  // into the patch is cut out of that same reason, so the two cannot drift apart.
  const std::pair<const char*, std::string> cases[] = {
      {"1_up.patch", "is unsafe: it names ../outside.cc, a path through '..'"},
      {"2_git.patch", "is unsafe: it names .git/hooks/post-checkout, a path inside .git"},
      {"3_orvo.patch", "is unsafe: it names orvo/orvo.yaml, a path inside orvo/, the tool's own folder"},
      {"4_abs.patch", "is unsafe: it names /etc/passwd, an absolute path"},
  };
  for (const auto& [name, why] : cases) {
    // The 6 is the length of "names ". From "is unsafe: it names /etc/passwd, an absolute path"
    // this leaves "/etc/passwd, an absolute path", and the cut at the comma leaves "/etc/passwd".
    std::string target = std::string(why).substr(std::string(why).find("names ") + 6);
    target = target.substr(0, target.find(','));
    // Relative paths get the a/ and b/ prefixes git strips, as in "a/../outside.cc". An absolute
    // path is written bare, because a prefix would turn it into a relative one.
    std::string shown = target[0] == '/' ? target : "a/" + target;
    orvo::testing::WriteFile(
        orvo_ + "/patches/" + name,
        "--- " + shown + "\n+++ " + (target[0] == '/' ? target : "b/" + target) + "\n@@ -0,0 +1 @@\n+x\n");
  }
  // One byte over the limit; git would read it.
  std::string big = "--- a/big.cc\n+++ b/big.cc\n@@ -0,0 +1 @@\n+";
  // Subtracting the header's length makes the whole file exactly kMaxPatchFileBytes + 1 long, the
  // smallest size that is refused. The filler extends the added line, so the patch stays well
  // formed.
  big += std::string(kMaxPatchFileBytes + 1 - big.size(), 'x');
  orvo::testing::WriteFile(orvo_ + "/patches/5_big.patch", big);

  Status status;
  ::testing::internal::CaptureStderr();
  std::string out = ApplyAll(&status);
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(status);
  for (const auto& [name, why] : cases) {
    EXPECT_THAT(out, HasSubstr("    ❌ Patch file orvo/patches/" + std::string(name) + " " + why + "\n"));
  }
  // The heading shows no target here, although the patch names big.cc.
  EXPECT_THAT(out,
              HasSubstr("  🩹 \n    ❌ Patch file orvo/patches/5_big.patch is too large (over 64 MiB)\n"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Applying")));
  // Four refused paths and one oversized file make five. All of them are listed before the run
  // fails, so one run shows everything there is to mend.
  EXPECT_EQ(status.error().message(), "5 patch files cannot be used (listed above)");
  EXPECT_FALSE(std::filesystem::exists(src_ + "/orvo/orvo.yaml"));
}

TEST_F(PatchApplyTest, PatchesForAnotherPlatformPrintNothing) {
  std::string moved = orvo_ + "/patches/windows/chrome_a.cc.patch";
  orvo::testing::MakeDirs(orvo_ + "/patches/windows");
  ASSERT_EQ(std::rename(patchPath_.c_str(), moved.c_str()), 0);
  Status status;
  // Patches for other platforms get no heading and no "skipped" note; just the summary with a
  // count of 0 remains.
  EXPECT_EQ(ApplyAll(&status), "  ✅ Applied 0 patches\n");
  EXPECT_EQ(Read("chrome/a.cc"), NumberedLines());
}

TEST_F(PatchApplyTest, DryRunSaysWhatTheRealRunWouldDoAndChangesNothing) {
  for (const char* f : {"chrome/b.cc", "chrome/c.cc", "chrome/d.cc"}) Write(f, NumberedLines());
  CommitAll();
  MakePatch("chrome/b.cc", NumberedLines(3, "b"), "chrome_b.cc.patch");
  MakePatch("chrome/c.cc", NumberedLines(4, "c"), "chrome_c.cc.patch");
  MakePatch("chrome/d.cc", NumberedLines(5, "d"), "chrome_d.cc.patch");
  Write("chrome/a.cc", NumberedLines(2, "patched"));   // applied
  Write("chrome/c.cc", NumberedLines(4, "upstream"));  // outdated once committed
  CommitAll();
  Write("chrome/d.cc", NumberedLines(9, "local"));  // target modified
  // The edit to chrome/d.cc already shows in the status, so the tree is compared with this
  // snapshot and not with an empty string.
  const std::string before = Git({"status", "--porcelain"});

  Status status;
  EXPECT_EQ(ApplyAll(&status, /*dryRun=*/true),
            "  🩹 chrome/a.cc\n    Patch already applied\n"
            "  🩹 chrome/b.cc\n"
            "  🩹 chrome/c.cc\n    Patch is outdated\n"
            "  🩹 chrome/d.cc\n    Target modified: the run would stop here\n"
            "  🔍 Would apply 1 patches\n");
  // The dry run passes despite an outdated patch and a target that would stop a real run: it
  // reports and does not judge. Just chrome/b.cc counts towards "Would apply 1".
  EXPECT_TRUE(status);
  EXPECT_EQ(Git({"status", "--porcelain"}), before);
  EXPECT_EQ(Read("chrome/b.cc"), NumberedLines());
}

TEST_F(PatchApplyTest, GitThatCannotStartIsAnErrorNotAnAnswer) {
  // No git can be found through this PATH. The tree and the patch were prepared in SetUp, which
  // needs git, so the change has to come after it.
  ScopedEnv path("PATH", tmp_.Path("empty-bin"));
  Status status;
  std::string out = ApplyAll(&status);
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().message(),
              StartsWith("failed to apply patch chrome_a.cc.patch: failed to start git: "));
  EXPECT_EQ(out, "  🩹 chrome/a.cc\n");

  // Each check returns an error, a yes or a no. If a failed start came back as false, a run
  // without git would take the patch for not applied and the target for unmodified.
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
  // Content that carries the patch counts as outdated too, since the patch no longer applies
  // forward. A caller must therefore ask IsPatchApplied before calling a patch outdated.
  EXPECT_EQ(IsPatchOutdated(cfg_, record), true);
  EXPECT_EQ(IsTargetDirty(record), true);
  // A patch file that vanished reads as outdated, not applied.
  std::remove(patchPath_.c_str());
  EXPECT_EQ(IsPatchApplied(cfg_, record), false);
  EXPECT_EQ(IsPatchOutdated(cfg_, record), true);
}

TEST_F(PatchApplyTest, ValidateAndApplyErrors) {
  Info missing = Record();
  // The record is otherwise valid, so the missing file is the one thing Validate can object to.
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
  // The same content as before, now committed: the target is clean, and the error says outdated
  // where an uncommitted change is reported as no longer applicable.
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
  // Apply does not ask whether the patch is already there. It prints its line, and git then
  // refuses and exits with 1.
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
  // git_ answers before Ask is entered, so a question is logged once git has replied, whether the
  // reply is a yes, a no or an error.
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
  // The target is clean, so the next question is whether the patch still fits. It does, and no
  // third question is needed.
  ASSERT_TRUE(
      ApplyRecords(cfg_, GetApplicablePatches(cfg_), "linux", types::DryRun::kNo, checker, Outdated::kFail));
  ::testing::internal::GetCapturedStdout();
  // Each question once; the application is the third git run.
  EXPECT_THAT(checker.asked, ElementsAre("dirty", "outdated"));

  checker.asked.clear();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(
      ApplyRecords(cfg_, GetApplicablePatches(cfg_), "linux", types::DryRun::kNo, checker, Outdated::kFail));
  ::testing::internal::GetCapturedStdout();
  // The first run left its change uncommitted, so the target is now modified, and what matters is
  // whether that modification is the patch itself.
  EXPECT_THAT(checker.asked, ElementsAre("dirty", "applied"));
}

}  // namespace
}  // namespace orvo::patch
