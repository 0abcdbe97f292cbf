// `orvo replace` and the text-replacement step of `orvo apply`: a small
// string set shaped like Chromium's (a .grd naming two locales and
// including a .grdp), rebranded, run again, reverted.

#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "rebrand/grit_id.h"
#include "support/file_times.h"
#include "support/json_document.h"
#include "support/tree_snapshot.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

using rebrand::MessageId;
using ::testing::HasSubstr;

// Drives the rebranding from end to end: rules in the config change the English text in .grd and
// .grdp files, and since a translation is found by an id computed from that text, the .xtb entries
// have to move to new ids along with it. ReplaceTest commits a small string set, and the tests run
// the tool and compare files, output and git status with it. A record in orvo/.rebrand-state links
// the runs: it lets a second run skip work, a revert restore the originals, and other commands
// tell the tool's changes from the user's.
std::string id(std::string_view text) { return std::to_string(MessageId(text)); }

// Appended to a base config in the tests. The protected phrase contains the searched word, so
// "Chromium OS" has to survive whole while a lone "Chromium" is replaced.
constexpr std::string_view kRules =
    "replacements:\n"
    "  - find: Chromium\n"
    "    replace: Orvo\n"
    "protect:\n"
    "  - Chromium OS\n";

// The .grd: CRLF line ends, a comment, entities, single quotes, a
// self-closing placeholder and one with an example, a message that stays.
const std::string kGrd =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- Copyright The Chromium Authors -->\r\n"
    "<grit latest_public_release=\"0\" current_release=\"1\">\r\n"
    "  <translations>\r\n"
    "    <file path=\"resources/strings_de.xtb\" lang=\"de\" />\r\n"
    "    <file path=\"resources/strings_fr.xtb\" lang=\"fr\" />\r\n"
    "  </translations>\r\n"
    "  <release seq=\"1\">\r\n"
    "    <messages>\r\n"
    "      <!-- About Chromium -->\r\n"
    "      <message name=\"IDS_ABOUT\" desc='The \"About Chromium\" menu item'>\r\n"
    "        About &amp;Chromium\r\n"
    "      </message>\r\n"
    "      <message name=\"IDS_UPDATE\" desc=\"Update\">Update <ph name=\"PRODUCT\">$1<ex>Chromium</ex></ph> "
    "to Chromium <ph name=\"V\"/></message>\r\n"
    "      <message name=\"IDS_OS\" desc=\"Chromium OS\">Chromium OS, chrome://settings</message>\r\n"
    "      <part file=\"more_strings.grdp\" />\r\n"
    "    </messages>\r\n"
    "  </release>\r\n"
    "</grit>\r\n";

// Reached through the <part> element of the .grd, so its message is translated in the .xtb files
// which that .grd names. It uses LF line ends where the .grd uses CRLF.
const std::string kGrdp =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<grit-part>\n"
    "  <message name=\"IDS_DEFAULT\" desc=\"Shown in settings\">Chromium is your default browser</message>\n"
    "</grit-part>\n";

// Builds a bundle whose ids are computed from the English messages as a reader sees them: outer
// blanks trimmed, "&amp;" decoded and a placeholder standing as its name. The "Chromium OS" entry
// is the same in each language, since its message must not change.
std::string xtb(std::string_view lang, std::string_view about, std::string_view update,
                std::string_view deflt) {
  return fmt::format(
      "<?xml version=\"1.0\" ?>\n"
      "<!DOCTYPE translationbundle>\n"
      "<translationbundle lang=\"{}\">\n"
      "<translation id=\"{}\">{}</translation>\n"
      "<translation id=\"{}\">{}</translation>\n"
      "<translation id=\"{}\">Chromium OS, chrome://settings</translation>\n"
      "<translation id=\"{}\">{}</translation>\n"
      "</translationbundle>\n",
      lang, id("About &Chromium"), about, id("Update PRODUCT to Chromium V"), update,
      id("Chromium OS, chrome://settings"), id("Chromium is your default browser"), deflt);
}

