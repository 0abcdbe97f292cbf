// A patch's description (the text above its diff) and its fields: written
// by `patch create --message`, kept by every rewrite, shown by status and
// JSON, required by a project's patch_policy; and `patch remove`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;

// These paths start at src. They serve both for reading through the workspace and as arguments of
// commands that run in src.
constexpr const char* kFooPatch = "orvo/patches/chrome_browser_foo.cc.patch";
constexpr const char* kBarPatch = "orvo/patches/base_bar.cc.patch";
// Two paragraphs, the second made of fields, with the blank line that parts the text from the diff
// belonging to the description.
constexpr const char* kDescription = "Keeps the profile menu short.\n\nOwner: alice\nBug: 1234\n\n";

class PatchDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Write("chrome/browser/foo.cc", Lines());
    ws_.Write("base/bar.cc", Lines());
    ws_.CommitAll();
    ws_.Write("chrome/browser/foo.cc", Lines(2, "orvo foo"));
    // The first message ends in a newline and the second does not; both must come out as a
    // paragraph closed by one blank line. The newline inside the second stays a plain line break.
    auto run = ws_.Run({"patch", "create", ws_.src() + "/chrome/browser/foo.cc", "--message",
                        "Keeps the profile menu short.\n", "-m", "Owner: alice\nBug: 1234"});
    ASSERT_EQ(run.status, 0) << run.err;
  }

  std::string Diff(const std::string& file) const {
    return ws_.Git({"diff", "--full-index", "HEAD", "--", file});
  }

  Workspace ws_;
};

TEST_F(PatchDescriptionTest, MessagesWriteOneParagraphEachAboveTheDiffThatGitIgnores) {
  EXPECT_EQ(ws_.Read(kFooPatch), kDescription + Diff("chrome/browser/foo.cc"));
  // git reads past the description: the patch is found applied and comes out.
  EXPECT_THAT(ws_.Run({"patch", "status"}).out, HasSubstr("✅ Patch applied to chrome/browser/foo.cc\n"));
  auto rollback = ws_.Run({"patch", "rollback"});
  EXPECT_THAT(rollback.out, HasSubstr("✅ Rolled back chrome_browser_foo.cc.patch\n"));
  // An empty difference from HEAD means the rollback restored the committed text completely.
  EXPECT_EQ(Diff("chrome/browser/foo.cc"), "");
}

TEST_F(PatchDescriptionTest, RewritesKeepTheDescriptionByteForByte) {
  // Hand-written text, with blanks and no final blank line, is kept as is.
  const std::string handWritten = "Why:  menus\r\n  indented\nUpstream: none";
  // The added newline just ends the last line of text, so the diff follows without a blank line
  // between them. A rewrite that tidied the text, its \r or its double blanks would fail.
  ws_.Write(kFooPatch, handWritten + "\n" + Diff("chrome/browser/foo.cc"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"create without --message", {"patch", "create", "chrome/browser/foo.cc"}},
      {"generate", {"patch", "generate"}},
  };
  int round = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The edit moves on with each round, to line argument 3 and then 4, so the diff differs each
    // time and the patch really has to be rewritten; an unchanged one would be left alone and
    // prove nothing.
    ws_.Write("chrome/browser/foo.cc", Lines(round++, "orvo foo again"));
    auto run = ws_.RunIn("src", c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ws_.Read(kFooPatch), handWritten + "\n" + Diff("chrome/browser/foo.cc"));
  }
  // A new --message replaces the description; an empty one drops it.
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "chrome/browser/foo.cc", "-m", "Owner: bob"}).status, 0);
  EXPECT_EQ(ws_.Read(kFooPatch), "Owner: bob\n\n" + Diff("chrome/browser/foo.cc"));
  // The form with = passes an empty value, which is not the same as leaving the flag out: that
  // would keep "Owner: bob".
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "chrome/browser/foo.cc", "--message="}).status, 0);
  EXPECT_EQ(ws_.Read(kFooPatch), Diff("chrome/browser/foo.cc"));
}

TEST_F(PatchDescriptionTest, MessageThatGitWouldReadAsADiffIsRefusedAndNothingIsWritten) {
  const std::string before = ws_.Read(kFooPatch);
  // The first message hides the diff header on its second line, so checking how the message begins
  // would not be enough.
  for (const char* message : {"see\ndiff --git a/x b/x", "--- a/x", "+++ b/x", "@@ -1 +1 @@"}) {
    SCOPED_TRACE(message);
    auto run = ws_.RunIn("src", {"patch", "create", "chrome/browser/foo.cc", "-m", message});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("would be read by git as the start of a diff"));
    EXPECT_EQ(ws_.Read(kFooPatch), before);
  }
}

