// A workspace that holds up against concurrent runs, kills and hostile
// trees: one writer at a time, no write through a link out of src/, only
// regular files read as patches and overrides, output errors that end the
// run cleanly, and an interrupted apply that the next one repairs.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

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
using ::testing::StartsWith;

// Holds the workspace's writer lock as another orvo run would.
class HeldLock {
 public:
  explicit HeldLock(const std::string& root) : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

class WorkspaceSafetyTest : public PipelineTest {
 protected:
  // Back to the tree before any apply: the changes to tracked files and
  // everything the runs added (links, overrides) go.
  void Reset() {
    ws_.Git({"checkout", "--", "."});
    Shell("git clean -fdq -e orvo", ws_.src());
  }
};

TEST_F(WorkspaceSafetyTest, SecondWriterFailsAtOnceAndReadersDoNotWait) {
  HeldLock lock(ws_.root());
  TreeSnapshot before = SnapshotTree(ws_.root());
  const std::string refused =
      "Error: another orvo run is changing this workspace (process " + std::to_string(::getpid()) + ")\n";
  for (const std::vector<std::string>& writer : std::vector<std::vector<std::string>>{
           {"apply"},
           {"apply", "--steps", "overrides"},
           {"patch", "apply"},
           {"patch", "apply", Patch("chrome_browser_foo.cc.patch")},
           {"patch", "create", "chrome/browser/foo.cc"},
           {"patch", "generate"},
           {"patch", "rollback"},
           {"override", "apply"},
           {"override", "revert"},
           {"sync"},
           {"init"},
       }) {
    auto run = ws_.RunIn("src", writer);
    EXPECT_EQ(run.status, 1) << base::JoinStrings(writer, " ");
    EXPECT_EQ(run.out, "") << base::JoinStrings(writer, " ");
    EXPECT_EQ(run.err, refused) << base::JoinStrings(writer, " ");
  }
  EXPECT_EQ(TreeDifferences(before, SnapshotTree(ws_.root())), "");

  for (const std::vector<std::string>& reader :
       std::vector<std::vector<std::string>>{{"status"},
                                             {"patch", "status"},
                                             {"patch", "validate"},
                                             {"override", "list"},
                                             {"override", "validate"},
                                             {"apply", "--dry-run"},
                                             {"patch", "apply", "--dry-run"}}) {
    auto run = ws_.Run(reader);
    EXPECT_EQ(run.status, 0) << base::JoinStrings(reader, " ") << run.err;
  }
}

TEST(WorkspaceLockTest, BuildHoldsTheLockForItsWritesOnly) {
  Workspace ws_;
  ws_.AddDepotTool("gn", "exit 0");
  ws_.AddDepotTool("autoninja", "exit 0");
  {
    HeldLock lock(ws_.root());
    auto run = ws_.Run({"build", "release"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("another orvo run is changing this workspace"));
    EXPECT_FALSE(ws_.Exists("out/Release/args.gn"));
  }
  auto run = ws_.Run({"build", "release"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ws_.Exists("out/Release/args.gn"));
}

// Runs started together: whichever gets the lock applies, the other either
// finds the work done or is refused; the tree is the one a single run makes.
TEST_F(WorkspaceSafetyTest, ConcurrentAppliesEndInTheTreeOfOneRun) {
  auto alone = ws_.Run({"apply"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  TreeSnapshot expected = SnapshotTreeOutsideGit(ws_.src());
  for (int round = 0; round < 3; ++round) {
    Reset();
    RunResult first, second;
    std::thread other([&] { second = ws_.Run({"apply"}); });
    first = ws_.Run({"apply"});
    other.join();
    for (const RunResult* run : {&first, &second}) {
      if (run->status != 0) {
        EXPECT_EQ(run->status, 1);
        EXPECT_THAT(run->err, StartsWith("Error: another orvo run is changing this workspace"));
      }
    }
    EXPECT_TRUE(first.status == 0 || second.status == 0);
    EXPECT_EQ(TreeDifferences(expected, SnapshotTreeOutsideGit(ws_.src())), "") << "round " << round;
  }
}

// orvo with `args` and its stdout on a full device.
RunResult RunToFullDevice(const Workspace& ws, const std::vector<std::string>& args) {
  RunOptions options;
  options.program = "/bin/sh";
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" >/dev/full", OrvoBinary()};
  words.insert(words.end(), args.begin(), args.end());
  return ws.Run(words, options);
}

TEST_F(WorkspaceSafetyTest, OutputThatCannotBeWrittenFailsTheRunWithOneLine) {
  const std::string line = "Error: failed to write to standard output: no space left on device\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--help"}, {"status"}, {"patch", "status"}, {"override", "list"}, {"apply"}}) {
    auto run = RunToFullDevice(ws_, args);
    EXPECT_EQ(run.status, 1) << base::JoinStrings(args, " ");
    EXPECT_EQ(run.err, line) << base::JoinStrings(args, " ");
  }
  // The apply whose output was lost did its work all the same; the next
  // one finds it done.
  TreeSnapshot applied = SnapshotTreeOutsideGit(ws_.src());
  auto again = ws_.Run({"apply"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, Not(HasSubstr("    Applying patch ")));
  EXPECT_EQ(TreeDifferences(applied, SnapshotTreeOutsideGit(ws_.src())), "");
}

// A FIFO or a link to an endless device where a patch or an override is
// expected: one error naming it, at once, and the tree as it was.
TEST_F(WorkspaceSafetyTest, OnlyRegularFilesAreReadAsPatchesAndOverrides) {
  struct Case {
    std::string entry;  // below src/orvo
    bool fifo;          // else a link to /dev/zero
    std::vector<std::string> args;
    std::string context;
  };
  const std::vector<Case> cases = {
      {"patches/x.patch", true, {"apply", "--steps", "patches"}, "failed to apply patches: "},
      {"patches/linux/z.patch", false, {"apply", "-s", "patches"}, "failed to apply patches: "},
      {"patches/x.patch", true, {"patch", "apply"}, ""},
      {"overrides/a-fifo",
       true,
       {"apply", "--steps", "overrides"},
       "failed to apply file overrides: failed to apply override overrides/a-fifo -> a-fifo: "
       "failed to read source file: "},
      {"overrides/a-zero",
       false,
       {"override", "apply"},
       "failed to apply overrides: failed to apply override overrides/a-zero -> a-zero: "
       "failed to read source file: "},
  };
  for (const Case& c : cases) {
    std::string path = ws_.orvo() + "/" + c.entry;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      fs::create_symlink("/dev/zero", path);
    }
    TreeSnapshot before = SnapshotTreeOutsideGit(ws_.src());
    std::vector<std::string> args = {"20", OrvoBinary()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.program = "timeout";
    auto run = ws_.Run(args, options);
    EXPECT_EQ(run.status, 1) << c.entry;
    EXPECT_THAT(run.err, HasSubstr("Error: " + c.context + "read " + path + ": not a regular file\n"))
        << c.entry;
    EXPECT_EQ(TreeDifferences(before, SnapshotTreeOutsideGit(ws_.src())), "") << c.entry;
    fs::remove(path);
  }
  // The reports that cannot fail name it and go on without it.
  ASSERT_EQ(::mkfifo((ws_.orvo() + "/patches/x.patch").c_str(), 0644), 0);
  for (std::vector<std::string> report :
       std::vector<std::vector<std::string>>{{"patch", "status"}, {"status"}}) {
    RunOptions options;
    options.program = "timeout";
    std::vector<std::string> args = {"20", OrvoBinary()};
    args.insert(args.end(), report.begin(), report.end());
    auto run = ws_.Run(args, options);
    EXPECT_EQ(run.status, 0) << base::JoinStrings(report, " ");
    EXPECT_THAT(run.err, HasSubstr("read " + ws_.orvo() + "/patches/x.patch: not a regular file\n"));
  }
  fs::remove(ws_.orvo() + "/patches/x.patch");

  // A patch file named on the command line is held to the same rule.
  std::string fifo = ws_.root() + "/named.patch";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  RunOptions options;
  options.program = "timeout";
  auto run = ws_.Run({"20", OrvoBinary(), "patch", "apply", fifo}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Error: read " + fifo + ": not a regular file\n"));
}

// Links inside src/ that lead elsewhere, and targets no rule may touch:
// every command refuses before it changes anything, inside or outside.
TEST(LinkEscapeTest, NothingIsWrittenOrRemovedThroughALinkOutOfSrc) {
  struct Case {
    std::string name;
    std::string symlinks;  // the configuration's symlinks section
    std::string setup;     // shell lines run in the root
    std::vector<std::string> args;
    std::string error;  // the whole stderr, with ROOT for the root
  };
  const std::string rules = "symlinks:\n  - source: components/widget\n    target: ";
  const std::vector<Case> cases = {
      {"override through a linked directory",
       "",
       "ln -s ../elsewhere src/ext && mkdir -p src/orvo/overrides/ext && "
       "echo planted > src/orvo/overrides/ext/planted.txt && echo mine > src/orvo/overrides/aaa.txt",
       {"override", "apply"},
       "Error: failed to apply overrides: failed to apply override overrides/ext/planted.txt -> "
       "ext/planted.txt: refusing to change ROOT/src/ext/planted.txt: a symbolic link on the way "
       "leads outside ROOT/src\n"},
      {"override onto a link to a file elsewhere",
       "",
       "ln -s ../elsewhere/victim/file src/linked && mkdir -p src/orvo/overrides && "
       "echo over > src/orvo/overrides/linked",
       {"apply", "--steps", "overrides"},
       "Error: failed to apply file overrides: failed to apply override overrides/linked -> linked: "
       "refusing to change ROOT/src/linked: a symbolic link on the way leads outside ROOT/src\n"},
      {"forced rule through a linked directory",
       rules + "ext/victim\n",
       "ln -s ../elsewhere src/ext",
       {"apply", "--force", "--steps", "symlinks"},
       "Error: failed to apply symlinks: refusing symlink rule components/widget -> ext/victim: "
       "refusing to change ROOT/src/ext/victim: a symbolic link on the way leads outside ROOT/src\n"},
      {"forced rule onto git's directory",
       rules + ".git\n",
       "",
       {"apply", "-f", "-s", "symlinks"},
       "Error: failed to apply symlinks: refusing symlink rule components/widget -> .git: refusing to "
       "change ROOT/src/.git: it is inside git's directory ROOT/src/.git\n"},
      {"forced rule onto the tool's directory",
       rules + "orvo\n",
       "",
       {"apply", "-f", "-s", "symlinks"},
       "Error: failed to apply symlinks: refusing symlink rule components/widget -> orvo: refusing to "
       "change ROOT/src/orvo: it is inside the tool's own directory ROOT/src/orvo\n"},
      {"patch written through a linked catalogue",
       "",
       "mv src/orvo/patches elsewhere/patches && ln -s ../../elsewhere/patches src/orvo/patches && "
       "echo changed >> src/chrome/browser/foo.cc",
       {"patch", "create", "chrome/browser/foo.cc"},
       "Error: failed to get patch path: failed to create patches directory: refusing to write "
       "ROOT/src/orvo/patches: a "
       "symbolic link on the way leads outside ROOT/src/orvo\n"},
  };
  for (const Case& c : cases) {
    Workspace ws{std::string(kMinimalConfig) + c.symlinks};
    ws.Write("chrome/browser/foo.cc", "foo\n");
    ws.Write("orvo/components/widget/BUILD.gn", "widget\n");
    ws.Write("orvo/patches/keep.patch", "");
    ws.CommitAll();
    Shell("mkdir -p elsewhere/victim && echo precious > elsewhere/victim/file", ws.root());
    if (!c.setup.empty()) Shell(c.setup, ws.root());
    TreeSnapshot before = SnapshotTreeOutsideGit(ws.root());
    auto run = ws.RunIn("src", c.args);
    EXPECT_EQ(run.status, 1) << c.name;
    std::string error = c.error;
    for (size_t at; (at = error.find("ROOT")) != std::string::npos;) error.replace(at, 4, ws.root());
    EXPECT_EQ(run.err, error) << c.name;
    EXPECT_EQ(TreeDifferences(before, SnapshotTreeOutsideGit(ws.root())), "") << c.name;
  }
}

// Temporary files a killed run left behind go with the next run that
// writes in their folder; those of a process still running, and files not
// named like ours, stay.
TEST(TemporaryLeftoversTest, NextRunInTheFolderRemovesThem) {
  Workspace ws;
  ws.AddDepotTool("gn", "exit 0");
  ws.AddDepotTool("autoninja", "exit 0");
  ws.Write("chrome/browser/foo.cc", "foo\n");
  ws.CommitAll();
  ws.Write("chrome/browser/foo.cc", "foo changed\n");
  // 999999999 is above the kernel's largest process number: that run is gone.
  const std::vector<std::string> stale = {"orvo/.orvo.yaml.orvo-tmp-999999999-Ab12Cd",
                                          "orvo/patches/.a.patch.orvo-tmp-999999999-XXXXXX",
                                          "out/Release/.args.gn.orvo-tmp-999999999-q1w2e3"};
  const std::vector<std::string> kept = {"orvo/.notes.tmp-backup", "orvo/patches/.b.patch.orvo-tmp-1-YYYYYY"};
  for (const auto& rel : stale) ws.Write(rel, "half");
  for (const auto& rel : kept) ws.Write(rel, "keep");

  ASSERT_EQ(ws.Run({"build", "release"}).status, 0);
  auto generated = ws.Run({"patch", "generate"});
  ASSERT_EQ(generated.status, 0) << generated.err;
  for (const auto& rel : stale) EXPECT_FALSE(ws.Exists(rel)) << rel;
  for (const auto& rel : kept) EXPECT_TRUE(ws.Exists(rel)) << rel;
  // And the runs left none of their own.
  EXPECT_EQ(Shell("find . -name '.*tmp-*' | sort", ws.src()),
            "./orvo/.notes.tmp-backup\n./orvo/patches/.b.patch.orvo-tmp-1-YYYYYY\n");
}

// A git stand-in first on PATH: while the file ARM exists, the first run
// that applies patches to the tree applies them, then leaves what a git
// killed half-way leaves (chrome/browser/foo.cc cut short as it was being
// written, or removed), then kills orvo's whole
// process group, itself included. Every other run is the real git's.
constexpr std::string_view kKillingGit = R"(#!/bin/sh
if [ "$1" = apply ] && [ -e "$ARM" ]; then
  # Checks and numstat listings read the tree; the rest write it.
  case " $* " in
    *" --check "*) ;;
    *" --apply "*) act=1 ;;
    *" --numstat "*) ;;
    *) act=1 ;;
  esac
  if [ -n "$act" ]; then
    rm -f "$ARM"
    "$REAL_GIT" "$@"
    if [ "$MODE" = cut ]; then
      head -c 25 chrome/browser/foo.cc > chrome/browser/foo.cc.part
      rm chrome/browser/foo.cc && mv chrome/browser/foo.cc.part chrome/browser/foo.cc
    else
      rm chrome/browser/foo.cc
    fi
    kill -KILL 0
  fi
