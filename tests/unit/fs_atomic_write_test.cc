/*
 * Exercises WriteFileAtomically on real files in a temporary directory: plain replacement, writing
 * through a symbolic link, and failures at the write and rename steps. Besides the content, the
 * tests list the directory, where a leftover temporary file would appear as an extra name. Write
 * failures are forced by lowering a process-wide limit, so that object lives in an inner scope
 * which ends before the results are checked.
 */
#include "base/fs.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::base {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ReadFile;
using orvo::testing::TempDir;
using orvo::testing::WriteFile;

// Sorted because directory iteration has no guaranteed order; subdirectories are listed but not
// entered.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  return st.st_mode & 07777;
}

// Lowers the file-size limit for the life of the object; writes beyond it
// fail with EFBIG (the signal that would kill us is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignored before the limit drops and restored after it is raised again, so no write in between
    // can kill the process.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowering just the soft limit lets the destructor raise it again without privileges.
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
  WriteFile(file, "a much longer previous content\n", 0600);
  // The mode passed differs from the file's 0600, so the check below shows that the existing mode
  // wins.
  ASSERT_TRUE(WriteFileAtomically(file, "new", 0644));
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"VERSION"});
}

TEST(WriteFileAtomicallyTest, FollowsSymbolicLinks) {
  TempDir tmp;
  WriteFile(tmp.Path("real/args.gn"), "old");
  fs::create_directories(tmp.Path("out"));
  // A relative target resolves from the link's own directory, out/, not from the working
  // directory.
  fs::create_symlink("../real/args.gn", tmp.Path("out/args.gn"));

  ASSERT_TRUE(WriteFileAtomically(tmp.Path("out/args.gn"), "new", 0666));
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
    // A limit of 0 still allows an empty file to be created, so the listing also shows that none
    // stays behind.
    FileSizeLimit limit(0);
    written = WriteFileAtomically(tmp.Path("args.gn"), "x", 0666);
  }
  ASSERT_FALSE(written);
  EXPECT_TRUE(Entries(tmp.path()).empty());
}

TEST(WriteFileAtomicallyTest, DirectoryInTheWayIsAnErrorAndStays) {
  TempDir tmp;
  const std::string file = tmp.Path("args.gn");
  // A non-empty directory makes the final rename fail, after the new content has been written; the
  // listing below proves that content was removed.
  fs::create_directories(file + "/inner");
  auto written = WriteFileAtomically(file, "x", 0666);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "rename " + file + ": is a directory");
  EXPECT_TRUE(fs::is_directory(file + "/inner"));
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"args.gn"});
}

}  // namespace
}  // namespace orvo::base
