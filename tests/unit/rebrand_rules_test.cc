// Which words the replacement rules change, and which they must leave.

#include <gtest/gtest.h>

#include "rebrand/rules.h"

namespace orvo::rebrand {
namespace {

// Apply returns false when nothing changed, and the input then stands for the result. A quote of 0
// means element text, otherwise it is the quote character around an attribute value.
std::string rewrite(const Rewriter& r, std::string_view raw, char quote = 0) {
  std::string out;
  return r.Apply(raw, quote, out) ? out : std::string(raw);
}

// A match counts only if no letter or digit touches it, and that takes in accented and Cyrillic
// letters. Han characters, underscores, hyphens and apostrophes do not block it.
TEST(RewriterTest, WholeWordsOnly) {
  Rewriter r({{"Chromium", "Orvo", false}}, {});
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"About Chromium", "About Orvo"},
      {"chromium and CHROMIUM", "Orvo and Orvo"},  // case-insensitive by default
      {"Chromium's", "Orvo's"},                    // an apostrophe is no letter
      {"Chromium-Einstellungen", "Orvo-Einstellungen"},
      {"ChromiumOS Chromium2 xChromium", "ChromiumOS Chromium2 xChromium"},  // letters or digits beside it
      {"Chromium\u00e9 \u00e9Chromium", "Chromium\u00e9 \u00e9Chromium"},    // accented letters too
      {"\u0425Chromium", "\u0425Chromium"},                                  // Cyrillic
      {"Chromium\u6d4f\u89c8\u5668", "Orvo\u6d4f\u89c8\u5668"},  // Han joins words without a space
      {"\u300cChromium\u300d", "\u300cOrvo\u300d"},
      {"Chromium_x", "Orvo_x"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(rewrite(r, in), want) << in;
}

// Each rule works on the result of the one before: "Chrome Web Store" becomes "Orvo Web Store",
// which the second rule turns into "Orvo Store". The lower-case "chrome" stays, as the first rule
// is case-sensitive.
TEST(RewriterTest, CaseSensitiveRulesAndOrder) {
  Rewriter r({{"Chrome", "Orvo", true}, {"Orvo Web Store", "Orvo Store", false}}, {});
  EXPECT_EQ(rewrite(r, "Chrome Web Store, chrome"), "Orvo Store, chrome");
}

// The "amp" rule shows that an entity's name is not a word: only the bare "amp" changes, since
// editing &amp; would break the markup.
TEST(RewriterTest, NeverTouchesProtectedTextsAddressesOrEntities) {
  Rewriter r({{"Chromium", "Orvo", false}, {"Chrome", "Orvo", false}, {"amp", "X", false}},
             {"Chromium OS", "Google Chrome"});
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Chromium OS is not Chromium", "Chromium OS is not Orvo"},
      {"Google Chrome or Chrome", "Google Chrome or Orvo"},
      {"Open chrome://settings in Chrome.", "Open chrome://settings in Orvo."},
      {"See https://www.chromium.org/Home, or Chromium", "See https://www.chromium.org/Home, or Orvo"},
      {"Tom &amp; amp", "Tom &amp; X"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(rewrite(r, in), want) << in;
}

TEST(RewriterTest, EscapesForTheContext) {
  Rewriter r({{"Chromium", "Orvo & \"Co\" <x>", false}, {"Fish & Chips", "Food", false}}, {});
  EXPECT_EQ(rewrite(r, "Chromium"), "Orvo &amp; \"Co\" &lt;x&gt;");
  // Only the quote that encloses the value needs escaping, so the double quotes stay as they are
  // in element text and in a single-quoted attribute.
  EXPECT_EQ(rewrite(r, "Chromium", '"'), "Orvo &amp; &quot;Co&quot; &lt;x&gt;");
  EXPECT_EQ(rewrite(r, "Chromium", '\''), "Orvo &amp; \"Co\" &lt;x&gt;");
  // A find text with "&" matches its escaped form in the file.
  EXPECT_EQ(rewrite(r, "Fish &amp; Chips"), "Food");
}

// A match replaced by itself is no change either, so a file is not rewritten for nothing.
TEST(RewriterTest, ReportsNoChangeWhenNothingMatches) {
  Rewriter r({{"Chromium", "Chromium", false}}, {});
  std::string out;
  EXPECT_FALSE(r.Apply("Chromium", 0, out));
  EXPECT_FALSE(r.Apply("Chrome", 0, out));
}

}  // namespace
}  // namespace orvo::rebrand
