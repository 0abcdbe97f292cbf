/*
 * Checks an atomic file write by its visible results: content, permission bits, links kept, and no
 * stray names left next to the target. Each case works on real files in its own temporary
 * directory, and two of them list that directory at the end, where a forgotten temporary would
 * show as an extra name.
 */
#include "base/atomic_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "support/temp_dir.h"

namespace orvo::base {
namespace {

using orvo::testing::ReadFile;
using orvo::testing::TempDir;
using orvo::testing::WriteFile;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  return st.st_mode & 07777;
}

TEST(AtomicWriteTest, NewFileGetsTheModeAndExistingOneKeepsItsBits) {
  TempDir temp;
  // The umask belongs to the whole process, so it is pinned for the sum below, 0666 & ~022 = 0644,
  // and restored after the second write.
  mode_t old_mask = ::umask(022);
  std::string fresh = temp.Path("fresh.patch");
  ASSERT_TRUE(WriteFileAtomically(fresh, "one\n", 0666));
  EXPECT_EQ(ReadFile(fresh), "one\n");
  EXPECT_EQ(ModeOf(fresh), 0644u);

  std::string existing = temp.Path("existing.patch");
  WriteFile(existing, "a much longer old content\n", 0600);
  ASSERT_TRUE(WriteFileAtomically(existing, "new\n"));
  ::umask(old_mask);
  EXPECT_EQ(ReadFile(existing), "new\n");
  EXPECT_EQ(ModeOf(existing), 0600u);
  EXPECT_EQ(*ReadDirNames(temp.path()), (std::vector<std::string>{"existing.patch", "fresh.patch"}));
}

TEST(AtomicWriteTest, LinkIsFollowedAndKept) {
  TempDir temp;
  WriteFile(temp.Path("real/file"), "old\n");
  ASSERT_EQ(::symlink("real/file", temp.Path("link").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(temp.Path("link"), "new\n"));
  EXPECT_EQ(ReadFile(temp.Path("real/file")), "new\n");
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a regular file.
  ASSERT_EQ(::lstat(temp.Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(AtomicWriteTest, FailureLeavesTheOldFileAndNoTemporary) {
  TempDir temp;
  auto missing = WriteFileAtomically(temp.Path("no/such/dir/x"), "data");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + temp.Path("no/such/dir/x") + ": no such file or directory");

  // A directory in the way: the rename fails and the temporary goes away.
  WriteFile(temp.Path("dir/inside"), "kept\n");
  auto blocked = WriteFileAtomically(temp.Path("dir"), "data");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "rename " + temp.Path("dir") + ": is a directory");
  EXPECT_EQ(*ReadDirNames(temp.path()), (std::vector<std::string>{"dir"}));
  EXPECT_EQ(ReadFile(temp.Path("dir/inside")), "kept\n");
}

}  // namespace
}  // namespace orvo::base
