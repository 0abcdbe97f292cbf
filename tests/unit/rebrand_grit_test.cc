// grit's message ids and the edits of .grd/.grdp and .xtb files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rebrand/grit_files.h"
#include "rebrand/grit_id.h"
#include "rebrand/md5.h"

namespace orvo::rebrand {
namespace {

// The expected ids pin the whole path from text to id. The third text holds a non-ASCII
// apostrophe, so the bytes that go into the fingerprint must be right as well. All three ids lie
// below 2^63.
TEST(GritIdTest, ReproducesIdsOfARealTranslationFile) {
  EXPECT_EQ(MessageId("Chromium is your default browser"), 113122355610423240u);
  EXPECT_EQ(MessageId("Chromium could not sync your data. Please update your Sync passphrase."),
            1115445892567829615u);
  EXPECT_EQ(MessageId("Install Chromium on your phone. We\u2019ll send an SMS to your account recovery phone "
                      "number."),
            1170115874949214249u);
}

// The meaning is part of the id, so one text can carry several translations. The order of the
// steps matters: the text's fingerprint is shifted and given its carry before the meaning's is
// added.
TEST(GritIdTest, FoldsTheMeaningIn) {
  // Worked out with grit's rule by hand: the text's fingerprint doubled
  // (plus one when negative as a signed number) plus the meaning's.
  EXPECT_EQ(MessageId("Open", "verb"), 4364382690125490470u);
  // Same text as the line above with another meaning, and the id is a wholly different one.
  EXPECT_EQ(MessageId("Open", "adjective"), 6883249998852878890u);
  EXPECT_EQ(MessageId("Chromium", "x"), 7601984875685472374u);
  // An empty meaning must give a different id from a real one, or the two messages would share a
  // translation.
  EXPECT_NE(MessageId("Open", ""), MessageId("Open", "verb"));
}

// Message ids rest on this digest, so a mistake here would change ids everywhere and translations
// would no longer be found.
TEST(GritIdTest, Md5MatchesTheReferenceVectors) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  // Lengths around the 56- and 64-byte padding edges.
  EXPECT_EQ(Md5Hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  // MD5 appends one marker byte and an 8-byte length. 55 bytes come to exactly 64 with them, 56
  // bytes spill into a second block, and 64 bytes need a block of padding alone.
  EXPECT_EQ(Md5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(Md5Hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
  // Feeding 200 bytes singly crosses the block edges at 64, 128 and 192 and leaves 8 bytes
  // buffered for Finish, so state kept between calls must add up to the one-shot result.
  Md5 pieces;
  for (char c : std::string(200, 'b')) pieces.Update(std::string_view(&c, 1));
  auto digest = pieces.Finish();
  EXPECT_EQ(digest, Md5Of(std::string(200, 'b')));
}

// The id is taken from this presentable form, not from the raw markup. A placeholder counts as its
// name in upper case and its body and example are dropped, entities are decoded, comments vanish,
// and the outer white space goes, including Unicode spaces such as U+00A0 and U+3000.
TEST(GritIdTest, PresentableTextFollowsGrit) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"About Chromium", "About Chromium"},
      {"\n    Update <ph name=\"app_name\">$1<ex>Chromium</ex></ph> now\n  ", "Update APP_NAME now"},
      {"'''  kept  '''", "kept"},  // ''' goes, then the message strips again
      {"Tom &amp; Jerry &lt;3 &#8217;", "Tom & Jerry <3 \u2019"},
      {"a<!-- note -->b", "ab"},
      {"<ph name=\"X\"/> and \n\n", "X and"},
      {"\u00a0spaced\u3000", "spaced"},
  };
  for (const auto& [content, want] : cases) EXPECT_EQ(PresentableText(content), want) << content;
}

// The third field of a rule is its case sensitivity, so false matches any case. The texts in
// `protect` are left as they stand even where a rule would match inside them.
Rewriter chromiumToOrvo(const std::vector<std::string>& protect = {}) {
  return Rewriter({{"Chromium", "Orvo", false}}, protect);
}

// The fixture puts the word in each place that must stay: an XML comment, the message name, the
// meaning, a placeholder's name and its example. It also mixes CRLF line ends with both quote
// styles.
TEST(RebrandMessagesTest, EditsOnlyVisibleTextAndDesc) {
  const std::string grd =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<!-- Chromium strings -->\r\n"
      "<grit-part>\r\n"
      "  <message name=\"IDS_CHROMIUM_ABOUT\" desc='Menu item: About Chromium' meaning=\"Chromium menu\">\r\n"
      "    About Chromium <ph name=\"CHROMIUM_VERSION\">$1<ex>Chromium 140</ex></ph>&amp;more<!-- Chromium -->\r\n"
      "  </message>\r\n"
      "  <message name=\"IDS_PLAIN\" desc=\"Nothing\">Untouched</message>\r\n"
      "  <message name=\"IDS_EMPTY\" desc=\"Chromium\"/>\r\n"
      "</grit-part>\r\n";
  MessageFileResult r = RebrandMessages(grd, chromiumToOrvo());
  ASSERT_TRUE(r.wellFormed);
  ASSERT_TRUE(r.changed);
  // The expected file is the input with three swaps, so every other byte, line ends and quote
  // characters included, has to come through unchanged.
  std::string want = grd;
  // Replaces only the first occurrence, which is why each `from` carries enough context to be
  // unique. The ASSERT leaves the lambda only, not the test.
  auto swap = [&](std::string_view from, std::string_view to) {
    size_t at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(at, from.size(), to);
  };
  swap("desc='Menu item: About Chromium'", "desc='Menu item: About Orvo'");
  swap("    About Chromium <ph", "    About Orvo <ph");
  swap("desc=\"Chromium\"/>", "desc=\"Orvo\"/>");
  EXPECT_EQ(r.content, want);

  // One change for each message that was edited, in file order. IDS_PLAIN has no match and gets
  // none.
  ASSERT_EQ(r.changes.size(), 2u);
  const MessageChange& about = r.changes[0];
  EXPECT_EQ(about.name, "IDS_CHROMIUM_ABOUT");
  // The recorded texts are in presentable form: trimmed, the placeholder shown by its name, &amp;
  // decoded and the comment gone.
  EXPECT_EQ(about.oldText, "About Chromium CHROMIUM_VERSION&more");
  EXPECT_EQ(about.newText, "About Orvo CHROMIUM_VERSION&more");
  // Both ids use the meaning as it stands in the file. Since the meaning is not rewritten, only
  // the text can move the id.
  EXPECT_EQ(about.oldId, MessageId(about.oldText, "Chromium menu"));
  EXPECT_EQ(about.newId, MessageId(about.newText, "Chromium menu"));
  // A description is no part of the id.
  EXPECT_EQ(r.changes[1].oldId, r.changes[1].newId);
  // The ids cover all three messages, the unchanged one too, because its translation is still in
  // use.
  EXPECT_EQ(r.ids.size(), 3u);
}

// The text is already rebranded, so running over finished output is a no-op. wellFormed stays
// true, which tells "nothing to do" from a refusal.
TEST(RebrandMessagesTest, LeavesAFileWithoutMatchesAlone) {
  MessageFileResult r = RebrandMessages("<grit><message name=\"A\">Orvo</message></grit>", chromiumToOrvo());
  EXPECT_TRUE(r.wellFormed);
  EXPECT_FALSE(r.changed);
  EXPECT_TRUE(r.changes.empty());
}

// The match comes before the comment that never closes, yet no edit is reported: a file is edited
// whole or not at all.
TEST(RebrandMessagesTest, RefusesBrokenMarkup) {
  MessageFileResult r = RebrandMessages("<grit><message name=\"A\">Chromium <!-- open", chromiumToOrvo());
  EXPECT_FALSE(r.wellFormed);
  EXPECT_FALSE(r.changed);
}

// Such a message takes its id from its name, so the new text moves no translation. The change is
// still listed, but with keyed false, and no text-based id is collected.
TEST(RebrandMessagesTest, NameForIdMessagesKeepTheirId) {
  MessageFileResult r = RebrandMessages(
      "<grit><message name=\"IDS_X\" use_name_for_id=\"true\">Chromium</message></grit>", chromiumToOrvo());
  ASSERT_EQ(r.changes.size(), 1u);
  EXPECT_FALSE(r.changes[0].keyed);
  EXPECT_TRUE(r.ids.empty());
}

// Translations inside an <if> are collected without judging its condition, as the rebranding
// covers every platform. The file attribute of a <structure> is not a message part, and the exact
// comparison of parts proves that x.html stays out.
TEST(GrdStructureTest, ReadsPartsAndTranslations) {
  GrdStructure s = ReadGrdStructure(
      "<grit base_dir=\"..\"><translations>\n"
      "  <file path=\"resources/a_de.xtb\" lang=\"de\" />\n"
      "  <if expr=\"is_android\"><file path=\"resources/a_fr.xtb\" lang=\"fr\" /></if>\n"
      "</translations><release><messages><part file=\"a.grdp\" /></messages>"
      "<structures><structure file=\"x.html\"/></structures></release></grit>");
  EXPECT_EQ(s.baseDir, "..");
  EXPECT_EQ(s.parts, std::vector<std::string>{"a.grdp"});
  ASSERT_EQ(s.translations.size(), 2u);
  EXPECT_EQ(s.translations[1].path, "resources/a_fr.xtb");
  EXPECT_EQ(s.translations[1].lang, "fr");
}

// `moves` maps an old id to its new one and `inUse` holds ids that messages still need. Each id
// stands for a case: kOld simply moves, kGone moves onto an id that is already translated, kKept
// moves while its old id is still needed, and 777 is in use without a move.
class RebrandTranslationsTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kOld = 111, kNew = 222, kShared = 333, kGone = 444, kKept = 555;
  TranslationPlan plan_;
  void SetUp() override {
    plan_.moves = {{kOld, kNew}, {kGone, kShared}, {kKept, 666}};
    plan_.inUse = {kNew, kShared, kKept, 777};
  }
};

