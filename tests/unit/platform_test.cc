/*
 * Maps system names to target OS names and checks that an unknown one fails with its name in lower
 * case.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace orvo::platform {
namespace {

TEST(PlatformTest, TargetOSFromSystemName) {
  const std::pair<std::string, std::string> cases[] = {
      {"Linux", "linux"},
      {"Darwin", "darwin"},
      {"MINGW64_NT-10.0-19045", "windows"},
      {"Windows_NT", "windows"},
      {"FreeBSD", "unsupported OS: freebsd"},
      {"SunOS", "unsupported OS: sunos"},
  };
  for (const auto& [name, want] : cases) {
    auto got = TargetOSFromSystemName(name);
    // One column serves both outcomes: the value, or else the error's text.
    EXPECT_EQ(got ? *got : got.error().message(), want) << name;
  }
#ifdef __linux__
  EXPECT_EQ(GetTargetOS().value(), "linux");
#endif
}

}  // namespace
}  // namespace orvo::platform
