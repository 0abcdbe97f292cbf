#include "base/logging.h"

#include <regex>

#include <gtest/gtest.h>

namespace orvo::logging {
namespace {

TEST(LoggingTest, IndentsFirstLineOnlyAndNeverGoesNegative) {
  ResetIndent();
  ::testing::internal::CaptureStdout();
  Infof("top {}\n", 1);
  Indent();
  Indent();
  Infof("two\nlines\n");
  Outdent();
  InfoText("one");
  Outdent();
  Outdent();
  Outdent();
  EXPECT_EQ(IndentLevel(), 0);
  Indent();
  InfoText(" back\n");
  std::string out = ::testing::internal::GetCapturedStdout();
  ResetIndent();
  EXPECT_EQ(out, "top 1\n    two\nlines\n  one   back\n");
}

TEST(LoggingTest, DiagnosticLinesCarryDateAndEndInOneNewline) {
  ::testing::internal::CaptureStderr();
  Logf("first {}", "x");
  DiagText("second\n");
  std::string err = ::testing::internal::GetCapturedStderr();
  const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d first x\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d second\n)");
  EXPECT_TRUE(std::regex_match(err, line)) << err;
}

}  // namespace
}  // namespace orvo::logging
