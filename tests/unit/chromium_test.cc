/*
 * Runs the Chromium setup against a shell script in place of gclient, so nothing is fetched. The
 * script reports back through a log file and takes its exit status from the environment.
 * Environment, working directory and cached configuration outlive a single test, so the fixture
 * resets them around each case.
 */
#include "chromium/chromium.h"

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "config/config.h"
#include "dir/dir.h"
#include "settings/remotes.h"
#include "support/temp_dir.h"

namespace orvo::chromium {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Gives an empty string when the directory cannot be determined.
std::string Getcwd() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A workspace with orvo.yaml and a private depot_tools whose gclient
// records its argv and working directory and exits with $STUB_EXIT.
class SetupChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.Path("root");
    std::string src = root_ + "/src";
    dir::SetDirectoriesForTesting({root_, src, src + "/orvo"});
    // Drops a configuration cached by an earlier test, so that the orvo.yaml written next is the
    // one read.
    config::ResetCacheForTesting();
    WriteFile(src + "/orvo/orvo.yaml",
              "project:\n  name: x\nbuild:\n  os:\n    linux:\n      chromium_version: 1.2.3.4\n"
              "      orvo_version: 1.0.0.0\n");
    std::string depot_tools = src + "/orvo/third_party/depot_tools";
    WriteFile(depot_tools + "/gn", "#!/bin/sh\n", 0755);
    // The mode makes the script executable. Without STUB_EXIT it exits with 0, and appending to
    // the log makes a repeated call visible.
    WriteFile(depot_tools + "/gclient",
              "#!/bin/sh\necho \"$* in $(pwd)\" >> \"$STUB_LOG\"\nexit ${STUB_EXIT:-0}\n", 0755);
    ::setenv("STUB_LOG", tmp_.Path("log").c_str(), 1);
    ::unsetenv("STUB_EXIT");
    start_ = Getcwd();
  }
  void TearDown() override {
    ::unsetenv("STUB_LOG");
    ::unsetenv("STUB_EXIT");
    config::ResetCacheForTesting();
    // Returns to the starting directory even if the tested code did not, so later tests are
    // unaffected.
    ASSERT_EQ(::chdir(start_.c_str()), 0);
  }

  TempDir tmp_;
  std::string root_, start_;
};

TEST_F(SetupChromiumTest, RunsGclientInTheRootAndComesBack) {
  ::testing::internal::CaptureStdout();
  auto status = SetupChromium(root_);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(out,
            "🌐 Setting up Chromium source...\n"
            "   Creating .gclient configuration...\n"
            "   Fetching Chromium source (this may take a while)...\n"
            "   ✅ Chromium source fetched successfully\n");
  // The exact match shows one single call, with chromium_version from orvo.yaml as the revision
  // and the root as working directory.
  EXPECT_EQ(ReadFile(tmp_.Path("log")), "sync --revision=1.2.3.4 in " + root_ + "\n");
  EXPECT_EQ(Getcwd(), start_);
}

TEST_F(SetupChromiumTest, FailingGclientStillRestoresTheWorkingDirectory) {
  // An existing file makes the last check meaningful: its content must be replaced even though the
  // fetch fails.
  WriteFile(root_ + "/.gclient", "an older file\n");
  ::setenv("STUB_EXIT", "4", 1);
  ::testing::internal::CaptureStdout();
  auto status = SetupChromium(root_);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "failed to fetch Chromium source: exit status 4");
  EXPECT_EQ(Getcwd(), start_);
  // The .gclient written before the run stays, replacing the older one.
  EXPECT_EQ(ReadFile(root_ + "/.gclient"), GclientFileContent(settings::ChromiumRepoURL()));
}

}  // namespace
}  // namespace orvo::chromium