// Commits the original strings before each test, so git can later tell whether the tree is back to
// them.
class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.WriteConfig(std::string(kMinimalConfig) + std::string(kRules));
    ws_.Write("chrome/app/strings.grd", kGrd);
    ws_.Write("chrome/app/more_strings.grdp", kGrdp);
    ws_.Write("chrome/app/resources/strings_de.xtb",
              xtb("de", "\u00dcber &amp;Chromium",
                  "<ph name=\"PRODUCT\"/> auf Chromium <ph name=\"V\"/> aktualisieren",
                  "Chromium ist Ihr Standardbrowser"));
    // The French update text does not name the product: its id must move while its text stays.
    // That is why the tests expect 3 entries re-keyed but only 2 texts changed for French.
    ws_.Write("chrome/app/resources/strings_fr.xtb",
              xtb("fr", "\u00c0 propos de &amp;Chromium", "Mettre \u00e0 jour <ph name=\"PRODUCT\"/>",
                  "Chromium est votre navigateur par d\u00e9faut"));
    // Out of scope: build output, test data, an excluded folder.
    for (const char* rel : {"out/Release/gen/strings.grd", "chrome/test/data/strings.grd",
                            "tools/grit/testdata/strings.grd", "third_party/x/strings.grd"}) {
      // These hold the same text as the real .grd, so a folder searched by mistake shows up as an
      // additional changed file. The third_party copy is in scope unless the config excludes it,
      // which only the first test does.
      ws_.Write(rel, kGrd);
    }
    ws_.Write("out/Release/args.gn", "is_debug = false\n");
    ws_.CommitAll();
  }

  // What changed in the tree, orvo.yaml aside.
  std::string Status() const {
    // Leaves out untracked files and the orvo directory, where the config, the patches and the
    // rebranding record live. An empty result means that the tracked files outside it equal the
    // last commit.
    return ws_.Git({"status", "--porcelain", "--untracked-files=no", "--", ".", ":!orvo"});
  }

  Workspace ws_;
};

