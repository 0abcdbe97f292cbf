/*
 * Captures stdout and stderr to pin how the indent level shapes informational output and how
 * diagnostic lines are dated and ended.
 */
#include "base/logging.h"

#include <gtest/gtest.h>

#include "support/text_shape.h"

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
  // The level is 1 here, so the next two calls find zero and stay there; the Indent after them
  // gives two spaces again.
  Outdent();
  Outdent();
  Outdent();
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
  EXPECT_TRUE(orvo::testing::MatchesShape(err, "{date} first x\n{date} second\n")) << err;
}

}  // namespace
}  // namespace orvo::logging
