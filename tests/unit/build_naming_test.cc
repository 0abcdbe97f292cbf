#include "build/naming.h"

#include <gtest/gtest.h>

namespace orvo::build {
namespace {

struct NamingCase {
  const char* variant;
  const char* os;
  const char* want;
};

TEST(OutputDirNameTest, NamesEveryVariantAndTarget) {
  const NamingCase cases[] = {
      {"release", "linux", "Release"},
      {"debug", "darwin", "Debug"},
      {"official", "windows", "Official"},
      {"component", "linux", "Component"},
      // Known variants in any case still get their canonical names.
      {"Debug", "linux", "Debug"},
      {"RELEASE", "linux", "Release"},
      // Anything else is capitalised.
      {"asan", "linux", "Asan"},
      {"MyVariant", "linux", "Myvariant"},
      {"x", "linux", "X"},
      {"", "linux", "Release"},
      // Mobile targets get their prefix; other names are left alone.
      {"release", "android", "android_Release"},
      {"debug", "ios", "ios_Debug"},
      {"asan", "android", "android_Asan"},
      {"release", "Android", "Release"},
      {"release", "", "Release"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputDirName(c.variant, c.os), c.want) << c.variant << " / " << c.os;
  }
}

}  // namespace
}  // namespace orvo::build
