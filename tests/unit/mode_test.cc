/*
 * Builds small directory trees, moves the process into each one and checks which mode, config path
 * or error text detection gives. The working directory and PWD belong to the whole process, so
 * both are saved first and put back after the loop.
 */
#include "mode/mode.h"

#include <unistd.h>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::mode {
namespace {

using testing::MakeDirs;
using testing::TempDir;
using testing::WriteFile;

TEST(DetectWorkingModeTest, LooksAtTheWorkingDirectoryOnly) {
  struct Case {
    std::string cwd;
    std::string mode;    // "" for an error
    std::string detail;  // config path or error text
  };
  const std::string general = "orvo CLI must be run from orvo/ directory or chromium/src/ directory";
  const Case cases[] = {
      {"ws/src/orvo", kOrvoDirectory, "orvo.yaml"},
      {"ws/src", kChromiumSrc, "orvo/orvo.yaml"},
      {"bare/src/orvo", "", "orvo.yaml not found in orvo/ directory"},
      {"bare/src", "", general},
      {"ws/src/orvo/patches", "", general},
      {"ws", "", general},
      {"odd/ORVO", "", general},
  };
  TempDir tmp;
  WriteFile(tmp.Path("ws/src/orvo/orvo.yaml"), "");
  MakeDirs(tmp.Path("ws/src/orvo/patches"));
  MakeDirs(tmp.Path("bare/src/orvo"));
  // The directory name is compared with case: this one holds a config file and still gets the
  // general error.
  WriteFile(tmp.Path("odd/ORVO/orvo.yaml"), "");

  char* saved = getcwd(nullptr, 0);
  const char* pwd = getenv("PWD");
  std::string saved_pwd = pwd ? pwd : "";
  // chdir leaves PWD as it was, so a value kept from the start would name another directory than
  // the one under test.
  unsetenv("PWD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd);
    ASSERT_EQ(chdir(tmp.Path(c.cwd).c_str()), 0);
    auto got = DetectWorkingMode();
    if (c.mode.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.detail);
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(got->mode, c.mode);
      EXPECT_EQ(got->config_path, c.detail);
    }
  }
  EXPECT_EQ(chdir(saved), 0);
  free(saved);
  if (pwd) setenv("PWD", saved_pwd.c_str(), 1);
}

}  // namespace
}  // namespace orvo::mode
