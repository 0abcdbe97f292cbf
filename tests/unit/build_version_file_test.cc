/*
 * Follows a version from the configuration to the VERSION file: first the conversion of the text
 * into four lines, then the lookup by target OS, the printed summary and the write. The fixture
 * redirects the program's directories into a temporary tree before anything is resolved, so the
 * writes land there. Failures are checked for their message and for what they leave on disk.
 */
#include "build/version_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "dir/dir.h"
#include "support/temp_dir.h"

namespace orvo::build {
namespace {

using orvo::testing::ReadFile;
using orvo::testing::TempDir;

TEST(VersionFileContentTest, FourNumbersWithoutLeadingZeros) {
  struct Case {
    const char* version;
    const char* want;
  };
  // Leading zeros do not mean octal: 07339 gives 7339 and 080 gives 80. The largest signed 64-bit
  // value is still accepted, and the last line has no newline.
  const Case cases[] = {
      {"1.2.3.4", "MAJOR=1\nMINOR=2\nBUILD=3\nPATCH=4"},
      {"140.0.07339.080", "MAJOR=140\nMINOR=0\nBUILD=7339\nPATCH=80"},
      {"0.0.0.0", "MAJOR=0\nMINOR=0\nBUILD=0\nPATCH=0"},
      {"9223372036854775807.1.1.1", "MAJOR=9223372036854775807\nMINOR=1\nBUILD=1\nPATCH=1"},
  };
  for (const auto& c : cases) {
    auto content = VersionFileContent(c.version);
    ASSERT_TRUE(content) << c.version << ": " << content.error().message();
    EXPECT_EQ(*content, c.want);
  }
}

TEST(VersionFileContentTest, RefusesWhatIsNotFourIntegers) {
  struct Case {
    const char* version;
    const char* error;
  };
  // The first number is one above the signed 64-bit maximum. The others run out of input after
  // three numbers, have a letter in place of a number, and have a dash where a dot belongs.
  const Case cases[] = {
      {"9223372036854775808.0.0.0", "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"1.2.3", "unexpected EOF"},
      {"1.2.x.4", "expected integer"},
      {"1-2.3.4", "input does not match format"},
  };
  for (const auto& c : cases) {
    auto content = VersionFileContent(c.version);
    ASSERT_FALSE(content) << c.version;
    EXPECT_EQ(content.error().message(), c.error);
  }
}

class WriteVersionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order is root, source directory, orvo directory; VersionPath() relies on the third.
    dir::SetDirectoriesForTesting({tmp_.path(), tmp_.Path("src"), tmp_.Path("src/orvo")});
    std::filesystem::create_directories(tmp_.Path("src/orvo"));
  }

  config::Config WithLinux(const std::string& orvo_version) {
    config::Config config;
    config.Project.Name = "test";
    config::BuildConfig entry;
    entry.ChromiumVersion = "140.0.7339.80";
    entry.OrvoVersion = orvo_version;
    // Only linux gets an entry, so a lookup for another OS fails.
    config.Build.OS["linux"] = entry;
    return config;
  }

  // Resolves the version file as a build does, writes it, and returns what
  // was printed.
  std::string Write(const config::Config& config, const std::string& os, Status& result) {
    ::testing::internal::CaptureStdout();
    auto file = VersionFileFor(config, os);
    // A failed lookup skips the write and becomes the same kind of result, so callers check one
    // Status for both steps.
    result = file ? WriteVersionFile(*file) : Status(Fail(file.error()));
    // Text still in the stdio buffer has to reach the redirected output before the capture is
    // read.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  std::string VersionPath() const { return tmp_.Path("src/orvo/VERSION"); }

  TempDir tmp_;
};

TEST_F(WriteVersionFileTest, PrintsVersionsAndWritesTheFile) {
  Status result;
  std::string printed = Write(WithLinux("1.2.3.4"), "linux", result);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(printed, "   Chromium Version: 140.0.7339.80\n   Orvo Version: 1.2.3.4\n");
  EXPECT_EQ(ReadFile(VersionPath()), "MAJOR=1\nMINOR=2\nBUILD=3\nPATCH=4");
}

TEST_F(WriteVersionFileTest, MissingOSEntryWritesNothing) {
  Status result;
  std::string printed = Write(WithLinux("1.2.3.4"), "darwin", result);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "no build configuration found for target OS: darwin");
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(std::filesystem::exists(VersionPath()));
}

TEST_F(WriteVersionFileTest, UnreadableVersionKeepsThePreviousFile) {
  orvo::testing::WriteFile(VersionPath(), "MAJOR=9\nMINOR=9\nBUILD=9\nPATCH=9");
  Status result;
  // Twenty digits do not fit in 64 bits. The old content survives only if the version is converted
  // before the file is replaced.
  Write(WithLinux("99999999999999999999.0.0.0"), "linux", result);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "failed to parse Orvo version: strconv.ParseInt: parsing \"99999999999999999999\": "
            "value out of range");
  EXPECT_EQ(ReadFile(VersionPath()), "MAJOR=9\nMINOR=9\nBUILD=9\nPATCH=9");
}

}  // namespace
}  // namespace orvo::build