// 111 is renamed to 222. 444 would become 333, which the file already has, so it stays untouched
// and is reported. 555 is still in use, so it is kept and a rebranded copy is added as 666 with
// the same indentation. 777 has no move and keeps its text.
TEST_F(RebrandTranslationsTest, MovesTranslationsAndReportsWhatCannotMove) {
  const std::string xtb =
      "<?xml version=\"1.0\" ?>\n"
      "<!DOCTYPE translationbundle>\n"
      "<translationbundle lang=\"de\">\n"
      "<translation id=\"111\">\u00dcber Chromium <ph name=\"V\"/> Chromium</translation>\n"
      "<translation id=\"333\">Schon da</translation>\n"
      "<translation id=\"444\">Chromium alt</translation>\n"
      "  <translation id=\"555\">Chromium bleibt</translation>\n"
      "<translation id=\"777\">Chromium ohne \u00c4nderung</translation>\n"
      "</translationbundle>";
  TranslationFileResult r = RebrandTranslations(xtb, plan_, chromiumToOrvo());
  ASSERT_TRUE(r.wellFormed);
  EXPECT_EQ(r.lang, "de");
  EXPECT_EQ(r.content,
            "<?xml version=\"1.0\" ?>\n"
            "<!DOCTYPE translationbundle>\n"
            "<translationbundle lang=\"de\">\n"
            "<translation id=\"222\">\u00dcber Orvo <ph name=\"V\"/> Orvo</translation>\n"
            "<translation id=\"333\">Schon da</translation>\n"
            "<translation id=\"444\">Chromium alt</translation>\n"
            "  <translation id=\"555\">Chromium bleibt</translation>\n"
            "  <translation id=\"666\">Orvo bleibt</translation>\n"
            "<translation id=\"777\">Chromium ohne \u00c4nderung</translation>\n"
            "</translationbundle>");
  // The two moves are 111 to 222 and 555 to 666, the copy included. `texts` counts entries, not
  // matches: the first one holds the word twice and counts once.
  EXPECT_EQ(r.moved, 2);
  EXPECT_EQ(r.texts, 2);
  ASSERT_EQ(r.collisions.size(), 1u);
  EXPECT_EQ(r.collisions[0].id, kShared);
  EXPECT_EQ(r.collisions[0].keptFrom, kShared);
  EXPECT_EQ(r.collisions[0].leftFrom, kGone);
  // An orphan is an entry that could not move and whose own id is no longer in use.
  EXPECT_EQ(r.orphans, std::vector<std::uint64_t>{kGone});
}

