/*
 * Checks that WriteFileAtomically either replaces a file whole or leaves the old one as it was,
 * and that its temporary files do not stay behind. The other tests cover those temporaries: a name
 * that carries the process number, the sweep of leftovers from dead processes, TemporaryFile's
 * clean-up by destructor or by signal, and the nameless file from FileHolding. Tests work in a
 * TempDir of their own and mostly compare its full listing, so a stray file fails them.
 */
#include "base/atomic_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::base {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ReadFile;
using orvo::testing::TempDir;
using orvo::testing::WriteFile;

// Sorted because directory_iterator promises no order. Hidden names are included, which matters
// here: the temporaries start with a dot.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type.
  return st.st_mode & 07777;
}

// Lowers the file-size limit for the life of the object; writes beyond it
// fail with EFBIG (the signal that would kill us is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Must come before the limit drops: by default SIGXFSZ ends the process, and the write could
    // not return EFBIG.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Just the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

TEST(WriteFileAtomicallyTest, ReplacesContentAndKeepsExistingMode) {
  TempDir tmp;
  const std::string file = tmp.Path("VERSION");
  // The old content is longer than the new, so a leftover tail would show, and its mode differs
  // from the 0644 passed below, so the test can tell which one wins.
  WriteFile(file, "a much longer previous content\n", 0600);
  ASSERT_TRUE(WriteFileAtomically(file, "new", 0644));
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"VERSION"});
}

TEST(WriteFileAtomicallyTest, FollowsSymbolicLinks) {
  TempDir tmp;
  WriteFile(tmp.Path("real/args.gn"), "old");
  fs::create_directories(tmp.Path("out"));
  // The relative target is resolved from out/, the link's own folder, and not from the working
  // directory.
  fs::create_symlink("../real/args.gn", tmp.Path("out/args.gn"));

  ASSERT_TRUE(WriteFileAtomically(tmp.Path("out/args.gn"), "new", 0666));
  // Renaming over the link would turn it into a plain file and leave real/args.gn old.
  EXPECT_TRUE(fs::is_symlink(tmp.Path("out/args.gn")));
  EXPECT_EQ(ReadFile(tmp.Path("real/args.gn")), "new");
  EXPECT_EQ(Entries(tmp.Path("real")), std::vector<std::string>{"args.gn"});
}

TEST(WriteFileAtomicallyTest, FailedWriteKeepsThePreviousFile) {
  TempDir tmp;
  const std::string file = tmp.Path("args.gn");
  WriteFile(file, "is_debug = false\n");

  Status written;
  {
    // The first 16 of 1000 bytes fit, so the write fails partway. The block restores the limit
    // before the checks run.
    FileSizeLimit limit(16);
    written = WriteFileAtomically(file, std::string(1000, '#'), 0666);
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "write " + file + ": file too large");
  EXPECT_EQ(ReadFile(file), "is_debug = false\n");
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"args.gn"});
}

TEST(WriteFileAtomicallyTest, FailedWriteCreatesNothing) {
  TempDir tmp;
  Status written;
  {
    FileSizeLimit limit(0);
    written = WriteFileAtomically(tmp.Path("args.gn"), "x", 0666);
  }
  ASSERT_FALSE(written);
  EXPECT_TRUE(Entries(tmp.path()).empty());
}

TEST(WriteFileAtomicallyTest, DirectoryInTheWayIsAnErrorAndStays) {
  TempDir tmp;
  const std::string file = tmp.Path("args.gn");
  // The inner folder shows that the directory was neither replaced nor emptied.
  fs::create_directories(file + "/inner");
  auto written = WriteFileAtomically(file, "x", 0666);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "rename " + file + ": is a directory");
  EXPECT_TRUE(fs::is_directory(file + "/inner"));
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"args.gn"});
}

// A process number no process can have (above the kernel's largest).
constexpr long kGonePid = 999999999;

