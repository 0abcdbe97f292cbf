// Interruptions at chosen points, end to end, with stand-ins for git and
// gclient that cut a file, kill or signal exactly where a test says (no
// timing): what the next run finds, and that it converges to what an
// uninterrupted run gives without destroying what the user did meanwhile.
// Also what a journal the tool did not write, and closed standard streams
// and special files in the place of input files, come to.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/strings.h"
#include "e2e/pipeline_fixture.h"
#include "support/tree_snapshot.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A git in front of the real one: while the file $ARM exists, the first run
// that writes patches into the tree applies them, cuts $TARGET short as a
// git killed mid-write leaves it (a beginning of what it was writing),
// then does $HOW: kill -9 orvo's process group,
// SIGINT to the group (Ctrl-C), SIGINT to git alone, or SIGTERM to orvo
// alone while git goes on.
constexpr std::string_view kInterruptingGit = R"(#!/bin/sh
if [ "$1" = apply ] && [ -e "$ARM" ]; then
  case " $* " in
    *" --check "*) act= ;;
    *" --apply "*) act=1 ;;
    *" --numstat "*|*" --cached "*) act= ;;
    *) act=1 ;;
  esac
  case "$act" in
    1) rm -f "$ARM"
       "$REAL_GIT" "$@" || exit
       head -c 25 "$TARGET" > "$TARGET.part" && rm "$TARGET" && mv "$TARGET.part" "$TARGET"
       case "$HOW" in
         kill) kill -KILL 0 ;;
         int-group) kill -INT 0 ;;
         int-git) kill -INT $$ ;;
         term-orvo) kill -TERM $PPID; exec sleep 60 ;;
       esac
       exit 0 ;;
  esac
fi
exec "$REAL_GIT" "$@"
)";

class KillSafetyTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    real_git_ = Shell("command -v git");
    real_git_.pop_back();
    WriteFile(bin_ + "/git", kInterruptingGit, 0755);
  }

  // Back to the tree before any apply.
  void Reset() {
    ws_.Git({"checkout", "--", "."});
    Shell("git clean -fdq -e orvo", ws_.src());
  }

  // orvo with `args`, in a process group of its own, the stand-in armed to
  // do `how` to the run that writes chrome/browser/foo.cc.
  RunResult Interrupted(const std::vector<std::string>& args, const std::string& how) {
    WriteFile(arm_, "");
    RunOptions options = Env(how);
    options.program = "setsid";
    std::vector<std::string> words = {OrvoBinary()};
    words.insert(words.end(), args.begin(), args.end());
    RunResult run = ws_.RunIn("src", words, options);
    EXPECT_FALSE(fs::exists(arm_)) << base::JoinStrings(args, " ") << ": git never wrote";
    return run;
  }

  RunOptions Env(const std::string& how = "") const {
    RunOptions options;
    options.env = {"PATH=" + bin_ + ":" + Shell("printf %s \"$PATH\""), "REAL_GIT=" + real_git_,
                   "ARM=" + arm_, "TARGET=chrome/browser/foo.cc", "HOW=" + how};
    return options;
  }

  std::string Journal() const { return ws_.orvo() + "/.apply-journal"; }

  std::string real_git_;
  std::string bin_ = ws_.root() + "/../interrupting-bin";
  std::string arm_ = ws_.root() + "/../arm";
};

struct Interruption {
  std::string how;
  int status;
  std::string err;  // in stderr
};

// However git is cut off in the middle of its write, the journal stays and
// the next run puts the target back and ends where an uninterrupted one
// does.
TEST_F(KillSafetyTest, AGitCutOffMidWriteLeavesARepairableRun) {
  auto alone = ws_.RunIn("src", {"apply"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  TreeSnapshot expected = SnapshotTreeOutsideGit(ws_.root());
  const std::vector<Interruption> cases = {
      {"kill", 128 + SIGKILL, ""},
      {"int-group", 128 + SIGINT, "⚠️  Stopped by signal: interrupt; run the command again to finish it\n"},
      {"int-git", 1, "failed to apply patch: signal: interrupt"},
      {"term-orvo", 128 + SIGTERM, "⚠️  Stopped by signal: terminated; run the command again to finish it\n"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"apply"}, {"patch", "apply", Patch("chrome_browser_foo.cc.patch")}}) {
      SCOPED_TRACE(c.how + ": " + base::JoinStrings(args, " "));
      Reset();
      auto cut = Interrupted(args, c.how);
      EXPECT_EQ(cut.status, c.status) << cut.err;
      EXPECT_THAT(cut.err, HasSubstr(c.err));
      ASSERT_TRUE(fs::exists(Journal()));

      auto again = ws_.RunIn("src", {"apply"}, Env());
      ASSERT_EQ(again.status, 0) << again.err;
      EXPECT_THAT(again.out, HasSubstr("  🔧 Repaired an interrupted run: 1 files put back as they were\n"));
      EXPECT_EQ(TreeDifferences(expected, SnapshotTreeOutsideGit(ws_.root())), "");
    }
  }
}

