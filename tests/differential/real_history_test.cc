// The binary's batched judgements against one git run per question, on
// real history: catalogues cut from the differences between releases of a
// real project (modified, new, deleted and renamed files, some limited to
// a platform, some stacked two on one target, with an empty new file and a
// mode change beside them), judged on checkouts of its release tags with
// local edits, and again once the work is staged. The bundle lies in shared/data beside the
// repository; without it the tests skip.

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/process.h"
#include "base/strings.h"
#include "config/config.h"
#include "dir/dir.h"
#include "patch/apply.h"
#include "patch/checks.h"
#include "patch/engine.h"
#include "patch/status_report.h"
#include "patch/validation.h"
#include "support/patch_world.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

// ORVO_REAL_HISTORY names another copy of the bundle.
std::string bundlePath() {
  if (const char* path = std::getenv("ORVO_REAL_HISTORY"); path && *path) return path;
  return ORVO_SOURCE_DIR "/../shared/data/curl-history.bundle";
}

// `git <args>` in `dir` with `env` added; its stdout, the test failing on
// a failed run.
std::string gitIn(const std::string& dir, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) {
  base::ProcessOptions run;
  run.program = "git";
  run.args = args;
  run.working_dir = dir;
  std::vector<std::string> all = base::Environ();
  all.insert(all.end(), env.begin(), env.end());
  run.env = all;
  run.out = base::Output::kCapture;
  run.err = base::Output::kCapture;
  auto result = base::RunProcess(run);
  EXPECT_TRUE(result && result->Success())
      << "git " << base::JoinStrings(args, " ") << " in " << dir << ": " << (result ? result->err : "");
  return result ? result->out : "";
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : base::Split(base::TrimSpace(text), '\n')) {
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

struct Change {
  char kind;                       // M, A, D or R
  std::vector<std::string> paths;  // a rename: old and new
};

class RealHistoryTest : public ::testing::TestWithParam<unsigned> {
 protected:
  static void SetUpTestSuite() {
    if (!dir::PathExists(bundlePath())) return;
    scratch_ = new TempDir();
    ref_ = scratch_->Path("ref.git");
    gitIn(scratch_->Path("."), {"clone", "-q", "--bare", bundlePath(), ref_});
    tags_ = splitLines(gitIn(ref_, {"tag", "--sort=version:refname"}));
    for (const std::string& line :
         splitLines(gitIn(ref_, {"diff", "--name-status", "-M", tags_[0], tags_[2]}))) {
      auto fields = base::Split(line, '\t');
      Change change{line[0], {}};
      for (size_t f = 1; f < fields.size(); ++f) change.paths.emplace_back(fields[f]);
      changes_.push_back(change);
    }
    for (const std::string& path :
         splitLines(gitIn(ref_, {"diff", "--name-only", "--diff-filter=M", tags_[0], tags_[1]}))) {
      stackable_.push_back(path);
    }
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  void SetUp() override {
    if (!scratch_) GTEST_SKIP() << "no release history at " << bundlePath();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("HOME", ws_.home().c_str(), 1);
    rng_.seed(GetParam());
    src_ = ws_.src();
    // The release tree takes the place of the workspace's own commit; the
    // files that make src a Chromium tree stay, ignored by git.
    WriteFile(src_ + "/.git/objects/info/alternates", ref_ + "/objects\n");
    gitIn(src_, {"fetch", "-q", ref_, "refs/tags/*:refs/tags/*"});
    WriteFile(src_ + "/.git/info/exclude", "/orvo/\n/BUILD.gn\n/chrome/\n/content/\n");
    tag_ = tags_[pick(3)];
    gitIn(src_, {"-c", "advice.detachedHead=false", "checkout", "-q", "-f", tag_});
    ws_.Write("BUILD.gn", "# root build file\n");
    ws_.Write("chrome/VERSION", "MAJOR=140\n");
    ws_.Write("content/README", "content\n");
    ws_.WriteConfig(kMinimalConfig);
    writeCatalogue();
    resetTree();
    dir::SetDirectoriesForTesting({ws_.root(), src_, ws_.orvo()});
    cfg_.Patches = "patches/";
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // One per-file patch from `from` to `to`, named after its first path.
  void savePatch(const std::string& folder, const std::string& from, const std::string& to,
                 const std::vector<std::string>& paths) {
    std::vector<std::string> args = {"diff", "-M", from, to, "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::string name = paths[0];
    for (char& c : name) c = c == '/' ? '_' : c;
    WriteFile(ws_.orvo() + "/patches/" + folder + name + ".patch", gitIn(ref_, args));
  }

  // About 40 patches of every kind, one in four for one platform, a few
  // stacked on a target another patch changes.
  void writeCatalogue() {
    const char* folders[] = {"", "", "", "", "", "linux/", "windows/", "macOS/"};
    std::vector<const Change*> chosen;
    for (char kind : {'A', 'D', 'R'}) {
      std::vector<const Change*> ofKind;
      for (const Change& c : changes_) {
        if (c.kind == kind) ofKind.push_back(&c);
      }
      for (int k = 0; k < 3 && !ofKind.empty(); ++k)
        chosen.push_back(ofKind[static_cast<size_t>(pick(static_cast<int>(ofKind.size())))]);
    }
    while (chosen.size() < 36)
      chosen.push_back(&changes_[static_cast<size_t>(pick(static_cast<int>(changes_.size())))]);
    for (const Change* c : chosen) savePatch(folders[pick(8)], tags_[0], tags_[2], c->paths);
    for (int k = 0; k < 4; ++k) {
      const std::string& path = stackable_[static_cast<size_t>(pick(static_cast<int>(stackable_.size())))];
      savePatch("", tags_[0], tags_[1], {path});
      savePatch("linux/", tags_[1], tags_[2], {path});
    }
    // What git's header alone names: an empty new file and a mode change.
    WriteFile(ws_.orvo() + "/patches/docs_EMPTY.patch",
              "diff --git a/docs/EMPTY b/docs/EMPTY\nnew file mode 100644\nindex 0000000..e69de29\n");
    const std::string& moded = stackable_[static_cast<size_t>(pick(static_cast<int>(stackable_.size())))];
    WriteFile(ws_.orvo() + "/patches/" + folders[pick(6)] + "mode.patch",
              "diff --git a/" + moded + " b/" + moded + "\nold mode 100644\nnew mode 100755\n");
  }

  // The release tree with local edits at the end of a few targets.
  void resetTree() {
    gitIn(src_, {"reset", "-q", "--hard", tag_});
    gitIn(src_, {"clean", "-fdq"});
    for (int k = 0; k < 3; ++k) {
      const Change& c = changes_[static_cast<size_t>(pick(static_cast<int>(changes_.size())))];
      if (ws_.Exists(c.paths[0])) ws_.Write(c.paths[0], ws_.Read(c.paths[0]) + "/* local edit */\n");
    }
    edits_ = gitIn(src_, {"diff"});
  }
  // Puts back the tree resetTree made.
  void restoreTree() {
    gitIn(src_, {"reset", "-q", "--hard", tag_});
    gitIn(src_, {"clean", "-fdq"});
    if (!edits_.empty()) {
      WriteFile(ws_.root() + "/../edits.patch", edits_);
      gitIn(src_, {"apply", ws_.root() + "/../edits.patch"});
    }
  }
  // Every file git would see, content and mode, as one tree hash.
  std::string treeState() {
    std::vector<std::string> env = {"GIT_INDEX_FILE=" + ws_.root() + "/../state.index"};
    gitIn(src_, {"add", "-A", "."}, env);
    return gitIn(src_, {"write-tree"}, env);
  }

  static inline TempDir* scratch_ = nullptr;
  static inline std::string ref_;
  static inline std::vector<std::string> tags_;
  static inline std::vector<Change> changes_;
  static inline std::vector<std::string> stackable_;

  Workspace ws_;
  config::Config cfg_;
  std::string src_, tag_, edits_;
  std::mt19937 rng_;
};

TEST_P(RealHistoryTest, ReportsMatchOneRunPerQuestion) {
  patch::GitChecker oneByOne(cfg_);
  auto report = CaptureOutput([&] { return patch::ShowPatchStatusReportThrough(cfg_, oneByOne); },
                              ws_.root() + "/../report.txt");
  RunOptions merged;
  merged.merged = true;
  auto status = ws_.Run({"patch", "status"}, merged);
  EXPECT_EQ(status.status, report.status ? 0 : 1);
  EXPECT_EQ(BlankDates(status.out), report.output);

  int invalid = 0;
  auto validation = CaptureOutput(
      [&] {
        auto counted = patch::ValidatePatchesThrough(cfg_, oneByOne, nullptr);
        if (!counted) return Status(Fail(counted.error()));
        invalid = *counted;
        return Ok();
      },
      ws_.root() + "/../validation.txt");
  auto validate = ws_.Run({"patch", "validate"}, merged);
  EXPECT_EQ(validate.status, invalid > 0 ? 1 : 0);
  std::string refused =
      invalid > 0 ? fmt::format("Error: validation failed: {} invalid patches\n", invalid) : "";
  EXPECT_EQ(BlankDates(validate.out), validation.output + refused);
}

TEST_P(RealHistoryTest, ApplyingMatchesOneRunPerQuestion) {
  // Three runs, each from the tree the one before left; before the third
  // the fork's work is staged, as a commit of it would take it. After
  // staging, the status report too.
  constexpr int kRounds = 3;
  auto stage = [&] { gitIn(src_, {"add", "-A"}); };
  std::vector<std::string> reference, referenceTrees;
  std::string stagedReport;
  for (int round = 0; round < kRounds; ++round) {
    if (round == 2) {
      stage();
      patch::GitChecker oneByOne(cfg_);
      stagedReport = CaptureOutput([&] { return patch::ShowPatchStatusReportThrough(cfg_, oneByOne); },
                                   ws_.root() + "/../report.txt")
                         .output;
    }
    auto ran = CaptureOutput(
        [&] {
          return patch::ApplyCatalogue(patch::Engine::kOneQuestionPerRun, cfg_, patch::ListCatalogue(cfg_),
                                       "linux", patch::Outdated::kFail);
        },
        ws_.root() + "/../apply.txt");
    reference.push_back(ran.output + (ran.status ? "" : "Error: " + ran.status.error().message() + "\n"));
    referenceTrees.push_back(treeState());
  }
  restoreTree();
  RunOptions merged;
  merged.merged = true;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round == 0 ? "first run" : round == 1 ? "second run" : "staged");
    if (round == 2) {
      stage();
      EXPECT_EQ(BlankDates(ws_.Run({"patch", "status"}, merged).out), stagedReport);
    }
    auto apply = ws_.Run({"patch", "apply"}, merged);
    EXPECT_EQ(BlankDates(apply.out), reference[static_cast<size_t>(round)]);
    EXPECT_EQ(treeState(), referenceTrees[static_cast<size_t>(round)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RealHistoryTest, ::testing::Range(0u, 3u));

}  // namespace
}  // namespace orvo::testing