TEST_F(ReplaceTest, RebrandsVisibleTextAndMovesTranslations) {
  // With third_party excluded the totals are 4 files and 3 messages; the tests that keep it in
  // scope get 5 and 5.
  ws_.WriteConfig(std::string(kMinimalConfig) + std::string(kRules) + "exclude:\n  - third_party\n");
  auto run = ws_.Run({"replace"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each language re-keys the about, update and default-browser entries, 3 + 3 = 6. The fourth
  // entry belongs to the protected message and keeps its id.
  EXPECT_EQ(run.out,
            "✏️  Applying text replacements for rebranding...\n"
            "📝 chrome/app/strings.grd: 2 messages\n"
            "📝 chrome/app/more_strings.grdp: 1 message\n"
            "📝 chrome/app/resources/strings_de.xtb: 3 translations re-keyed, 3 texts changed\n"
            "📝 chrome/app/resources/strings_fr.xtb: 3 translations re-keyed, 2 texts changed\n"
            "✅ Rebranded 4 files (3 messages changed, 6 translations re-keyed)\n");

  // Only the text and the desc attribute changed, byte for byte in place.
  std::string grd = kGrd;
  for (auto [from, to] : {std::pair{"desc='The \"About Chromium\" menu", "desc='The \"About Orvo\" menu"},
                          std::pair{"About &amp;Chromium\r\n", "About &amp;Orvo\r\n"},
                          std::pair{"</ph> to Chromium <ph", "</ph> to Orvo <ph"}}) {
    grd.replace(grd.find(from), std::string_view(from).size(), to);
  }
  // Comparing the whole file also catches a changed line end, quote style or indentation.
  EXPECT_EQ(ws_.Read("chrome/app/strings.grd"), grd);
  EXPECT_EQ(
      ws_.Read("chrome/app/more_strings.grdp"),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<grit-part>\n"
      "  <message name=\"IDS_DEFAULT\" desc=\"Shown in settings\">Orvo is your default browser</message>\n"
      "</grit-part>\n");
  // Each translation now carries its message's new id; the one whose
  // message stayed keeps its id and its text.
  EXPECT_EQ(ws_.Read("chrome/app/resources/strings_de.xtb"),
            fmt::format("<?xml version=\"1.0\" ?>\n"
                        "<!DOCTYPE translationbundle>\n"
                        "<translationbundle lang=\"de\">\n"
                        "<translation id=\"{}\">\u00dcber &amp;Orvo</translation>\n"
                        "<translation id=\"{}\"><ph name=\"PRODUCT\"/> auf Orvo <ph name=\"V\"/> "
                        "aktualisieren</translation>\n"
                        "<translation id=\"{}\">Chromium OS, chrome://settings</translation>\n"
                        "<translation id=\"{}\">Orvo ist Ihr Standardbrowser</translation>\n"
                        "</translationbundle>\n",
                        id("About &Orvo"), id("Update PRODUCT to Orvo V"),
                        id("Chromium OS, chrome://settings"), id("Orvo is your default browser")));
  // Nothing out of scope was touched.
  EXPECT_EQ(Status(),
            " M chrome/app/more_strings.grdp\n M chrome/app/resources/strings_de.xtb\n"
            " M chrome/app/resources/strings_fr.xtb\n M chrome/app/strings.grd\n");
}

TEST_F(ReplaceTest, ASecondRunChangesNothingAndReadsNothing) {
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  const TreeSnapshot before = SnapshotTree(ws_.src());
  // An up-to-date run must not rewrite its own record either, even with the same content.
  const long stateTime = ModifiedSeconds(ws_.src() + "/orvo/.rebrand-state");
  auto again = ws_.Run({"replace"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out,
            "✏️  Applying text replacements for rebranding...\n"
            "✅ Text replacements up to date (5 grit files checked)\n");
  EXPECT_EQ(TreeDifferences(before, SnapshotTree(ws_.src())), "");
  EXPECT_EQ(ModifiedSeconds(ws_.src() + "/orvo/.rebrand-state"), stateTime);

  // Files whose stamps changed are read again, and still nothing is
  // written: not even their times change.
  const TreeSnapshot chrome = SnapshotTree(ws_.src() + "/chrome");
  // A fixed time in the past invalidates the recorded stamps and also exposes any write, because a
  // written file would get the current time.
  SetTreeTimes(ws_.src() + "/chrome", 1'000'000'000);
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  EXPECT_EQ(EntriesNotAt(ws_.src() + "/chrome", 1'000'000'000), "");
  // The snapshot was taken before the times were set, so this check is about content; the one
  // above is about times.
  EXPECT_EQ(TreeDifferences(chrome, SnapshotTree(ws_.src() + "/chrome")), "");
}

TEST_F(ReplaceTest, DryRunListsChangesAndWritesNothing) {
  // Taken of the workspace root rather than src, so a file left beside the source tree would be
  // noticed too.
  const TreeSnapshot before = SnapshotTree(ws_.root());
  auto run = ws_.Run({"replace", "-n"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The texts are shown in the form the ids are computed from, with "&" decoded and PRODUCT in
  // place of its placeholder.
  EXPECT_THAT(run.out,
              HasSubstr("📝 chrome/app/strings.grd: 2 messages\n"
                        "   IDS_ABOUT: \"About &Chromium\" → \"About &Orvo\"\n"
                        "   IDS_UPDATE: \"Update PRODUCT to Chromium V\" → \"Update PRODUCT to Orvo V\"\n"));
  // The 5 messages are 2 in strings.grd, 1 in more_strings.grdp and 2 in the third_party copy,
  // which has no .xtb files of its own here and so adds no translations.
  EXPECT_THAT(run.out, ::testing::EndsWith(
                           "🔍 Would rebrand 5 files (5 messages changed, 6 translations re-keyed)\n"));

  auto json = ws_.Run({"replace", "--dry-run", "--format=json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto doc = Document(json);
  EXPECT_EQ(doc["dry_run"], true);
  ASSERT_EQ(doc["files"].size(), 5u);
  EXPECT_EQ(doc["files"][0]["path"], "chrome/app/strings.grd");
  EXPECT_EQ(doc["files"][0]["result"], "would_rebrand");
  // The ids are JSON strings, as id() returns them; the same value as a JSON number would not
  // compare equal.
  EXPECT_EQ(doc["files"][0]["messages"][0], (nlohmann::json{{"name", "IDS_ABOUT"},
                                                            {"old_id", id("About &Chromium")},
                                                            {"new_id", id("About &Orvo")},
                                                            {"old_text", "About &Chromium"},
                                                            {"new_text", "About &Orvo"}}));
  EXPECT_EQ(doc["files"][2]["lang"], "de");
  EXPECT_EQ(doc["files"][2]["rekeyed"], 3);
  EXPECT_EQ(TreeDifferences(before, SnapshotTree(ws_.root())), "");
}

TEST_F(ReplaceTest, RevertPutsTheOriginalsBackAndRefusesFilesChangedSince) {
  const TreeSnapshot original = SnapshotTree(ws_.src() + "/chrome");
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  // The original text plus a comment matches neither the rebranded text nor the original, so the
  // tool has to take it for the user's work.
  ws_.Write("chrome/app/more_strings.grdp", kGrdp + "<!-- mine -->\n");
  const TreeSnapshot edited = SnapshotTree(ws_.src());

  auto refused = ws_.Run({"replace", "--revert"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(
      refused.err,
      "Error: refusing to revert rebranded files changed since: chrome/app/more_strings.grdp (save those "
      "changes elsewhere, or use --force to put the originals back over them)\n");
  // The refusal covers the whole run: the other rebranded files must not be put back either, or
  // the tree would be left half reverted.
  EXPECT_EQ(TreeDifferences(edited, SnapshotTree(ws_.src())), "");

  ws_.Write("chrome/app/more_strings.grdp", kGrdp);  // the user undid it: original bytes again
  auto run = ws_.Run({"replace", "--revert"});
  ASSERT_EQ(run.status, 0) << run.err;
  // more_strings.grdp is missing from the list because it already holds its original bytes; the
  // other four are listed in path order.
  EXPECT_EQ(run.out,
            "↩️  Reverting rebranded files...\n"
            "   chrome/app/resources/strings_de.xtb\n"
            "   chrome/app/resources/strings_fr.xtb\n"
            "   chrome/app/strings.grd\n"
            "   third_party/x/strings.grd\n"
            "✅ Put back the originals of 4 rebranded files\n");
  EXPECT_EQ(TreeDifferences(original, SnapshotTree(ws_.src() + "/chrome")), "");
  // With the record gone, the next revert has nothing to go by and reports that as a success.
  EXPECT_FALSE(ws_.Exists("orvo/.rebrand-state"));
  EXPECT_EQ(ws_.Run({"replace", "--revert"}).out,
            "↩️  Reverting rebranded files...\n✅ No rebranded files to revert\n");
}

TEST_F(ReplaceTest, OtherRulesStartFromTheOriginals) {
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  // The lower-case word still has to match "Chromium". Run on what the first rules left, "Orvo is
  // your default browser", this rule would find nothing to replace.
  ws_.WriteConfig(std::string(kMinimalConfig) +
                  "replacements:\n  - find: chromium\n    replace: Chromium Orvo\n");
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  // Not "Chromium Orvo Orvo": the rules ran on the original text.
  EXPECT_THAT(ws_.Read("chrome/app/more_strings.grdp"), HasSubstr(">Chromium Orvo is your default browser<"));
  // The French entry must carry the id of the new English text, not that of the first rebranding.
  EXPECT_THAT(ws_.Read("chrome/app/resources/strings_fr.xtb"),
              HasSubstr(fmt::format("<translation id=\"{}\">Chromium Orvo est",
                                    id("Chromium Orvo is your default browser"))));

  // Without rules the originals come back.
  ws_.WriteConfig(kMinimalConfig);
  auto run = ws_.Run({"replace"});
  ASSERT_EQ(run.status, 0) << run.err;
  // An empty rule set acts as a revert while a record exists, for all 5 files of the first run.
  // Once that is done, the same command only says that there are no rules.
  EXPECT_THAT(run.out, ::testing::EndsWith("✅ Put back 5 originals\n"));
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(ws_.Run({"replace"}).out, "No text replacement rules configured\n");
}

TEST_F(ReplaceTest, MessagesThatBecomeOneAreReported) {
  // "About Orvo" exists already: after the rebranding both messages have
  // its id, and the German translation of the older one wins.
  std::string grdp = kGrdp;
  // This message already reads as IDS_ABOUT will after the rebranding, and equal texts give equal
  // ids.
  grdp.insert(grdp.find("</grit-part>"),
              "  <message name=\"IDS_ABOUT_ORVO\" desc=\"x\">About &amp;Orvo</message>\n");
  ws_.Write("chrome/app/more_strings.grdp", grdp);
  std::string de = ws_.Read("chrome/app/resources/strings_de.xtb");
  // Only German gets an entry under the shared id. French has none there, so its IDS_ABOUT entry
  // can move without a collision.
  de.insert(de.find("</translationbundle>"),
            fmt::format("<translation id=\"{}\">\u00dcber Orvo</translation>\n", id("About &Orvo")));
  ws_.Write("chrome/app/resources/strings_de.xtb", de);
  ws_.CommitAll();

  const std::string issue = fmt::format(
      "chrome/app/resources/strings_de.xtb (de): IDS_ABOUT_ORVO and IDS_ABOUT now share id {}; the translation of "
      "IDS_ABOUT_ORVO was kept",
      id("About &Orvo"));
  // The translation that lost keeps its old id, the one for "About &Chromium", which no message in
  // the set produces after the rebranding.
  const std::string orphan = fmt::format(
      "chrome/app/resources/strings_de.xtb (de): translation {} (IDS_ABOUT) matches no message any longer",
      id("About &Chromium"));
  auto run = ws_.Run({"replace"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("⚠️  " + issue + "\n⚠️  " + orphan + "\n"));

  auto json = Document(ws_.Run({"replace", "--format=json"}));
  // Nothing is left to change, yet the collision and the orphan are still reported: they describe
  // the state of the files, not the work of one run.
  EXPECT_EQ(json["up_to_date"], true);
  EXPECT_EQ(
      json["collisions"],
      (nlohmann::json::array({{{"file", "chrome/app/resources/strings_de.xtb"},
                               {"lang", "de"},
                               {"id", id("About &Orvo")},
                               {"kept", {{"message", "IDS_ABOUT_ORVO"}, {"old_id", id("About &Orvo")}}},
                               {"left", {{"message", "IDS_ABOUT"}, {"old_id", id("About &Chromium")}}}}})));
  EXPECT_EQ(json["orphans"].size(), 1u);

  auto doctor = Document(ws_.Run({"doctor", "--format=json"}));
  // Without this flag the loop would pass unnoticed if doctor stopped emitting the translations
  // check.
  bool found = false;
  for (const auto& check : doctor["checks"]) {
    if (check["check"] != "translations") continue;
    found = true;
    EXPECT_EQ(check["status"], "warn");
    // The 2 counts one collision and one orphan, both caused by the same German entry.
    EXPECT_EQ(check["message"],
              "2 translations the rebranding could not keep matched: " + issue + ", " + orphan);
  }
  EXPECT_TRUE(found) << doctor.dump();
}

TEST_F(ReplaceTest, ApplyRebrandsLastAndOnlyWhenAsked) {
  auto run = ws_.Run({"apply", "--steps", "patches,replacements"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The step keeps its number 4 although only two steps were asked for, and its lines are those of
  // `orvo replace`, indented.
  EXPECT_THAT(run.out, HasSubstr("📍 Step 4: Applying text replacements...\n"
                                 "  📝 chrome/app/strings.grd: 2 messages\n"));
  EXPECT_THAT(run.out, HasSubstr("  ✅ Rebranded 5 files (5 messages changed, 6 translations re-keyed)\n\n"
                                 "🎉 Successfully applied all Orvo modifications!\n"));
  auto json = Document(ws_.Run({"apply", "--format=json"}));
  EXPECT_EQ(json["replacements"], nlohmann::json::array());  // up to date: nothing done

  // Without rules and without earlier rebranding, apply has no fourth step.
  ws_.WriteConfig(kMinimalConfig);
  // Puts the originals back and so clears the record; a remaining record would be a reason for
  // apply to keep the fourth step.
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  EXPECT_THAT(ws_.Run({"apply"}).out, ::testing::Not(HasSubstr("Step 4")));
  // Asked for by name, the step is announced even though it has nothing to do.
  EXPECT_THAT(
      ws_.Run({"apply", "-s", "replacements"}).out,
      HasSubstr("📍 Step 4: Applying text replacements...\n  No text replacement rules configured\n\n"));
}

TEST_F(ReplaceTest, AWriteCutShortIsRedoneAndAChangeOfTheUsersIsNot) {
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  // What a run killed (or a machine stopped) between recording and syncing
  // its writes leaves: records marked as writes in progress, one of the
  // files torn.
  const std::string recorded = ws_.Read("orvo/.rebrand-state");
  std::string state;
  for (std::string_view line : base::SplitLines(recorded)) {
    std::string l(line);
    if (l.find("strings_fr.xtb") != std::string::npos) {
      // The nested calls find the fourth tab, so the mark goes to the front of the fifth field:
      // "a\tb\tc\td\te" becomes "a\tb\tc\td\t?e".
      size_t fifth = l.find('\t', l.find('\t', l.find('\t', l.find('\t') + 1) + 1) + 1);
      l.insert(fifth + 1, "?");
    }
    state += l + "\n";
  }
  ws_.Write("orvo/.rebrand-state", state);
  ws_.Write("chrome/app/resources/strings_fr.xtb", "<?xml version=\"1.0\" ?>\n<transl");
  ws_.Write("chrome/app/resources/strings_de.xtb", "my own edit\n");  // no write was in progress here

  auto refused = ws_.Run({"replace", "--revert"});
  EXPECT_EQ(refused.status, 1);
  // The German file stands alone between "changed since: " and the bracket, so the torn French
  // file was recognised as the tool's own unfinished write.
  EXPECT_THAT(refused.err, HasSubstr("changed since: chrome/app/resources/strings_de.xtb ("));
  // Force is needed only for the German edit. The empty status then shows that the torn file was
  // restored from its original as well.
  ASSERT_EQ(ws_.Run({"replace", "--revert", "--force"}).status, 0);
  EXPECT_EQ(Status(), "");
}

// Rebranded files are the tool's work: no list of the user's changes names
// them, until the user changes one of them.
TEST_F(ReplaceTest, RebrandedFilesAreNotTheUsersChanges) {
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  // The unedited case has to come first, since the edit stays in the tree for the rest of the
  // test.
  for (bool userEdit : {false, true}) {
    SCOPED_TRACE(userEdit ? "edited since" : "as rebranded");
    if (userEdit) ws_.Write("chrome/app/more_strings.grdp", kGrdp + "<!-- mine -->\n");
    auto status = ws_.Run({"patch", "status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out.find("chrome/app/strings.grd"), std::string::npos) << status.out;
    EXPECT_EQ(status.out.find("chrome/app/more_strings.grdp") != std::string::npos, userEdit) << status.out;
    auto generate = ws_.Run({"patch", "generate", "--dry-run"});
    ASSERT_EQ(generate.status, 0) << generate.err;
    // After the edit only that one file counts as modified; the files that are still as rebranded
    // stay out of the patches.
    EXPECT_EQ(generate.out, userEdit ? "📝 Generating patches for 1 modified files...\n"
                                       "🔍 Would create patch for chrome/app/more_strings.grdp\n"
                                       "✅ Done. 1 patches processed.\n"
                                     : "✅ No modified files found.\n");
    auto sync = ws_.RunIn("src", {"sync", "--dry-run"});
    // The warning has to appear exactly when the user has an edit of their own.
    EXPECT_EQ(sync.err.find("uncommitted changes") != std::string::npos, userEdit) << sync.err;
  }
}

// An upgrade takes a recorded rebranding off before it rolls the patches
// back (and the apply step puts it back); without one the steps are as
// they always were.
TEST_F(ReplaceTest, AnUpgradeRevertsARecordedRebrandingFirst) {
  // Stands in for the real gclient and simply succeeds, so the test needs no depot_tools.
  ws_.AddDepotTool("gclient", "exit 0");
  auto plain = ws_.RunIn("src", {"upgrade", "141.0.1.0", "--dry-run"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_THAT(plain.out,
              ::testing::StartsWith("🔍 Dry run - orvo upgrade would:\n"
                                    "1. Roll back the catalogue's patches (orvo patch rollback)\n"));
  ASSERT_EQ(ws_.Run({"replace"}).status, 0);
  auto run = ws_.RunIn("src", {"upgrade", "141.0.1.0", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Compared in full because the added first step shifts the number of each later one. It comes
  // before the rollback, as the rebranding lies on top of the patched text.
  EXPECT_EQ(run.out,
            "🔍 Dry run - orvo upgrade would:\n"
            "1. Revert the rebranding (orvo replace --revert)\n"
            "2. Roll back the catalogue's patches (orvo patch rollback)\n"
            "3. Revert the file overrides (orvo override revert)\n"
            "4. Sync Chromium to 141.0.1.0 (orvo sync --version 141.0.1.0)\n"
            "5. Apply the modifications (orvo apply --allow-outdated)\n"
            "6. Refresh the patches that no longer apply (orvo patch refresh)\n");
}

// A patch on a rebranded file: apply judges it on the text it was made
// for (already applied) and rebrands again on top; a rollback takes the
// patch out from under the rebranding.
TEST_F(ReplaceTest, APatchedTargetTheRebrandingAlsoChanges) {
  std::string patched = kGrdp;
  // The patch changes the desc on the very line whose text the rebranding changes, so neither
  // change can be matched or undone line by line without regard to the other. 17 is the length of
  // "Shown in settings".
  patched.replace(patched.find("Shown in settings"), 17, "Shown in the settings");
  ws_.Write("chrome/app/more_strings.grdp", patched);
  ws_.Write("orvo/patches/chrome_app_more_strings.grdp.patch",
            ws_.Git({"diff", "chrome/app/more_strings.grdp"}));
  // Restores the committed file, so that apply itself has to put in the patch and then the
  // rebranding.
  ws_.Git({"checkout", "--", "chrome/app/more_strings.grdp"});

  auto first = ws_.Run({"apply"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::string rebranded = ws_.Read("chrome/app/more_strings.grdp");
  EXPECT_THAT(rebranded, HasSubstr("desc=\"Shown in the settings\">Orvo is your default browser"));
  auto status = ws_.Run({"patch", "status"});
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("✅ Patch applied to chrome/app/more_strings.grdp\n"));
  EXPECT_THAT(status.out, ::testing::Not(HasSubstr("Target Modified\n  chrome/app")));

  auto again = ws_.Run({"apply"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  // Equal bytes show that a second apply neither patches nor rebrands twice.
  EXPECT_EQ(ws_.Read("chrome/app/more_strings.grdp"), rebranded);

  auto rollback = ws_.Run({"patch", "rollback"});
  ASSERT_EQ(rollback.status, 0) << rollback.out << rollback.err;
  // Only the desc goes back, while the text still says Orvo. 21 is the length of "Shown in the
  // settings".
  std::string unpatched = rebranded;
  unpatched.replace(unpatched.find("Shown in the settings"), 21, "Shown in settings");
  EXPECT_EQ(ws_.Read("chrome/app/more_strings.grdp"), unpatched);
  ASSERT_EQ(ws_.Run({"replace", "--revert"}).status, 0);
  // This holds only if the original kept for the revert followed the rollback; otherwise the
  // revert would bring the patched desc back.
  EXPECT_EQ(Status(), "");
}

// An outdated patch on a rebranded file is refreshed on the text it was
// made for: the rebranded text never lands in the patch, and goes back on
// top after.
TEST_F(ReplaceTest, ARefreshKeepsTheRebrandingOutOfThePatch) {
  // `desc` is the part the patch changes. `upstream` fills the second of the six messages below
  // it, two lines further down and so within git's three lines of context: changing it makes the
  // patch outdated without touching the patched line.
  auto grdp = [](std::string_view desc, std::string_view upstream) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<grit-part>\n";
    text += fmt::format("  <message name=\"IDS_EXTRA\" desc=\"{}\">Chromium is fast</message>\n", desc);
    for (int i = 1; i <= 6; ++i) {
      text +=
          fmt::format("  <message name=\"IDS_X{}\" desc=\"x\">{}</message>\n", i, i == 2 ? upstream : "x");
    }
    return text + "</grit-part>\n";
  };
  const std::string target = "chrome/app/extra_strings.grdp";
  ws_.Write(target, grdp("Speed", "x"));
  ws_.CommitAll("base");
  ws_.Write(target, grdp("Speed of it", "x"));
  ASSERT_EQ(ws_.Run({"patch", "create", ws_.src() + "/" + target}).status, 0);
  // The patch is recorded, so its change leaves the tree before the upstream commit; otherwise
  // that commit would contain it.
  ws_.Git({"checkout", "--", target});
  ws_.Write(target, grdp("Speed", "upstream"));
  ws_.CommitAll("upstream");
  // The outdated patch does not go in, but the flag lets apply carry on to the rebranding, which
  // leaves the file rebranded and unpatched for the refresh.
  ASSERT_EQ(ws_.Run({"apply", "--allow-outdated"}).status, 0);
  ASSERT_THAT(ws_.Read(target), HasSubstr(">Orvo is fast<"));

  auto refresh = ws_.Run({"patch", "refresh"});
  ASSERT_EQ(refresh.status, 0) << refresh.out << refresh.err;
  const std::string patch = ws_.Read("orvo/patches/chrome_app_extra_strings.grdp.patch");
  EXPECT_THAT(patch,
              HasSubstr("+  <message name=\"IDS_EXTRA\" desc=\"Speed of it\">Chromium is fast</message>\n"));
  // The rebranded line is also the patched one, so a diff made from the file as it lay on disk
  // would have carried "Orvo" into the patch.
  EXPECT_THAT(patch, ::testing::Not(HasSubstr("Orvo")));
  std::string rebranded = grdp("Speed of it", "upstream");
  // Replaces just the 8 characters of "Chromium". The expected file holds all three changes: the
  // patch's desc, the upstream text and the rebranding.
  rebranded.replace(rebranded.find("Chromium is fast"), 8, "Orvo");
  EXPECT_EQ(ws_.Read(target), rebranded);
}

}  // namespace
}  // namespace orvo::testing
