#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "version/chromium_version.h"

namespace orvo::version {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kCommented = R"(# Orvo project configuration
project:
  name: Orvo   # shown in the status report

gn_args:
  is_official_build: false
  enable_nacl: no
  target_cpu: "x64"

build:
  os:
    linux:
      chromium_version: "140.0.7339.80"
      orvo_version: 1.0.0.0
    darwin:
      chromium_version: 140.0.7339.80
      orvo_version: 1.0.0.0
  variant:
    release:
      gn_args:
        symbol_level: 0

symlinks:
  - source: branding/logo.png
    target: chrome/app/logo.png
)";

constexpr const char* kCommentedPinned = R"(build:
    os:
        darwin:
            chromium_version: 140.0.7339.80
            orvo_version: 1.0.0.0
        linux:
            chromium_version: 141.0.7390.54
            orvo_version: 1.0.0.0
    variant:
        release:
            gn_args:
                symbol_level: 0
gn_args:
    enable_nacl: no
    is_official_build: false
    target_cpu: x64
project:
    name: Orvo
symlinks:
    - source: branding/logo.png
      target: chrome/app/logo.png
)";

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PinTest, RewritesTheWholeFileWithThePinChanged) {
  TempDir tmp;
  std::string path = tmp.Path("orvo.yaml");
  WriteFile(path, kCommented);
  ASSERT_TRUE(UpdateChromiumVersionInConfig(path, "141.0.7390.54", "linux"));
  EXPECT_EQ(ReadFile(path), kCommentedPinned);
}

TEST(PinTest, AddsAMissingPinAndRewritesWithoutAnOsMapping) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"pin key missing", "build:\n  os:\n    linux:\n      orvo_version: 1.0.0.0\n",
       "build:\n    os:\n        linux:\n            chromium_version: 2.0.0.0\n            orvo_version: 1.0.0.0\n"},
      {"no os mapping: rewritten unchanged", "z: 1\nbuild:\n  variant: {}\n",
       "build:\n    variant: {}\nz: 1\n"},
      {"os is not a mapping: rewritten unchanged", "build:\n  os: [linux]\n", "build:\n    os:\n        - linux\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string path = tmp.Path("orvo.yaml");
    WriteFile(path, c.input);
    auto updated = UpdateChromiumVersionInConfig(path, "2.0.0.0", "linux");
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(ReadFile(path), c.output);
  }
}

TEST(PinTest, RefusedFilesStayAsTheyWere) {
  struct Case {
    const char* name;
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {"no build mapping", "project:\n  name: x\n", "invalid config structure: project section not found"},
      {"empty file", "", "invalid config structure: project section not found"},
      {"build is a list", "build: [a]\n", "invalid config structure: project section not found"},
      {"os lacks the target", "build:\n  os:\n    darwin:\n      chromium_version: 1.2.3.4\n",
       "invalid config structure: build section not found"},
      {"target entry is not a mapping", "build:\n  os:\n    linux: 1.2.3.4\n",
       "invalid config structure: build section not found"},
      {"malformed YAML", "build: [\n", "failed to parse YAML: line 2, column 1: "},
      {"duplicate key", "build:\n  os: {}\n  os: {}\n", "failed to parse YAML: line 3: mapping key \"os\" already defined"},
      {"document is a list", "- build\n", "failed to parse YAML: the document is not a mapping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string path = tmp.Path("orvo.yaml");
    WriteFile(path, c.input);
    auto updated = UpdateChromiumVersionInConfig(path, "2.0.0.0", "linux");
    ASSERT_FALSE(updated);
    EXPECT_TRUE(updated.error().message().starts_with(c.error)) << updated.error().message();
    EXPECT_EQ(ReadFile(path), c.input);
    EXPECT_EQ(Listing(tmp.path()), std::vector<std::string>{"orvo.yaml"});
  }
}

TEST(PinTest, MissingFileIsAReadError) {
  TempDir tmp;
  auto updated = UpdateChromiumVersionInConfig(tmp.Path("orvo.yaml"), "2.0.0.0", "linux");
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().message(),
            "failed to read config file: open " + tmp.Path("orvo.yaml") + ": no such file or directory");
}

TEST(PinTest, KeepsPermissionBitsAndFollowsASymlink) {
  TempDir tmp;
  std::string real = tmp.Path("shared/orvo.yaml");
  WriteFile(real, "build:\n  os:\n    linux:\n      chromium_version: 1.0.0.0\n", 0640);
  std::string link = tmp.Path("orvo.yaml");
  std::filesystem::create_symlink("shared/orvo.yaml", link);

  ASSERT_TRUE(UpdateChromiumVersionInConfig(link, "2.0.0.0", "linux"));

  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "build:\n    os:\n        linux:\n            chromium_version: 2.0.0.0\n");
  EXPECT_EQ(ModeOf(real), 0640u);
  EXPECT_EQ(Listing(tmp.Path("shared")), std::vector<std::string>{"orvo.yaml"});
}

// A write that fails half-way (here: the file-size limit, which holds even
// for root) must leave the old configuration whole, not a truncated one.
TEST(PinTest, FailedWriteLeavesTheOldFileWhole) {
  TempDir tmp;
  std::string path = tmp.Path("orvo.yaml");
  WriteFile(path, kCommented);

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto updated = UpdateChromiumVersionInConfig(path, "141.0.7390.54", "linux");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(updated);
  EXPECT_TRUE(updated.error().message().starts_with("failed to write config file: write ")) << updated.error().message();
  EXPECT_TRUE(updated.error().message().ends_with(": file too large")) << updated.error().message();
  EXPECT_EQ(ReadFile(path), kCommented);
  EXPECT_EQ(Listing(tmp.path()), std::vector<std::string>{"orvo.yaml"});
}

}  // namespace
}  // namespace orvo::version