// A repair after the user saved the file keeps their edit; a refresh and a
// sync repair first, so a journal is never written over or left to be
// replayed on another version's files.
TEST_F(KillSafetyTest, ARepairNeverUndoesTheUsersWork) {
  auto cut = Interrupted({"apply"}, "kill");
  ASSERT_EQ(cut.status, 128 + SIGKILL);
  ws_.Write("chrome/browser/foo.cc", "the user's own version\n");
  auto again = ws_.RunIn("src", {"apply"}, Env());
  EXPECT_THAT(again.out, HasSubstr("  ⚠️  Left chrome/browser/foo.cc as it is: it changed after the "
                                   "interrupted run"));
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), "the user's own version\n");
  EXPECT_FALSE(fs::exists(Journal()));

  for (const std::vector<std::string>& next : std::vector<std::vector<std::string>>{
           {"patch", "refresh"}, {"patch", "rollback"}, {"sync", "--force"}}) {
    SCOPED_TRACE(base::JoinStrings(next, " "));
    Reset();
    ws_.AddRecordingTool("gclient", kMoveCheckoutToRevision);
    ASSERT_EQ(Interrupted({"apply"}, "kill").status, 128 + SIGKILL);
    auto run = ws_.RunIn("src", next, Env());
    EXPECT_THAT(run.out, HasSubstr("  🔧 Repaired an interrupted run: 1 files put back as they were\n"));
    EXPECT_FALSE(fs::exists(Journal()));
    EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines());
  }
}

// A journal orvo did not write (planted, or committed in the tool's
// repository) is refused whole; only an explicit command removes it.
TEST_F(KillSafetyTest, AForeignJournalIsRefusedAndOnlyDoctorFixRemovesIt) {
  std::string planted = "orvo apply journal 2\nrun 1 - -\nforward\n";
  for (const char* path : {"chrome/VERSION", ".git/HEAD", "orvo/orvo.yaml"}) {
    planted += std::string("target - 0 ") + path;
    planted.push_back('\0');
  }
  planted += "end\n";
  WriteFile(Journal(), planted);
  TreeSnapshot before = SnapshotTreeOutsideGit(ws_.root());
  const std::string refusal = "refusing the apply journal " + Journal() +
                              ": it names \".git/HEAD\", which no patch may change; nothing was put back. "
                              "Look at it, then remove it with 'orvo doctor --fix'";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"apply"}, {"patch", "apply"}, {"patch", "rollback"}, {"patch", "refresh"}}) {
    auto run = ws_.RunIn("src", args);
    EXPECT_EQ(run.status, 1) << base::JoinStrings(args, " ");
    EXPECT_THAT(run.err, HasSubstr(refusal)) << base::JoinStrings(args, " ");
    EXPECT_THAT(run.out, Not(HasSubstr("Repaired"))) << base::JoinStrings(args, " ");
  }
  EXPECT_EQ(TreeDifferences(before, SnapshotTreeOutsideGit(ws_.root())), "");
  EXPECT_EQ(ws_.Git({"rev-parse", "HEAD"}).size(), 41u);

  auto doctor = ws_.RunIn("src", {"doctor"});
  EXPECT_EQ(doctor.status, 1);
  EXPECT_THAT(doctor.out,
              HasSubstr("❌ " + refusal + " → look at it, then remove it with 'orvo doctor --fix'\n"));
  auto fixed = ws_.RunIn("src", {"doctor", "--fix"});
  EXPECT_THAT(fixed.out, HasSubstr("🔧 Removed the refused apply journal " + Journal() + "\n"));
  EXPECT_FALSE(fs::exists(Journal()));
  auto apply = ws_.RunIn("src", {"apply"});
  EXPECT_EQ(apply.status, 0) << apply.err;
}

