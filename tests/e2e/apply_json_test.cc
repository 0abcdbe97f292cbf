// `orvo apply --format=json`: what the run did with each link, override and
// patch, as one document, with the text run's exit status and stderr.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/pipeline_fixture.h"
#include "support/json_document.h"

namespace orvo::testing {
namespace {

using json = nlohmann::json;

// "kind:result" of each item of a step, in order.
std::vector<std::string> Results(const json& items, const char* nameKey) {
  // A step missing from the document arrives here as null, and looping over null yields nothing,
  // so the caller's ElementsAre fails on an empty list instead of crashing. An item with source
  // themes/dark and result created becomes "themes/dark:created".
  std::vector<std::string> out;
  // The item is const here, so operator[] cannot insert a missing key: both nameKey and result
  // must be present and hold strings.
  for (const auto& item : items)
    out.push_back(item[nameKey].get<std::string>() + ":" + item["result"].get<std::string>());
  return out;
}

using ApplyJsonTest = PipelineTest;

TEST_F(ApplyJsonTest, EachItemSaysWhatHappenedAndTheTreeIsAsAfterText) {
  auto first = ws_.Run({"apply", "--format=json"});
  ASSERT_EQ(first.status, 0) << first.err;
  json doc = Document(first);
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["dry_run"], false);
  EXPECT_EQ(doc["platform"], "linux");
  EXPECT_THAT(Results(doc["symlinks"], "source"),
              ::testing::ElementsAre("components/widget:created", "themes/.hidden:created",
                                     "themes/dark:created", "themes/light:created"));
  EXPECT_THAT(Results(doc["overrides"], "target"),
              ::testing::ElementsAre("chrome/app/theme/orvo/linux/product_logo_128.png:applied",
                                     "content/README:applied"));
  // The size is asserted, not just expected, because the lines below index the array at 0 and 1.
  ASSERT_EQ(doc["patches"].size(), 2u);
  // Comparing the whole object also catches a missing or an extra key; the order of the keys does
  // not matter to the comparison.
  EXPECT_EQ(doc["patches"][0], (json{{"patch", "orvo/patches/chrome_browser_foo.cc.patch"},
                                     {"target", "chrome/browser/foo.cc"},
                                     {"platform", "all"},
                                     {"description", ""},
                                     {"fields", json::object()},
                                     {"result", "applied"}}));
  EXPECT_EQ(doc["patches"][1]["platform"], "linux");
  EXPECT_EQ(doc["patches"][1]["result"], "applied");
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));
  EXPECT_EQ(ws_.Read("content/README"), "orvo content\n");

  // The same command over the tree it has just changed: links report exists and patches
  // already_applied, still with status 0, so a repeated run counts as success.
  auto second = ws_.Run({"apply", "--format=json"});
  ASSERT_EQ(second.status, 0) << second.err;
  doc = Document(second);
  EXPECT_THAT(Results(doc["symlinks"], "source"),
              ::testing::ElementsAre("components/widget:exists", "themes/.hidden:exists",
                                     "themes/dark:exists", "themes/light:exists"));
  EXPECT_THAT(Results(doc["patches"], "target"),
              ::testing::ElementsAre("chrome/browser/foo.cc:already_applied", "base/bar.cc:already_applied"));
}

TEST_F(ApplyJsonTest, DryRunNamesWhatTextWouldDo) {
  // The text run supplies the lines to compare with. Both runs are dry, so the first leaves
  // nothing behind that the second could report.
  auto text = ws_.Run({"apply", "--dry-run"});
  auto run = ws_.Run({"apply", "--dry-run", "--format=json"});
  ASSERT_EQ(run.status, 0) << run.err;
  json doc = Document(run);
  EXPECT_EQ(doc["dry_run"], true);
  std::vector<std::string> bandages;
  for (const auto& p : doc["patches"]) {
    EXPECT_EQ(p["result"], "would_apply");
    bandages.push_back("  🩹 " + p["target"].get<std::string>() + "\n");
  }
  for (const auto& line : bandages) EXPECT_THAT(text.out, ::testing::HasSubstr(line));
  EXPECT_EQ(doc["patches"].size(), 2u);
  for (const auto& link : doc["symlinks"]) EXPECT_EQ(link["result"], "would_create");
  EXPECT_FALSE(ws_.Exists("chrome/browser/widget"));

  // Each patch as the real run would take it.
  ws_.Write("chrome/browser/foo.cc", Lines(15, "local edit"));
  ws_.Write("base/bar.cc", Lines(7, "orvo bar"));
  // foo.cc now holds an uncommitted edit that is not the patch's, so it is judged target_modified;
  // bar.cc already has the patched text, so it is judged already_applied.
  auto judged = Document(ws_.Run({"apply", "--dry-run", "--steps", "patches", "--format=json"}));
  EXPECT_THAT(Results(judged["patches"], "target"),
              ::testing::ElementsAre("chrome/browser/foo.cc:target_modified", "base/bar.cc:already_applied"));
}

TEST_F(ApplyJsonTest, FailureEndsTheListAndKeepsTheExitStatus) {
  ws_.Write("base/bar.cc", Lines(18, "local edit"));
  // A third patch after the failing one is never reached.
  MakePatch("ui/win.cc", Lines(9, "orvo linux win"), "linux/ui_win.cc.patch");
  auto run = ws_.Run({"apply", "--steps", "patches", "--format=json"});
  EXPECT_EQ(run.status, 1);
  // The same text is expected twice: with a prefix and a newline on stderr, and bare under the
  // document's error key.
  std::string error = "failed to apply patches: failed to apply patch base_bar.cc.patch: the patch " +
                      Patch("linux/base_bar.cc.patch") + " is no longer applicable on " + ws_.src() +
                      "/base/bar.cc";
  EXPECT_EQ(run.err, "Error: " + error + "\n");
  json doc = Document(run);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["error"], error);
  // Steps left out by --steps have no key at all, not an empty list.
  EXPECT_FALSE(doc.contains("symlinks"));
  EXPECT_FALSE(doc.contains("overrides"));
  EXPECT_THAT(Results(doc["patches"], "target"),
              ::testing::ElementsAre("chrome/browser/foo.cc:applied", "base/bar.cc:failed"));
  EXPECT_THAT(doc["patches"][1]["error"].get<std::string>(), ::testing::HasSubstr("no longer applicable"));
}

TEST_F(ApplyJsonTest, OutdatedPatchIsNamedAndFailsUnlessAllowed) {
  // Upstream moved the line the patch changes.
  ws_.Write("chrome/browser/foo.cc", Lines(3, "upstream foo"));
  // Committing makes the changed line git's version of the file, which is what separates outdated
  // here from the failure that an uncommitted edit brings in the test above. An outdated patch
  // does not end the list: bar.cc is still applied in both rounds.
  ws_.CommitAll("upstream moves on");
  for (bool allow : {false, true}) {
    std::vector<std::string> args = {"apply", "--steps", "patches", "--format=json"};
    if (allow) args.emplace_back("--allow-outdated");
    auto run = ws_.Run(args);
    EXPECT_EQ(run.status, allow ? 0 : 1) << run.err;
    json doc = Document(run);
    EXPECT_EQ(doc["ok"], allow);
    EXPECT_THAT(Results(doc["patches"], "target"),
                ::testing::ElementsAre("chrome/browser/foo.cc:outdated", "base/bar.cc:applied"));
    // The run has patched bar.cc whether or not it succeeded. Without putting the file back, the
    // second round would report already_applied for it.
    Shell("git checkout -q -- base/bar.cc", ws_.src());
  }
}

}  // namespace
}  // namespace orvo::testing