TEST_F(PatchDescriptionTest, VerboseStatusShowsTheFirstLineAndJsonCarriesDescriptionAndFields) {
  ws_.Write("base/bar.cc", Lines(3, "orvo bar"));
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "base/bar.cc"}).status, 0);

  // base/bar.cc has no description and gets no extra line; for foo.cc the first line is shown and
  // the fields below it are not.
  EXPECT_EQ(ws_.Run({"patch", "status", "--verbose"}).out,
            " Patch Applied\n"
            "  ✅ Patch applied to base/bar.cc\n"
            "  ✅ Patch applied to chrome/browser/foo.cc\n"
            "    Keeps the profile menu short.\n");
  EXPECT_EQ(ws_.Run({"patch", "status"}).out,
            " Patch Applied\n"
            "  ✅ Patch applied to base/bar.cc\n"
            "  ✅ Patch applied to chrome/browser/foo.cc\n");

  auto run = ws_.Run({"patch", "status", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto doc = nlohmann::json::parse(run.out);
  // Stops before the indexing below if a patch is missing. Entry 0 is base/bar.cc and entry 1 is
  // foo.cc, in the order that status prints.
  ASSERT_EQ(doc["patches"].size(), 2u);
  // A patch without a description still has both keys, with an empty string and an empty object,
  // so readers of the JSON need not test for them.
  EXPECT_EQ(doc["patches"][0]["description"], "");
  EXPECT_EQ(doc["patches"][0]["fields"], nlohmann::json::object());
  EXPECT_EQ(doc["patches"][1]["description"], kDescription);
  // Field values are strings, even one that looks like a number: "1234".
  EXPECT_EQ(doc["patches"][1]["fields"], nlohmann::json::parse(R"({"Owner": "alice", "Bug": "1234"})"));
}

TEST_F(PatchDescriptionTest, PolicyFailsValidateAndWarnsInDoctorNamingEachPatch) {
  ws_.Write("base/bar.cc", Lines(3, "orvo bar"));
  // Bug is given and Owner is not, which makes this patch fail the policy below while foo.cc's
  // patch, with both fields, passes.
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "base/bar.cc", "-m", "Bug: 99"}).status, 0);

  // Without a policy nothing is required.
  EXPECT_EQ(ws_.Run({"patch", "validate"}).status, 0);
  EXPECT_THAT(ws_.Run({"doctor"}).out, ::testing::Not(HasSubstr("patch_policy")));

  ws_.WriteConfig(std::string(kMinimalConfig) + "patch_policy: [Owner, Bug]\n");
  auto validate = ws_.Run({"patch", "validate"});
  EXPECT_EQ(validate.status, 1);
  EXPECT_EQ(validate.out,
            "❌ base_bar.cc.patch: missing required fields: Owner\n"
            "✅ chrome_browser_foo.cc.patch\n");
  EXPECT_EQ(validate.err, "Error: validation failed: 1 invalid patches\n");
  // With --force the same shortfall no longer fails the command.
  EXPECT_EQ(ws_.Run({"patch", "validate", "--force"}).status, 0);

  auto doctor = ws_.Run({"doctor"});
  EXPECT_THAT(doctor.out, HasSubstr("base_bar.cc.patch (Owner)"));
  // The opening parenthesis is part of the pattern: it is the list of missing fields that must not
  // follow this patch's name.
  EXPECT_THAT(doctor.out, ::testing::Not(HasSubstr("chrome_browser_foo.cc.patch (")));
}

