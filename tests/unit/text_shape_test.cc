// The shapes the end-to-end tests check varying output with: a matcher
// that said yes too often would let those checks pass over anything.

#include "support/text_shape.h"

#include <gtest/gtest.h>

namespace orvo::testing {
namespace {

// A case passes only if the shape covers the text from first to last character, so a match that
// leaves the extra "more" line over counts as none.
TEST(TextShapeTest, WholeTextAgainstShape) {
  struct Case {
    std::string_view text, shape;
    bool matches;
  };
  // The near misses mark where each placeholder ends: {date} wants two-digit seconds, {time} wants
  // a zone, {n} and {some} cannot be empty, {word} stops at a blank, and {any} stays on its line
  // while {all} crosses lines. An unknown name in braces stands for itself.
  const Case cases[] = {
      {"2024/01/02 03:04:05 first\n", "{date} first\n", true},
      {"2024/01/02 03:04:5 first\n", "{date} first\n", false},
      {"2024/01/02 03:04:05 first\nmore", "{date} first\n", false},
      {"at: 2024-02-29T20:59:58Z\n", "at: {time}\n", true},
      {"at: 2024-02-29T20:59:58-03:00\n", "at: {time}\n", true},
      {"at: 2024-02-29T20:59:58\n", "at: {time}\n", false},
      {"after 12 ms", "after {n} ms", true},
      {"after  ms", "after {n} ms", false},
      {"run: /usr/bin/git diff", "run: {word}git {any}", true},
      {"run: my git diff", "run: {word}git {any}", false},
      {"error: \n", "error: {some}\n", false},
      {"error: gone\n", "error: {any}\n", true},
      {"one\ntwo\n", "{any}\n", false},
      {"one\ntwo\nend\n", "{all}\nend\n", true},
      {"{literal} braces", "{literal} braces", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesShape(c.text, c.shape), c.matches) << c.text << " / " << c.shape;
}

TEST(TextShapeTest, PartsOfTheText) {
  // The result is the length matched: 5 for "# at ", 20 for the time and 1 for the newline make
  // 26.
  EXPECT_EQ(ShapePrefix("# at 2024-01-02T03:04:05Z\nrest", "# at {time}\n"), 26u);
  EXPECT_EQ(ShapePrefix("rest", "# at {time}\n"), std::nullopt);
  EXPECT_TRUE(ContainsShape("a\nb: 7 ms\nc", "b: {n} ms\n"));
  EXPECT_FALSE(ContainsShape("a\nb: x ms\nc", "b: {n} ms\n"));
  EXPECT_EQ(CountShape("2024/01/02 03:04:05 run: x\n2024/01/02 03:04:05 git: y\n2024/01/02 03:04:05 run: z\n",
                       "{date} run: "),
            2u);
}

TEST(TextShapeTest, BlankDatesOnlyWhereLinesStart) {
  // The third line holds two dates, and only the one at its start is blanked.
  EXPECT_EQ(BlankDates("2024/01/02 03:04:05 one\nx 2024/01/02 03:04:05 two\n2024/01/02 03:04:05 "
                       "2024/01/02 03:04:05 three\n"),
            "<date> one\nx 2024/01/02 03:04:05 two\n<date> 2024/01/02 03:04:05 three\n");
}

}  // namespace
}  // namespace orvo::testing
