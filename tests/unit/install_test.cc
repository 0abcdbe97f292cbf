/*
 * Checks version parsing and comparison on plain strings, and the file operations of an install on
 * real files in a temporary directory that each such test makes for itself. The file tests look at
 * what is left on disk as well as at the returned result: bytes, mode bits and the full directory
 * listing, which would show a forgotten temporary file. Error messages are compared as text,
 * including the paths in them, so their wording is part of what is pinned here.
 */
#include "install/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "support/temp_dir.h"

namespace orvo::install {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Sorted, because directory_iterator promises no order. Names starting with a dot are listed too,
// which is what lets the callers notice a leftover ".orvo.orvo-tmp-" file.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The mask drops the file type and keeps the permission bits together with setuid, setgid and
// sticky, so an unexpected special bit also fails a comparison. stat follows links, so a link
// reports the mode of its target.
unsigned Mode(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(InstallVersionTest, ExtractsTheFirstVersionOfThreeNumbers) {
  struct Case {
    std::string output;
    std::string version;
  };
  const Case cases[] = {
      {"orvo version 0.1.1 (commit: abc1234, built: 2025-01-01T00:00:00Z)\n", "0.1.1"},
      {"warning: something\norvo version 10.20.300\n", "10.20.300"},
      {"orvo version 1.2.3-beta\n", "1.2.3"},
      {"orvo version 1.2.3.4\n", "1.2.3"},
      // A "version" that is not followed by a version does not stop the search.
      {"version unknown; real version 2.3.4\n", "2.3.4"},
  };
  for (const Case& c : cases) {
    auto version = ExtractVersion(c.output);
    ASSERT_TRUE(version.has_value()) << c.output;
    EXPECT_EQ(*version, c.version) << c.output;
  }
}

// Each text misses the accepted form by one detail: two numbers instead of three, a capital V, a
// plural, a second space, a "v" before the digits. The error repeats the whole output, its newline
// included.
TEST(InstallVersionTest, OutputWithoutAVersionIsAnError) {
  for (std::string output : {"", "garbage\n", "orvo version 1.2\n", "orvo Version 1.2.3\n",
                             "orvo versions 1.2.3\n", "orvo version  1.2.3\n", "orvo version v1.2.3\n"}) {
    auto version = ExtractVersion(output);
    ASSERT_FALSE(version.has_value()) << output;
    EXPECT_EQ(version.error().message(), "failed to parse version from output: " + output);
  }
}

// Parts are compared as numbers, so 0.10.0 is above 0.9.0 although "1" sorts before "9" as text.
// The 20-digit major is larger than a 64-bit integer can hold, so converting the parts to built-in
// integers would break that case.
TEST(InstallVersionTest, ComparesAsNumbersMajorFirst) {
  struct Case {
    std::string a, b;
    int order;
  };
  const Case cases[] = {
      {"0.1.1", "0.1.1", 0},
      {"0.1.0", "0.1.1", -1},
      {"0.2.0", "0.1.1", 1},
      {"0.10.0", "0.9.0", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.10", "0.1.9", 1},
      {"01.002.3", "1.2.3", 0},
      {"99999999999999999999.0.0", "9999999999999999999.0.0", 1},
      // Pre-release and build suffixes do not count.
      {"0.1.1-dev", "0.1.1", 0},
      {"0.1.1+abc", "0.1.2", -1},
      // Anything that is not three numbers sorts below every version.
      {"dev", "0.0.0", -1},
      {"1.2", "0.0.1", -1},
      {"1.2.3.4", "0.0.1", -1},
      {"1.2.3x", "0.0.1", -1},
      {"dev", "unknown", 0},
  };
  for (const Case& c : cases) {
    int order = CompareVersions(c.a, c.b);
    // Only the sign of the result is pinned: 7 becomes 1 - 0 = 1 and -7 becomes 0 - 1 = -1.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, and equal versions must stay 0 both ways.
    int reverse = CompareVersions(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(MkdirAllTest, CreatesMissingAncestorsWith0755) {
  TempDir tmp;
  // The umask belongs to the whole process and would otherwise make the modes depend on who runs
  // the test. It is put back before the first ASSERT, since a failing ASSERT returns at once and
  // would leave it changed for later tests.
  mode_t old_mask = ::umask(022);
  auto made = orvo::base::MkdirAll(tmp.Path("a/b/c"));
  auto again = orvo::base::MkdirAll(tmp.Path("a/b/c"));
  ::umask(old_mask);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_TRUE(again.has_value());
  EXPECT_EQ(Mode(tmp.Path("a")), 0755u);
  EXPECT_EQ(Mode(tmp.Path("a/b/c")), 0755u);

  WriteFile(tmp.Path("file"), "x");
  auto blocked = orvo::base::MkdirAll(tmp.Path("file/bin"));
  ASSERT_FALSE(blocked.has_value());
  // The message names the ancestor in the way.
  EXPECT_EQ(blocked.error().message(), "mkdir " + tmp.Path("file") + ": not a directory");
  // Here the file is the last component itself: an existing path counts as success only when it is
  // a directory.
  auto taken = orvo::base::MkdirAll(tmp.Path("file"));
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message(), "mkdir " + tmp.Path("file") + ": not a directory");
}

TEST(InstallFilesTest, InstallFileCopiesBytesAndModeAndLeavesNoTemporaryFile) {
  TempDir tmp;
  // 0750 differs from the usual 0755, so a fixed mode in place of the copied one would be noticed.
  WriteFile(tmp.Path("src/tool"), "new tool\n", 0750);
  testing::MakeDirs(tmp.Path("bin"));
  auto installed = InstallFile(tmp.Path("src/tool"), tmp.Path("bin/orvo"));
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  EXPECT_EQ(ReadFile(tmp.Path("bin/orvo")), "new tool\n");
  EXPECT_EQ(Mode(tmp.Path("bin/orvo")), 0750u);
  EXPECT_EQ(Entries(tmp.Path("bin")), std::vector<std::string>{"orvo"});
  EXPECT_EQ(ReadFile(tmp.Path("src/tool")), "new tool\n");
}

TEST(InstallFilesTest, InstallFileNeverTruncatesTheFileItReplaces) {
  TempDir tmp;
  WriteFile(tmp.Path("tool"), "new tool\n", 0755);
  WriteFile(tmp.Path("bin/orvo"), "old tool\n", 0755);
  // A reader of the old copy (a running program, say) keeps seeing it whole.
  int reader = ::open(tmp.Path("bin/orvo").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  auto installed = InstallFile(tmp.Path("tool"), tmp.Path("bin/orvo"));
  char buffer[64] = {};
  // The descriptor was opened before the install and still refers to the old file. Replacing the
  // directory entry by a rename leaves that file intact; writing into it in place would show up in
  // this read.
  ssize_t n = ::pread(reader, buffer, sizeof buffer, 0);
  ::close(reader);
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  // pread returns -1 on failure; the check keeps that from becoming a huge size_t length.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "old tool\n");
  EXPECT_EQ(ReadFile(tmp.Path("bin/orvo")), "new tool\n");

  // Onto itself: the bytes survive.
  auto itself = InstallFile(tmp.Path("bin/orvo"), tmp.Path("bin/orvo"));
  ASSERT_TRUE(itself.has_value()) << itself.error().message();
  EXPECT_EQ(ReadFile(tmp.Path("bin/orvo")), "new tool\n");
  EXPECT_EQ(Entries(tmp.Path("bin")), std::vector<std::string>{"orvo"});
}

TEST(InstallFilesTest, FailedInstallRemovesItsTemporaryFile) {
  TempDir tmp;
  WriteFile(tmp.Path("tool"), "new tool\n", 0755);
  // A directory at the destination makes the final rename fail, which happens after the temporary
  // file exists, so its removal is really exercised.
  WriteFile(tmp.Path("bin/orvo/keep"), "kept\n");
  auto installed = InstallFile(tmp.Path("tool"), tmp.Path("bin/orvo"));
  ASSERT_FALSE(installed.has_value());
  // The end of the temporary name is not pinned, so the message is checked from both sides of it.
  EXPECT_TRUE(installed.error().message().starts_with("rename " + tmp.Path("bin/.orvo.orvo-tmp-")))
      << installed.error().message();
  EXPECT_TRUE(installed.error().message().ends_with(" " + tmp.Path("bin/orvo") + ": is a directory"))
      << installed.error().message();
  EXPECT_EQ(Entries(tmp.Path("bin")), std::vector<std::string>{"orvo"});
  EXPECT_EQ(ReadFile(tmp.Path("bin/orvo/keep")), "kept\n");

  auto missing = InstallFile(tmp.Path("nothing"), tmp.Path("bin/other"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "open " + tmp.Path("nothing") + ": no such file or directory");
  EXPECT_EQ(Entries(tmp.Path("bin")), std::vector<std::string>{"orvo"});
}

TEST(InstallFilesTest, MoveFileRenamesOrLeavesBothAlone) {
  TempDir tmp;
  WriteFile(tmp.Path("tool"), "new tool\n", 0755);
  WriteFile(tmp.Path("bin/orvo"), "old tool\n", 0755);
  auto moved = MoveFile(tmp.Path("tool"), tmp.Path("bin/orvo"));
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_FALSE(std::filesystem::exists(tmp.Path("tool")));
  EXPECT_EQ(ReadFile(tmp.Path("bin/orvo")), "new tool\n");

  // The first move took the source away, so this one has nothing to rename and must leave the
  // destination as it was.
  auto missing = MoveFile(tmp.Path("tool"), tmp.Path("bin/orvo"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "rename " + tmp.Path("tool") + " " + tmp.Path("bin/orvo") + ": no such file or directory");
  EXPECT_EQ(ReadFile(tmp.Path("bin/orvo")), "new tool\n");
}

TEST(InstallFilesTest, SameFileFollowsLinks) {
  TempDir tmp;
  WriteFile(tmp.Path("a"), "x");
  WriteFile(tmp.Path("b"), "x");
  ASSERT_EQ(::symlink(tmp.Path("a").c_str(), tmp.Path("link").c_str()), 0);
  ASSERT_EQ(::link(tmp.Path("a").c_str(), tmp.Path("hard").c_str()), 0);
  EXPECT_TRUE(SameFile(tmp.Path("a"), tmp.Path("link")));
  EXPECT_TRUE(SameFile(tmp.Path("hard"), tmp.Path("a")));
  // Both files hold "x": identity decides, not content.
  EXPECT_FALSE(SameFile(tmp.Path("a"), tmp.Path("b")));
  // A path that cannot be found gives false, not an error.
  EXPECT_FALSE(SameFile(tmp.Path("a"), tmp.Path("missing")));
}

TEST(InstallFilesTest, ExecutablePathIsTheRunningProgram) {
  auto path = ExecutablePath();
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_TRUE(path->starts_with("/")) << *path;
  // On Linux /proc/self/exe is a link to the running binary, so comparing files rather than
  // strings allows for a different spelling of the path.
  EXPECT_TRUE(SameFile(*path, "/proc/self/exe")) << *path;
}

}  // namespace
}  // namespace orvo::install