TEST_F(PatchDescriptionTest, CompletionOffersVariantsPatchFilesAndChangedFiles) {
  // Changed but without a patch: `patch create` must offer this file, while `apply` and `remove`
  // must not.
  ws_.Write("base/bar.cc", Lines(3, "orvo bar"));
  struct Case {
    std::vector<std::string> words;
    std::string candidates;
  };
  // Candidates are written relative to src/orvo, where the command runs, hence ../base/bar.cc.
  // `remove` takes targets as well as patch files, and the typed beginning selects: "../c" gives
  // the target, "p" the patch.
  const Case cases[] = {
      {{"build", ""}, "release\n"},
      {{"run", "re"}, "release\n"},
      {{"patch", "create", ""}, "../base/bar.cc\n../chrome/browser/foo.cc\n"},
      {{"patch", "apply", ""}, "patches/chrome_browser_foo.cc.patch\n"},
      {{"patch", "remove", "../c"}, "../chrome/browser/foo.cc\n"},
      {{"patch", "remove", "p"}, "patches/chrome_browser_foo.cc.patch\n"},
      {{"patch", "rollback", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The words of the unfinished command line follow __complete, the last being the one under the
    // cursor; an empty last word asks for whatever fits there.
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto run = ws_.RunIn("src/orvo", args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.candidates);
  }
}

// Adds nothing to its base; it gives the removal tests a suite name of their own with the same
// starting state.
class PatchRemoveTest : public PatchDescriptionTest {};

TEST_F(PatchRemoveTest, RollsBackAnAppliedPatchAndDeletesItsFile) {
  ws_.Write("base/bar.cc", Lines(3, "orvo bar"));
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "base/bar.cc"}).status, 0);
  ws_.Git({"checkout", "--", "base/bar.cc"});  // bar's patch is not applied

  // One target and one patch file are named together, since either form identifies a patch.
  // base/bar.cc does not hold its change, so for that patch a deletion is announced and no
  // rollback.
  auto dry = ws_.RunIn("src", {"patch", "remove", "chrome/browser/foo.cc", kBarPatch, "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "🔍 Would roll back chrome_browser_foo.cc.patch from chrome/browser/foo.cc\n"
            "🔍 Would delete orvo/patches/chrome_browser_foo.cc.patch\n"
            "🔍 Would delete orvo/patches/base_bar.cc.patch\n");
  EXPECT_TRUE(ws_.Exists(kFooPatch));
  // foo.cc must still carry its change after the dry run.
  EXPECT_NE(Diff("chrome/browser/foo.cc"), "");

  auto run = ws_.RunIn("src", {"patch", "remove", "chrome/browser/foo.cc", kBarPatch});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "↩️  Rolled back chrome_browser_foo.cc.patch from chrome/browser/foo.cc\n"
            "🗑️  Deleted orvo/patches/chrome_browser_foo.cc.patch\n"
            "🗑️  Deleted orvo/patches/base_bar.cc.patch\n");
  EXPECT_FALSE(ws_.Exists(kFooPatch));
  EXPECT_FALSE(ws_.Exists(kBarPatch));
  // The patches were never committed, so once they are deleted and foo.cc is rolled back, git sees
  // neither a change nor an untracked file.
  EXPECT_EQ(ws_.Git({"status", "--porcelain"}), "");
}

TEST_F(PatchRemoveTest, RefusalsNameEachTargetAndChangeNothing) {
  // foo holds the patch and one more change of the user's.
  ws_.Write("chrome/browser/foo.cc", Lines(2, "orvo foo") + "mine\n");
  const std::string before = ws_.Read("chrome/browser/foo.cc");
  struct Case {
    std::vector<std::string> names;
    std::string error;
  };
  const Case cases[] = {
      {{"chrome/browser/foo.cc"},
       "Error: targets with changes of their own: chrome/browser/foo.cc (chrome_browser_foo.cc.patch); commit "
       "or stash those changes first, or run with --force to remove the patches and keep the changes\n"},
      {{"base/bar.cc"}, "Error: no patch in the catalogue changes base/bar.cc\n"},
      {{"../elsewhere.patch"}, "Error: ../elsewhere.patch is not a patch of the catalogue (orvo/patches)\n"},
  };
  // A valid patch with the content of foo.cc's own, so that it can be refused for its place
  // outside the catalogue and for nothing else.
  ws_.Write("../elsewhere.patch", ws_.Read(kFooPatch));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    std::vector<std::string> args = {"patch", "remove"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    auto run = ws_.RunIn("src", args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_TRUE(ws_.Exists(kFooPatch));
    // The refused target keeps both the patch's change and the user's line; no half of it may be
    // taken out.
    EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), before);
  }

  // --force takes the patch out and keeps the user's own change.
  auto forced = ws_.RunIn("src", {"patch", "remove", "--force", kFooPatch});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_FALSE(ws_.Exists(kFooPatch));
  // The patched line is back to its committed text and the user's appended line is still there, so
  // the patch was reversed and the file was not simply checked out.
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines() + "mine\n");
}

}  // namespace
}  // namespace orvo::testing
