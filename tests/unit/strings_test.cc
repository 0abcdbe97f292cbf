/*
 * Pins the exact output of the string helpers, mostly at their edges: control characters, broken
 * UTF-8, empty input and trailing separators. Several helpers look alike but differ on such input,
 * and the expected values record where.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

namespace orvo::base {
namespace {

TEST(StringsTest, Quote) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"src/chrome/app.cc", R"("src/chrome/app.cc")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"\a\b\f\r\n\t\v", R"("\a\b\f\r\n\t\v")"},
      {std::string("\x00\x04\x1b\x7f", 4), R"("\x00\x04\x1b\x7f")"},
      {"abc\xff"
       "def",
       R"("abc\xffdef")"},
      {"\xc3\x28", R"("\xc3(")"},             // broken two-byte sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // a surrogate is not UTF-8
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong form
      {"caf\u00e9 \u263a \u26a0\ufe0f \U0001F680", "\"caf\u00e9 \u263a \u26a0\ufe0f \U0001F680\""},
      {"!\u00a0!\u2000!\u3000!\u200d!", R"("!\u00a0!\u2000!\u3000!\u200d!")"},
      {"\u0085\U0010ffff", R"("\u0085\U0010ffff")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want) << want;
}

TEST(StringsTest, OneLine) {
  EXPECT_EQ(OneLine("plain text, caf\u00e9 \\ \"q\""), "plain text, caf\u00e9 \\ \"q\"");
  EXPECT_EQ(OneLine("a\nb\r\tc"), R"(a\nb\r\tc)");
  // Unlike Quote, this lets an invalid byte such as 0xff through. The explicit length is needed
  // because the text starts with a NUL.
  EXPECT_EQ(OneLine(std::string("\x00\x1b\x7f\xff", 4)), std::string(R"(\x00\x1b\x7f)") + "\xff");
}

TEST(StringsTest, ValidUTF8) {
  for (std::string_view ok : {"", "ascii", "caf\u00e9 \u26a0\ufe0f \U0001F680", "\x7f"}) {
    EXPECT_TRUE(ValidUTF8(ok)) << ok;
  }
  // The last one would decode to a value above U+10FFFF, the end of Unicode.
  for (std::string_view bad : {"\xff", "a\xc3", "\xc3\x28", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(ValidUTF8(bad)) << bad;
  }
}

TEST(StringsTest, ListsAndSplitting) {
  EXPECT_EQ(ListText({}), "[]");
  EXPECT_EQ(ListText({"linux"}), "[linux]");
  EXPECT_EQ(ListText({"a", "b c", ""}), "[a b c ]");
  EXPECT_EQ(JoinStrings({"a", "b"}, ", "), "a, b");
  // An empty text still has one empty field here, whereas SplitLines gives no lines for it.
  EXPECT_EQ(Split("", ':'), std::vector<std::string>{""});
  EXPECT_EQ(Split("a::b:", ':'), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(TrimSpace(" \t\r\n x y \v\f\n"), "x y");
  EXPECT_EQ(TrimSpace(" \n "), "");
  EXPECT_EQ(ToLower("Linux-X64"), "linux-x64");
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
}

// A newline ends a line rather than opening another, so "\n" is one empty line. A carriage return
// stays part of its line.
TEST(StringsTest, SplitLines) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("\n"), Lines{""});
  EXPECT_EQ(SplitLines("a\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r\n\nb\n"), (Lines{"a\r", "", "b"}));
}

}  // namespace
}  // namespace orvo::base