fi
exec "$REAL_GIT" "$@"
)";

// kill -9 while git rewrites a target, in both engines: the next run puts
// the target back, says so, and ends in the tree of an uninterrupted run.
TEST_F(WorkspaceSafetyTest, NextApplyRepairsARunKilledWhileGitWrote) {
  std::string real_git = Shell("command -v git");
  real_git.pop_back();
  std::string bin = ws_.root() + "/../killing-bin";
  WriteFile(bin + "/git", kKillingGit, 0755);
  std::string arm = ws_.root() + "/../arm";

  struct Case {
    std::vector<std::string> args;
    std::string mode;
  };
  const std::string named = Patch("chrome_browser_foo.cc.patch");
  const std::vector<Case> cases = {{{"apply"}, "cut"},
                                   {{"apply"}, "gone"},
                                   {{"patch", "apply", named}, "cut"},
                                   {{"patch", "apply", named}, "gone"}};
  for (const Case& c : cases) {
    const std::string what = base::JoinStrings(c.args, " ") + " " + c.mode;
    Reset();
    auto alone = ws_.Run(c.args);
    ASSERT_EQ(alone.status, 0) << alone.err;
    TreeSnapshot expected = SnapshotTreeOutsideGit(ws_.root());
    Reset();

    RunOptions options;
    options.env = {"PATH=" + bin + ":" + Shell("printf %s \"$PATH\""), "REAL_GIT=" + real_git, "ARM=" + arm,
                   "MODE=" + c.mode};
    options.program = "setsid";
    std::vector<std::string> args = {OrvoBinary()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    WriteFile(arm, "");
    auto killed = ws_.Run(args, options);
    ASSERT_FALSE(fs::exists(arm)) << what << ": git never applied";
    EXPECT_EQ(killed.status, 128 + SIGKILL) << what;
    ASSERT_TRUE(fs::exists(ws_.orvo() + "/.apply-journal")) << what;
    EXPECT_NE(TreeDifferences(expected, SnapshotTreeOutsideGit(ws_.root())), "") << what;

    auto repaired = ws_.Run(args, options);
    ASSERT_EQ(repaired.status, 0) << what << repaired.err;
    EXPECT_THAT(repaired.out, HasSubstr("  🔧 Repaired an interrupted run: ")) << what;
    EXPECT_EQ(TreeDifferences(expected, SnapshotTreeOutsideGit(ws_.root())), "") << what;
  }
}

}  // namespace
}  // namespace orvo::testing
