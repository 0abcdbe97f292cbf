// The binary judges the patch catalogue with batched git runs. On random
// workspaces, its whole output for `orvo patch status`, `orvo status`,
// `orvo patch validate`, `orvo apply --steps patches` and `orvo patch
// apply` must be what one git run per question prints, computed here in
// the test process with the checker that asks git each question on its own.

#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "dir/dir.h"
#include "patch/apply.h"
#include "patch/checks.h"
#include "patch/engine.h"
#include "patch/status_report.h"
#include "patch/validation.h"
#include "support/patch_world.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

// Stdout and stderr of an in-process run, each on its own.
struct Streams {
  std::string out, err;
  Status status;
};

Streams Collect(const std::function<Status()>& fn) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Streams streams;
  streams.status = fn();
  std::fflush(stdout);
  streams.out = ::testing::internal::GetCapturedStdout();
  streams.err = BlankDates(::testing::internal::GetCapturedStderr());
  return streams;
}

std::string ErrorLine(const Status& status, const std::string& context = "") {
  if (status) return "";
  return "Error: " + context + status.error().message() + "\n";
}

class PatchJudgeTest : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    // git as the binary's runs see it: no user configuration, no locale
    // beyond LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("HOME", ws_.home().c_str(), 1);
    ws_.Git({"config", "user.email", "test@orvo.invalid"});
    ws_.Git({"config", "user.name", "Orvo Test"});
    PatchWorld(ws_.src(), ws_.orvo()).Build(GetParam());
    dir::SetDirectoriesForTesting({ws_.root(), ws_.src(), ws_.orvo()});
    cfg_.Patches = "patches/";
  }

  Workspace ws_;
  config::Config cfg_;
};

TEST_P(PatchJudgeTest, ReportsPrintWhatOneRunPerQuestionPrints) {
  patch::GitChecker oneByOne(cfg_);
  auto report = Collect([&] { return patch::ShowPatchStatusReportThrough(cfg_, oneByOne); });

  auto status = ws_.Run({"patch", "status"});
  EXPECT_EQ(status.status, report.status ? 0 : 1);
  EXPECT_EQ(status.out, report.out);
  EXPECT_EQ(BlankDates(status.err), report.err);

  auto whole = ws_.Run({"status"});
  EXPECT_EQ(whole.status, report.status ? 0 : 1);
  std::string section = "\n🩹 Patch Status\n" + std::string("─────────────────") + "\n" + report.out +
                        "\n✏️  Text Replacement Status\n";
  EXPECT_NE(whole.out.find(section), std::string::npos) << whole.out;
  EXPECT_EQ(BlankDates(whole.err), report.err);

  int invalid = 0;
  auto validation = Collect([&] {
    auto counted = patch::ValidatePatchesThrough(cfg_, oneByOne, nullptr);
    if (!counted) return Status(Fail(counted.error()));
    invalid = *counted;
    return Ok();
  });
  ASSERT_TRUE(validation.status) << validation.status.error().message();
  auto validate = ws_.Run({"patch", "validate"});
  EXPECT_EQ(validate.status, invalid > 0 ? 1 : 0);
  EXPECT_EQ(validate.out, validation.out);
  std::string refused =
      invalid > 0 ? fmt::format("Error: validation failed: {} invalid patches\n", invalid) : "";
  EXPECT_EQ(BlankDates(validate.err), validation.err + refused);
}

TEST_P(PatchJudgeTest, ApplyingPrintsAndChangesWhatOneRunPerQuestionDoes) {
  const std::string start = ws_.root() + "/../start", after = ws_.root() + "/../after";
  CopyTree(ws_.src(), start);
  for (const char* round : {"fresh tree", "second run"}) {
    SCOPED_TRACE(round);
    // orvo apply, patch step only.
    auto apply = ws_.Run({"apply", "--steps", "patches"});
    std::string applyTree = TreeState(ws_.src());
    CopyTree(start, ws_.src());
    auto reference = Collect([&] {
      return patch::ApplyCatalogue(patch::Engine::kOneQuestionPerRun, cfg_, patch::ListCatalogue(cfg_),
                                   "linux", patch::Outdated::kFail);
    });
    std::string referenceTree = TreeState(ws_.src());
    CopyTree(ws_.src(), after);

    const std::string step = "📍 Step 3: Applying patches...\n";
    size_t at = apply.out.find(step);
    ASSERT_NE(at, std::string::npos) << apply.out;
    std::string closing = reference.status ? "\n🎉 Successfully applied all Orvo modifications!\n"
                                             "🚀 Your development environment is ready\n"
                                           : "";
    EXPECT_EQ(apply.out.substr(at + step.size()), reference.out + closing);
    EXPECT_EQ(BlankDates(apply.err),
              reference.err + ErrorLine(reference.status, "failed to apply patches: "));
    EXPECT_EQ(apply.status, reference.status ? 0 : 1);
    EXPECT_EQ(applyTree, referenceTree);

    // orvo patch apply, from the same tree.
    CopyTree(start, ws_.src());
    auto patchApply = ws_.Run({"patch", "apply"});
    EXPECT_EQ(patchApply.out, reference.out);
    EXPECT_EQ(BlankDates(patchApply.err), reference.err + ErrorLine(reference.status));
    EXPECT_EQ(TreeState(ws_.src()), referenceTree);

    // The next round starts where this one left the tree.
    CopyTree(after, start);
    CopyTree(after, ws_.src());
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PatchJudgeTest, ::testing::Range(0u, 5u));

}  // namespace
}  // namespace orvo::testing