// The first in the file wins, not the first in the plan: id 2 stands before id 1 here, so it takes
// 9 and id 1 is left as an orphan.
TEST_F(RebrandTranslationsTest, TwoMovesOntoOneIdKeepTheFirst) {
  plan_.moves = {{1, 9}, {2, 9}};
  plan_.inUse = {9};
  TranslationFileResult r = RebrandTranslations(
      "<translationbundle><translation id=\"2\">b</translation><translation id=\"1\">a</translation>"
      "</translationbundle>",
      plan_, chromiumToOrvo());
  EXPECT_EQ(r.content,
            "<translationbundle><translation id=\"9\">b</translation><translation id=\"1\">a</translation>"
            "</translationbundle>");
  ASSERT_EQ(r.collisions.size(), 1u);
  EXPECT_EQ(r.collisions[0].keptFrom, 2u);
  EXPECT_EQ(r.collisions[0].leftFrom, 1u);
  EXPECT_EQ(r.orphans, std::vector<std::uint64_t>{1});
}

// Without the messages no new id can be worked out, so allText rewrites the texts and leaves the
// ids alone.
TEST_F(RebrandTranslationsTest, WithoutItsGrdEveryTranslationIsRebranded) {
  TranslationPlan plan;
  plan.allText = true;
  TranslationFileResult r = RebrandTranslations(
      "<translationbundle><translation id=\"5\">Chromium</translation></translationbundle>", plan,
      chromiumToOrvo());
  EXPECT_EQ(r.content, "<translationbundle><translation id=\"5\">Orvo</translation></translationbundle>");
  EXPECT_EQ(r.texts, 1);
  EXPECT_EQ(r.moved, 0);
}

}  // namespace
}  // namespace orvo::rebrand
