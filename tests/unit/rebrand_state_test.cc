// The record of a rebranding run, and which paths `exclude:` patterns name.

#include <gtest/gtest.h>

#include "rebrand/discover.h"
#include "rebrand/state.h"

namespace orvo::rebrand {
namespace {

TEST(ExcludedTest, PatternsMatchPathsAndTheFoldersAbove) {
  struct Case {
    std::string pattern;
    std::string path;
    bool excluded;
  };
  const Case cases[] = {
      {"third_party", "third_party/x/strings.grd", true},
      {"third_party", "chrome/third_party/x.grd", true},  // no "/": a name at any depth
      {"/third_party", "chrome/third_party/x.grd", false},
      {"chrome/app", "chrome/app/resources/a_de.xtb", true},
      {"chrome/app", "ash/chrome/app/a.grd", false},  // with "/": from src/ down
      {"*_fr.xtb", "chrome/app/resources/a_fr.xtb", true},
      {"*_fr.xtb", "chrome/app/resources/a_de.xtb", false},
      {"chrome/*/a.grd", "chrome/app/a.grd", true},
      {"chrome/*/a.grd", "chrome/app/x/a.grd", false},
      {"chrome/**/a_??.xtb", "chrome/app/x/y/a_de.xtb", true},
      {"**/resources", "components/x/resources/a.xtb", true},
      {"ash/", "ash/strings.grd", true},
      {"", "ash/strings.grd", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Excluded(c.path, {c.pattern}), c.excluded) << c.pattern << " " << c.path;
}

// The state covers a finished file, one still pending, a file only seen, and both kinds of issue,
// one of them with an empty name.
TEST(StateTest, RoundTripsThroughItsText) {
  State state;
  state.rules = "0123abcd";
  state.files["chrome/app/a.grd"] = {"1111", "aaaa", "bbbb", false, Stamp{10, 20, 30, 40}};
  state.files["chrome/app/a_de.xtb"] = {"3333", "cccc", "dddd", true, Stamp{}};  // a write in progress
  state.seen["chrome/app/a.grd"] = Stamp{10, 20, 30, 40};
  state.seen["chrome/app/b.grdp"] = Stamp{1, 2, 3, 4};
  state.issues.push_back({LocaleIssue::Kind::kCollision, "a_de.xtb", "de", 9, 9, 7, "IDS_B", "IDS_A"});
  state.issues.push_back({LocaleIssue::Kind::kOrphan, "a_de.xtb", "de", 7, 0, 0, "", "IDS_A"});
  std::string text = FormatState(state);
  auto parsed = ParseState(text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  // Comparing the text written again checks every field that reaches the file, without needing
  // equality on the structs.
  EXPECT_EQ(FormatState(*parsed), text);
  EXPECT_TRUE(parsed->files.at("chrome/app/a_de.xtb").pending);
  EXPECT_EQ(parsed->files.at("chrome/app/a_de.xtb").written, "dddd");
  // Two paths were in `seen` before. The pending a_de.xtb, known only from `files`, joins them,
  // and a.grd, which is in both, counts once.
  EXPECT_EQ(parsed->seen.size(), 3u);  // a rewritten file's stamp is its record's
}

TEST(StateTest, RefusesWhatItDidNotWrite) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"something else\n", "not a rebranding state (first line \"something else\")"},
      {"orvo rebrand state 1\nfile\ta.grd\t\taaaa\tbbbb\t-\n", "line 2: not a record of the rebranding"},
      {"orvo rebrand state 1\nseen\ta.grd\t1:2:3\n", "line 2: not a record of the rebranding"},
      {"orvo rebrand state 1\nmystery\n", "line 2: not a record of the rebranding"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = ParseState(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), error);
  }
}

// The second argument is compared with the record's original and written values. A finished record
// that matches neither holds something else, which must not be taken for our own output.
TEST(StateTest, ClassifiesWhatARecordedFileHolds) {
  FileRecord done{"blob", "orig", "ours", false, Stamp{}};
  EXPECT_EQ(Classify(done, "ours"), Holding::kRebranded);
  EXPECT_EQ(Classify(done, "orig"), Holding::kOriginal);
  EXPECT_EQ(Classify(done, "else"), Holding::kOther);
  // A write in progress when the run was cut short: other bytes are that
  // write, torn, not a change of the user's.
  FileRecord inProgress{"blob", "orig", "ours", true, Stamp{}};
  EXPECT_EQ(Classify(inProgress, "else"), Holding::kRebranded);
  // The original still counts as the original while a write is pending: the new content never
  // reached the file.
  EXPECT_EQ(Classify(inProgress, "orig"), Holding::kOriginal);
}

}  // namespace
}  // namespace orvo::rebrand
