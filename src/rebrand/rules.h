#pragma once

// The replacement rules of orvo.yaml applied to one piece of text as it is
// written in the file (entities not decoded). A rule's `find` matches as a
// whole word: no letter or digit on either side. Letters here are those of
// scripts that put spaces between words; a Han, kana, Thai or similar
// character next to the match is a word boundary, since those scripts join
// a product name to its neighbours without one. Matching is
// case-insensitive (ASCII letters) unless the rule is case-sensitive.
//
// Never touched: the texts of the `protect:` list (exactly as written,
// wherever they occur), addresses with a scheme ("https://...",
// "chrome://..."): a match that overlaps any of them is left alone, and so
// is one that would cut an entity reference in half. Rules run in order, each on the text the ones before it
// left.

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace orvo::rebrand {

class Rewriter {
 public:
  Rewriter(const std::vector<config::ReplacementRule>& rules, const std::vector<std::string>& protect);

  // `raw` with the rules applied, or "" with false when no rule changed
  // anything. `quote` is 0 for character data, else the quote around the
  // attribute value `raw` is: what the rules insert is escaped for it.
  bool Apply(std::string_view raw, char quote, std::string& out) const;

  bool Empty() const { return rules_.empty(); }

 private:
  // The texts of one rule as they are written in one context.
  struct Forms {
    std::string find;     // escaped; lower-cased when case-insensitive
    std::string replace;  // escaped
  };
  struct Rule {
    bool caseSensitive = false;
    Forms forms[3];  // character data, "..." and '...' attributes
  };
  std::vector<Rule> rules_;
  std::vector<std::string> protect_[3];
};

// Whether code point `cp` counts as a letter or digit for the whole-word
// rule.
bool IsWordCodePoint(char32_t cp);

}  // namespace orvo::rebrand