// A sync killed while gclient works: the next one syncs (the checkout is not
// at the target), and one that fails puts back the pin the first found.
TEST_F(KillSafetyTest, AKilledSyncConvergesAndRemembersTheOldPin) {
  const std::string killOnce =
      std::string(kMoveCheckoutToRevision) + "\nif [ -e \"$ARM\" ]; then rm \"$ARM\"; kill -KILL 0; fi";
  ws_.AddRecordingTool("gclient", killOnce);
  ws_.CommitAll("depot_tools");
  const std::string original = ws_.Read("orvo/orvo.yaml");
  RunOptions options = Env();
  options.program = "setsid";

  for (bool gclientFails : {false, true}) {
    SCOPED_TRACE(gclientFails ? "gclient fails the second time" : "gclient works the second time");
    WriteFile(arm_, "");
    auto killed = ws_.RunIn("src", {OrvoBinary(), "sync", "--version=141.0.7390.54", "--force"}, options);
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    EXPECT_THAT(ws_.Read("orvo/orvo.yaml"), HasSubstr("chromium_version: 141.0.7390.54"));

    RunOptions second = Env();
    if (gclientFails) second.env.emplace_back("STUB_EXIT_gclient=3");
    auto rerun = ws_.RunIn("src", {"sync", "--version=141.0.7390.54", "--force"}, second);
    EXPECT_THAT(rerun.out, Not(HasSubstr("Already at target version")));
    if (gclientFails) {
      EXPECT_EQ(rerun.status, 1);
      EXPECT_EQ(ws_.Read("orvo/orvo.yaml"), original);
    } else {
      ASSERT_EQ(rerun.status, 0) << rerun.err;
      EXPECT_THAT(rerun.out, HasSubstr("🎉 Sync completed successfully!"));
      EXPECT_EQ(ws_.Read("chrome/VERSION"), "MAJOR=141\nMINOR=0\nBUILD=7390\nPATCH=54\n");
      WriteFile(ws_.orvo() + "/orvo.yaml", original);
      ws_.Git({"checkout", "--", "chrome/VERSION"});
    }
    EXPECT_FALSE(fs::exists(ws_.orvo() + "/.sync-state.json"));
  }
}

