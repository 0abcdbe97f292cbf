// How orvo runs git, end to end: an environment that points git at another
// repository (a git hook runs orvo) changes nothing; a reader never writes
// git's index; a checkout git refuses fails every command that asks git,
// before anything is written, with git's reason.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/strings.h"
#include "e2e/pipeline_fixture.h"
#include "support/git_repo.h"
#include "support/tree_snapshot.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;

class GitRunsTest : public PipelineTest {};

// What a hook of another repository hands its commands.
TEST_F(GitRunsTest, AnotherRepositorysEnvironmentChangesNothing) {
  auto plain = ws_.Run({"patch", "status"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::string other = ws_.root() + "/../other";
  InitGitRepository(other);
  RunOptions hook;
  hook.env = {"GIT_DIR=" + other + "/.git",
              "GIT_WORK_TREE=" + other,
              "GIT_INDEX_FILE=" + other + "/.git/index",
              "GIT_PREFIX=sub/",
              "GIT_PAGER=false",
              "PAGER=false"};
  auto status = ws_.Run({"patch", "status"}, hook);
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out, plain.out);

  auto applied = ws_.Run({"apply"}, hook);
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines(7, "orvo bar"));
  auto again = ws_.Run({"patch", "status"}, hook);
  EXPECT_EQ(again.out, ws_.Run({"patch", "status"}).out);
}

// A file whose time changed but not its content makes git's index stale:
// git refreshes it where it may take the lock.
TEST_F(GitRunsTest, ReadersNeverWriteGitsIndex) {
  auto indexStat = [&] {
    struct stat st{};
    EXPECT_EQ(::stat((ws_.src() + "/.git/index").c_str(), &st), 0);
    return std::make_tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  for (const std::vector<std::string>& reader : std::vector<std::vector<std::string>>{
           {"patch", "status"}, {"status"}, {"patch", "validate"}, {"doctor"}, {"apply", "--dry-run"}}) {
    Shell("touch -d '+1 minute' chrome/browser/foo.cc base/bar.cc", ws_.src());
    auto before = indexStat();
    ws_.Run(reader);
    EXPECT_EQ(indexStat(), before) << base::JoinStrings(reader, " ");
  }
}

// Beside a writer (an override revert, an apply), a reader must never hold
// git's index lock: every git run of every reader says so to git, and none
// reads git's index under its own name.
TEST_F(GitRunsTest, EveryGitRunOfAReaderLeavesGitsIndexAlone) {
  std::string realGit = Shell("command -v git");
  realGit.pop_back();
  const std::string bin = ws_.root() + "/../recording-bin", log = ws_.root() + "/../git-runs.log";
  WriteFile(bin + "/git",
            "#!/bin/sh\necho \"locks=$GIT_OPTIONAL_LOCKS index=$GIT_INDEX_FILE $1\" >> \"$LOG\"\n"
            "exec \"$REAL_GIT\" \"$@\"\n",
            0755);
  RunOptions options;
  options.env = {"PATH=" + bin + ":" + Shell("printf %s \"$PATH\""), "REAL_GIT=" + realGit, "LOG=" + log};
  ws_.Write("orvo/overrides/chrome/app/logo.png", "logo");
  const std::string realIndex = "index=" + ws_.src() + "/.git/index ";
  for (const std::vector<std::string>& reader :
       std::vector<std::vector<std::string>>{{"patch", "status"},
                                             {"status"},
                                             {"doctor"},
                                             {"patch", "validate"},
                                             {"apply", "--dry-run"},
                                             {"override", "apply", "--dry-run"}}) {
    SCOPED_TRACE(base::JoinStrings(reader, " "));
    std::filesystem::remove(log);
    ws_.Run(reader, options);
    // A dry run of the overrides asks git nothing.
    std::string runs = std::filesystem::exists(log) ? ReadFile(log) : "";
    for (std::string_view line : base::SplitLines(runs)) {
      EXPECT_TRUE(base::StartsWith(line, "locks=0 ")) << line;
      EXPECT_FALSE(base::StartsWith(line.substr(8), realIndex)) << line;
    }
  }
}

struct Refusal {
  std::string name;
  std::function<void(const Workspace&)> breakIt;
  std::string reason;  // in the error
  bool noGit = false;  // git is not on PATH
};

class RefusedCheckoutTest : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    ws_.Write("chrome/browser/foo.cc", Lines());
    ws_.CommitAll();
    ws_.Write("orvo/overrides/chrome/app/logo.png", "logo");
    std::string before = ws_.Read("chrome/browser/foo.cc");
    ws_.Write("chrome/browser/foo.cc", Lines(3, "orvo foo"));
    ws_.Write("orvo/patches/chrome_browser_foo.cc.patch", ws_.Git({"diff", "chrome/browser/foo.cc"}));
    ws_.Write("chrome/browser/foo.cc", before);
    GetParam().breakIt(ws_);
  }
  RunOptions Options() const {
    RunOptions options;
    // Everything the commands need but git.
    if (GetParam().noGit) options.env = {"PATH=" + ws_.root() + "/../no-git:/nonexistent"};
    return options;
  }
  Workspace ws_;
};

TEST_P(RefusedCheckoutTest, EveryCommandThatAsksGitFailsBeforeWriting) {
  const Refusal& c = GetParam();
  TreeSnapshot before = SnapshotTreeOutsideGit(ws_.src());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"apply"},
                                             {"patch", "apply"},
                                             {"patch", "status"},
                                             {"patch", "status", "--format=json"},
                                             {"patch", "validate"},
                                             {"patch", "rollback"},
                                             {"patch", "generate"},
                                             {"override", "revert"},
                                             {"status"}}) {
    auto run = ws_.RunIn("src", args, Options());
    EXPECT_EQ(run.status, 1) << base::JoinStrings(args, " ") << "\n" << run.out;
    EXPECT_THAT(run.err, HasSubstr(c.reason)) << base::JoinStrings(args, " ");
    EXPECT_EQ(TreeDifferences(before, SnapshotTreeOutsideGit(ws_.src())), "") << base::JoinStrings(args, " ");
  }
  auto doctor = ws_.RunIn("src", {"doctor"}, Options());
  EXPECT_EQ(doctor.status, 1);
  EXPECT_THAT(doctor.out, HasSubstr(c.noGit ? "❌ git cannot look at the checkout"
                                            : "❌ git cannot work in " + ws_.src() + ": "));
  EXPECT_THAT(doctor.out, HasSubstr(c.noGit ? "❌ git not found" : c.reason));
}

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCheckoutTest,
    ::testing::Values(
        // Root is held to the ownership rule as well; nobody's uid is 65534.
        Refusal{"dubious_ownership", [](const Workspace& ws) { Shell("chown 65534 . .git", ws.src()); },
                "detected dubious ownership in repository"},
        Refusal{"corrupt_index", [](const Workspace& ws) { WriteFile(ws.src() + "/.git/index", "garbage"); },
                "index file"},
        Refusal{"git_missing", [](const Workspace&) {}, "failed to start git: exec: \"git\"", true}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace orvo::testing
