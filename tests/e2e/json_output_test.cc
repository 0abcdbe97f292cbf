// `--format=json`: one document on stdout that states the same facts as the
// text report of the same workspace, and the same exit status.

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/patch_states_fixture.h"
#include "e2e/pipeline_fixture.h"
#include "support/json_document.h"
#include "support/text_shape.h"

namespace orvo::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using json = nlohmann::json;

// The text report's lines rebuilt from the patch objects of a document.
std::vector<std::string> ReportFrom(const json& patches, const json& missing) {
  // This heading stands even when no patch is applied, while the headings below appear only with
  // entries. So the result is never empty, and a null list from a document that failed to parse
  // gives this one line.
  std::vector<std::string> lines = {" Patch Applied"};
  for (const auto& p : patches) {
    if (p["state"] == "applied") lines.push_back("  ✅ Patch applied to " + p["target"].get<std::string>());
  }
  // A vector and not a map, because the order of the sections is compared too: a map would sort
  // the states and put not_applied first.
  const std::vector<std::pair<std::string, std::string>> sections = {
      {"target_modified", " Target Modified"},
      {"target_missing", " Target Does Not Exist"},
      {"outdated", " Patch Outdated"},
      {"not_applied", " Patch Not Applied"}};
  for (const auto& [state, heading] : sections) {
    bool any = false;
    for (const auto& p : patches) {
      if (p["state"] != state) continue;
      // The heading waits for the first patch in this state, so a state without patches leaves no
      // line at all.
      if (!any) lines.push_back(heading);
      any = true;
      lines.push_back("  " + p["target"].get<std::string>());
    }
  }
  if (!missing.empty()) lines.emplace_back(" Patch missing");
  for (const auto& name : missing) lines.push_back("  " + name.get<std::string>());
  return lines;
}

// The patch section of a whole `orvo status` text report.
std::vector<std::string> PatchSection(const std::string& report) {
  std::vector<std::string> lines = SplitLines(report), section;
  // Without this title the section comes back empty, which can never equal ReportFrom's result, so
  // the caller's comparison fails.
  auto it = std::find(lines.begin(), lines.end(), "🩹 Patch Status");
  if (it == lines.end()) return section;
  // Skips the title and the line under it, then takes lines up to the first blank one, where the
  // patch section ends.
  for (it += 2; it != lines.end() && !it->empty(); ++it) section.push_back(*it);
  return section;
}