// An upgrade killed in its sync step: the rerun, or --continue, goes on to
// a checkout at the target; nothing says "completed" before. --continue
// and --abort are writers like any other.
TEST(KilledUpgradeTest, NeverClaimsToBeCompleteAndConverges) {
  Workspace ws;
  const std::string arm = ws.root() + "/../arm";
  ws.AddRecordingTool("gclient", "if [ -e \"$ARM\" ]; then rm \"$ARM\"; kill -KILL 0; fi\n" +
                                     std::string(kMoveCheckoutToRevision));
  ws.CommitAll("depot_tools");
  const std::string config = ws.Read("orvo/orvo.yaml");
  RunOptions plain;
  plain.env = {"ARM=" + arm};
  RunOptions grouped = plain;
  grouped.program = "setsid";
  for (const std::vector<std::string>& rerun :
       std::vector<std::vector<std::string>>{{"upgrade", "141.0.7390.54"}, {"upgrade", "--continue"}}) {
    SCOPED_TRACE(base::JoinStrings(rerun, " "));
    WriteFile(arm, "");
    auto killed = ws.RunIn("src", {OrvoBinary(), "upgrade", "141.0.7390.54"}, grouped);
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out << killed.err;
    EXPECT_THAT(killed.out, Not(HasSubstr("Upgrade completed")));
    // The step the kill cut short may still be exiting with the workspace
    // lock: wait until it lets go, as a user's next command comes later.
    {
      int lockDir = ::open(ws.root().c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(lockDir, 0);
      ASSERT_EQ(::flock(lockDir, LOCK_EX), 0);
      ::close(lockDir);
    }
    auto again = ws.RunIn("src", rerun, plain);
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_THAT(again.out, HasSubstr("🎉 Upgrade completed!"));
    EXPECT_EQ(ws.Read("chrome/VERSION"), "MAJOR=141\nMINOR=0\nBUILD=7390\nPATCH=54\n");
    EXPECT_FALSE(fs::exists(ws.orvo() + "/.upgrade-state.json"));
    ws.Git({"checkout", "--", "chrome/VERSION"});
    ws.WriteConfig(config);
  }

  int held = ::open(ws.root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  for (const char* flag : {"--continue", "--abort"}) {
    auto refused = ws.RunIn("src", {"upgrade", flag});
    EXPECT_EQ(refused.status, 1) << flag;
    EXPECT_THAT(refused.err, HasSubstr("another orvo run is changing this workspace")) << flag;
  }
  ::close(held);
}

// Descriptors the caller closed stay ours to fail on: a report that
// cannot be written fails the run whatever its format, and lands in no
// file of ours.
TEST(StandardStreamsTest, AClosedStdoutFailsTheRunAndNothingLandsInOurFiles) {
  Workspace ws;
  ws.Write("chrome/foo.cc", Lines());
  ws.CommitAll();
  ws.Write("chrome/foo.cc", Lines(3, "orvo"));
  ws.Write("orvo/patches/chrome_foo.cc.patch", ws.Git({"diff", "chrome/foo.cc"}));
  ws.Git({"checkout", "--", "chrome/foo.cc"});
  auto closed = [&](const std::vector<std::string>& args, const std::string& redirect) {
    RunOptions options;
    options.program = "/bin/sh";
    std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" " + redirect, OrvoBinary()};
    words.insert(words.end(), args.begin(), args.end());
    return ws.RunIn("src", words, options);
  };
  const std::string failed = "Error: failed to write to standard output: ";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"apply", "--format=json"}, {"patch", "status", "--format=json"}, {"patch", "status"}}) {
    auto run = closed(args, ">&-");
    EXPECT_EQ(run.status, 1) << base::JoinStrings(args, " ");
    EXPECT_THAT(run.err, HasSubstr(failed)) << base::JoinStrings(args, " ");
  }
  // The apply whose report was lost did its work, and no file of ours
  // holds the report.
  EXPECT_EQ(ws.Read("chrome/foo.cc"), Lines(3, "orvo"));
  EXPECT_FALSE(ws.Exists("orvo/.apply-journal"));
  EXPECT_EQ(Shell("grep -rl '\"version\": 1' . --exclude-dir=.git || true", ws.src()), "");
  // stdin and stderr closed change nothing of what is done or printed.
  auto quiet = closed({"patch", "status"}, "<&- 2>&-");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, ws.RunIn("src", {"patch", "status"}).out);
}

// A FIFO, a device or an oversized file where a configuration file is
// expected: one error naming it, at once.
TEST(SpecialInputFilesTest, AreRefusedBeforeAnythingIsRead) {
  struct Case {
    std::string name;
    std::string setup;  // shell lines in the root
    std::vector<std::string> args;
    std::string error;  // in stderr, ROOT for the root
  };
  const std::vector<Case> cases = {
      {"orvo.yaml is a FIFO",
       "rm src/orvo/orvo.yaml && mkfifo src/orvo/orvo.yaml",
       {"status"},
       "read ROOT/src/orvo/orvo.yaml: not a regular file"},
      {"orvo.yaml leads to /dev/zero",
       "rm src/orvo/orvo.yaml && ln -s /dev/zero src/orvo/orvo.yaml",
       {"apply"},
       "read ROOT/src/orvo/orvo.yaml: not a regular file"},
      {"--config names a FIFO",
       "mkfifo other.yaml",
       {"--config", "ROOT/other.yaml", "sync", "--dry-run"},
       "read ROOT/other.yaml: not a regular file"},
      {"--config names a huge file",
       "truncate -s 17M big.yaml",
       {"--config", "ROOT/big.yaml", "status"},
       "read ROOT/big.yaml: file too large (over 16777216 bytes)"},
      {"the version file is a FIFO",
       "rm src/chrome/VERSION && mkfifo src/chrome/VERSION",
       {"doctor"},
       "read ROOT/src/chrome/VERSION: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    Shell(c.setup, ws.root());
    auto fill = [&](std::string text) {
      for (size_t at; (at = text.find("ROOT")) != std::string::npos;) text.replace(at, 4, ws.root());
      return text;
    };
    std::vector<std::string> args = {"20", OrvoBinary()};
    for (const auto& arg : c.args) args.push_back(fill(arg));
    RunOptions options;
    options.program = "timeout";
    auto run = ws.RunIn("src", args, options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err + run.out, HasSubstr(fill(c.error)));
  }
}

}  // namespace
}  // namespace orvo::testing