TEST(TemporaryNameTest, CarriesTheToolAndTheProcess) {
  std::string name = TemporaryName("orvo.yaml");
  EXPECT_TRUE(name.starts_with(fmt::format(".orvo.yaml.orvo-tmp-{}-", ::getpid()))) << name;
  EXPECT_EQ(TemporaryOwner(name), ::getpid());
  EXPECT_FALSE(IsStaleTemporary(name));  // ours, and we run

  // Names a user may give their own files, and near misses of the pattern.
  for (std::string_view other :
       {".notes.tmp-backup", ".orvo.yaml.tmp-Ab12Cd", "orvo.yaml.orvo-tmp-12-Ab12Cd", ".orvo-tmp-12-Ab12Cd",
        ".x.orvo-tmp-0-Ab12Cd", ".x.orvo-tmp--Ab12Cd", ".x.orvo-tmp-12-Ab1", ".x.orvo-tmp-12-Ab12C_",
        ".x.orvo-tmp-1x2-Ab12Cd", ".x.orvo-tmp-12-Ab12Cd.bak"}) {
    // In order, after the two user names: no leading dot, no file name before the tag, process 0,
    // no process number, a suffix too short, a suffix with an underscore, a letter in the number,
    // and text after the suffix.
    EXPECT_EQ(TemporaryOwner(other), std::nullopt) << other;
    EXPECT_FALSE(IsStaleTemporary(other)) << other;
  }
  EXPECT_EQ(TemporaryOwner(".x.orvo-tmp-12-Ab12Cd"), 12);
  EXPECT_TRUE(IsStaleTemporary(fmt::format(".x.orvo-tmp-{}-Ab12Cd", kGonePid)));
  EXPECT_FALSE(IsStaleTemporary(".x.orvo-tmp-1-Ab12Cd"));  // init runs
}

TEST(RemoveStaleTemporariesTest, RemovesOnlyFilesOfOurPatternWhoseProcessIsGone) {
  TempDir tmp;
  const std::string gone = fmt::format(".a.orvo-tmp-{}-Ab12Cd", kGonePid);
  const std::vector<std::string> kept = {
      ".notes.tmp-backup",                               // the user's
      ".b.orvo-tmp-1-Ab12Cd",                            // a live process's
      fmt::format(".c.orvo-tmp-{}-Ab12Cd", ::getpid()),  // ours
      fmt::format(".d.orvo-tmp-{}-Ab12C", kGonePid),     // not the pattern
  };
  WriteFile(tmp.Path(gone), "half");
  for (const auto& name : kept) WriteFile(tmp.Path(name), "keep");
  // The name matches and the process is gone, but a directory must be left alone.
  fs::create_directory(tmp.Path(fmt::format(".e.orvo-tmp-{}-Ab12Cd", kGonePid)));  // not a file

  RemoveStaleTemporaries(tmp.path());
  std::vector<std::string> expected = kept;
  expected.push_back(fmt::format(".e.orvo-tmp-{}-Ab12Cd", kGonePid));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(tmp.path()), expected);
}

TEST(TemporaryFileTest, GoneUnlessRenamedOrReleased) {
  TempDir tmp;
  {
    TemporaryFile dropped(tmp.path(), "a");
    ASSERT_GE(dropped.fd(), 0);
    EXPECT_TRUE(fs::exists(dropped.path()));
    EXPECT_EQ(TemporaryOwner(dropped.name()), ::getpid());
    TemporaryFile renamed(tmp.path(), "b");
    EXPECT_EQ(renamed.RenameOver("b"), 0);
    TemporaryFile released(tmp.path(), "c");
    // After Release the destructor leaves the file alone, and the test renames it itself.
    // `dropped` has neither call and vanishes at the end of the block.
    released.Release();
    ASSERT_EQ(::rename(released.path().c_str(), tmp.Path("c").c_str()), 0);
  }
  EXPECT_EQ(Entries(tmp.path()), (std::vector<std::string>{"b", "c"}));

  // A failed creation does not throw: the descriptor is -1 and the errno value is kept.
  TemporaryFile failed(tmp.Path("missing"), "d");
  EXPECT_EQ(failed.fd(), -1);
  EXPECT_EQ(failed.error(), ENOENT);
}

// In a child process: a signal that ends it removes the temporary file it
// holds, and still ends it by that signal.
TEST(TemporaryFileTest, RemovedWhenASignalEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    TempDir tmp;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Neither a fatal signal nor _exit runs destructors, so the signal handling has to remove
      // this file. If the signal did not end the child, _exit(0) would make WIFSIGNALED false
      // below.
      TemporaryFile file(tmp.path(), "x");
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << sig;
  }
}

TEST(FileHoldingTest, ReadsBackFromItsStartAndLeavesNoName) {
  TempDir tmp;
  auto file = FileHolding("ids\n", tmp.path());
  ASSERT_TRUE(file) << file.error().message();
  char buffer[8] = {};
  // No seek comes first, so 4 bytes show that the descriptor already stands at the start. The
  // zeroed buffer of 8 leaves a terminator after them.
  EXPECT_EQ(::read(file->get(), buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer), "ids\n");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace orvo::base