TEST(JsonOutputTest, PatchStatusStatesWhatTheTextSays) {
  PatchStateWorkspace states;
  const Workspace& ws = states.ws();
  auto text = ws.Run({"patch", "status"});
  // Started from a subdirectory, unlike the text run: the equal reports below also show that the
  // paths do not depend on the directory orvo is started in.
  auto run = ws.RunIn("src/chrome", {"patch", "status", "--format=json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(BlankDates(run.err), BlankDates(text.err));

  json doc = Document(run);
  // ElementsAreArray compares order as well as content, so the document must list patches of one
  // state in the order of the text.
  EXPECT_THAT(ReportFrom(doc["patches"], doc["missing"]), ElementsAreArray(SplitLines(text.out)));
  // Catalogue order, paths relative to src/, the platform from the folder.
  std::map<std::string, json> byPatch;
  for (const auto& p : doc["patches"]) byPatch[p["patch"]] = p;
  // An assertion that stops the test, since the next line indexes the array.
  ASSERT_EQ(doc["patches"].size(), 11u);
  EXPECT_EQ(doc["patches"][0]["patch"], "orvo/patches/base_bar.cc.patch");
  // Comparing the whole object also catches a key that is added or dropped. The extra parentheses
  // keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(byPatch["orvo/patches/linux/chrome_app_main.cc.patch"],
            (json{{"patch", "orvo/patches/linux/chrome_app_main.cc.patch"},
                  {"target", "chrome/app/main.cc"},
                  {"platform", "linux"},
                  {"description", ""},
                  {"fields", json::object()},
                  {"state", "applied"}}));
  EXPECT_EQ(byPatch["orvo/patches/windows/ui_win.cc.patch"]["platform"], "windows");
  // This patch lies directly in orvo/patches, with no platform folder above it, and so counts for
  // all platforms.
  EXPECT_EQ(byPatch["orvo/patches/base_bar.cc.patch"]["platform"], "all");
  EXPECT_EQ(byPatch["orvo/patches/empty.patch"]["target"], ".");
}

TEST(JsonOutputTest, StatusCarriesThePatchReportAndTheSettings) {
  PatchStateWorkspace states;
  const Workspace& ws = states.ws();
  auto text = ws.Run({"status"});
  auto run = ws.Run({"status", "--format=json"});
  ASSERT_EQ(run.status, 0) << run.err;
  json doc = Document(run);
  // A separate run on the same workspace: both commands must report identical patch objects, not
  // merely the same number of them.
  auto patches = ws.Run({"patch", "status", "--format=json"});
  json patchDoc = Document(patches);
  EXPECT_EQ(doc["patch_status"]["patches"], patchDoc["patches"]);
  EXPECT_EQ(doc["patch_status"]["missing"], patchDoc["missing"]);
  EXPECT_THAT(ReportFrom(doc["patch_status"]["patches"], doc["patch_status"]["missing"]),
              ElementsAreArray(PatchSection(text.out)));

  EXPECT_EQ(doc["project"]["name"], "orvo-test");
  // The newline ties the match to the end of the line: 1.2 would not pass for a line that ends in
  // 1.2.3.
  EXPECT_THAT(text.out, HasSubstr("Version: " + doc["build"]["orvo_version"].get<std::string>() + "\n"));
  EXPECT_THAT(text.out,
              HasSubstr("Chromium Version: " + doc["build"]["chromium_version"].get<std::string>() + "\n"));
  EXPECT_EQ(doc["build"]["platform"], "linux");
  // An empty list must be written as []. A key left out would read as null here, which does not
  // equal an empty array.
  EXPECT_EQ(doc["symlinks"], json::array());
  EXPECT_EQ(doc["replacements"], json::array());
}

TEST(JsonOutputTest, StatusWithoutBuildSettingsSaysWhy) {
  // There is no build section, and the replacement leaves out case_sensitive, which the document
  // must still state as false.
  Workspace ws("project:\n  name: bare\nreplacements:\n  - find: Chromium\n    replace: Orvo\n");
  auto run = ws.Run({"status", "--format=json"});
  // Missing build settings do not fail the command; the reason stands in the document in place of
  // the settings.
  ASSERT_EQ(run.status, 0) << run.err;
  json doc = Document(run);
  EXPECT_EQ(doc["build"]["error"], "no build configuration found for target OS: linux");
  EXPECT_EQ(doc["replacements"],
            (json::array({{{"find", "Chromium"}, {"replace", "Orvo"}, {"case_sensitive", false}}})));
}

TEST(JsonOutputTest, UnlistableTreeIsAnErrorInTheDocument) {
  Workspace ws;
  // Without the repository the modified files cannot be listed.
  Shell("rm -rf .git", ws.src());
  auto run = ws.Run({"patch", "status", "--format=json"});
  // The command fails but still prints a document, so a reader of stdout finds the reason there.
  // The 129 below is part of the message, not orvo's own status.
  EXPECT_EQ(run.status, 1);
  json doc = Document(run);
  EXPECT_EQ(doc["error"], "failed to list modified files: failed to get modified files: exit status 129");
  EXPECT_EQ(doc["patches"], json::array());
}

TEST(JsonOutputTest, ValidateMatchesTheTextLinesAndExitStatus) {
  PatchStateWorkspace states;
  const Workspace& ws = states.ws();
  for (bool force : {false, true}) {
    std::vector<std::string> args = {"patch", "validate"};
    if (force) args.emplace_back("--force");
    auto text = ws.Run(args);
    // Added only after the text run, so the two runs differ in nothing but the format.
    args.emplace_back("--format=json");
    auto run = ws.Run(args);
    EXPECT_EQ(run.status, text.status);
    // The two runs may straddle a second: only the dates of the log lines may differ.
    EXPECT_EQ(BlankDates(run.err), BlankDates(text.err));
    json doc = Document(run);

    std::vector<std::string> verdicts;
    for (const auto& line : SplitLines(text.out)) {
      // Keeps the verdict lines and drops whatever else stdout holds. Searching backwards from
      // position 0 makes rfind a test for a prefix.
      if (line.rfind("✅ ", 0) == 0 || line.rfind("❌ ", 0) == 0) verdicts.push_back(line);
    }
    std::vector<std::string> rebuilt;
    int invalid = 0;
    for (const auto& p : doc["patches"]) {
      std::string name = p["patch"].get<std::string>();
      // The text names only the file: orvo/patches/linux/chrome_app_main.cc.patch becomes
      // chrome_app_main.cc.patch. A name without a slash stays whole, as npos + 1 is 0.
      name = name.substr(name.rfind('/') + 1);
      if (p["valid"]) {
        rebuilt.push_back("✅ " + name);
      } else {
        rebuilt.push_back("❌ " + name + ": " + p["error"].get<std::string>());
        ++invalid;
      }
    }
    EXPECT_THAT(rebuilt, ElementsAreArray(verdicts));
    EXPECT_EQ(doc["invalid"], invalid);
    // Without an invalid patch the error messages would never be compared.
    EXPECT_GT(invalid, 0);
  }
}

TEST(JsonOutputTest, OverrideListNamesEachOverride) {
  Workspace ws;
  // Only this target is put into the tree; chrome/new.png below gets an override but no file to
  // replace.
  ws.Write("content/README", "content\n");
  ws.CommitAll();
  ws.Write("orvo/overrides/content/README", "orvo readme\n");
  ws.Write("orvo/overrides/chrome/new.png", "new file");
  auto text = ws.Run({"override", "list"});
  // The value as an argument of its own, where the other tests join it with an equals sign.
  auto run = ws.Run({"override", "list", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  json doc = Document(run);
  std::vector<std::string> rebuilt = {"📄 Configured file overrides:", ""};
  for (const auto& o : doc["overrides"]) {
    rebuilt.push_back("  " + o["source"].get<std::string>() + " -> " + o["target"].get<std::string>());
  }
  EXPECT_THAT(rebuilt, ElementsAreArray(SplitLines(text.out)));
  ASSERT_EQ(doc["overrides"].size(), 2u);
  // chrome/new.png sorts before content/README, so the first entry is the one without a target.
  EXPECT_EQ(doc["overrides"][0]["target_exists"], false);
  EXPECT_EQ(doc["overrides"][1]["target_exists"], true);
}

TEST(JsonOutputTest, OnlyTextAndJsonAreFormats) {
  Workspace ws;
  const std::vector<std::vector<std::string>> commands = {
      {"status"}, {"patch", "status"}, {"patch", "validate"}, {"override", "list"}};
  for (const auto& command : commands) {
    auto args = command;
    args.emplace_back("--format=xml");
    auto run = ws.Run(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: invalid value \"xml\" for --format: expected text or json\n");

    // Takes the place of the rejected value. Naming the default format must change neither the
    // output nor the status.
    args.back() = "--format=text";
    auto text = ws.Run(args);
    auto plain = ws.Run(command);
    EXPECT_EQ(text.status, plain.status);
    EXPECT_EQ(text.out, plain.out);
  }
}

TEST(JsonOutputTest, BrokenConfigurationFailsAsInText) {
  // The bracket is never closed, so the file is not valid YAML.
  Workspace ws("project: [\n");
  for (const char* command : {"status", "override"}) {
    std::vector<std::string> args = {command};
    if (std::string(command) == "override") args.emplace_back("list");
    auto text = ws.Run(args);
    args.emplace_back("--format=json");
    auto run = ws.Run(args);
    EXPECT_EQ(run.status, 1);
    // Unlike a tree that cannot be listed, a broken configuration yields no document: stdout stays
    // empty and stderr carries the same message as in text.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, text.err);
  }
}

}  // namespace
}  // namespace orvo::testing
