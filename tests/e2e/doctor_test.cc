// `orvo doctor`: passes on a healthy workspace, and each check fails on a
// small fixture that breaks just what it looks for.

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/pipeline_fixture.h"
#include "support/json_document.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

// Starts from a workspace on which every check passes, so that a failure in a derived test can
// only come from what that test changed. Checks are read from the JSON report, and the text report
// is held against it.
class DoctorTest : public PipelineTest {
 protected:
  void SetUp() override {
    // googletest calls only the most derived SetUp, so the pipeline workspace has to be built by
    // an explicit call before anything is added to it.
    PipelineTest::SetUp();
    // What the pipeline workspace lacks to be healthy: depot_tools and the
    // sources of its symlink rules are there.
    ws_.AddDepotTool("gclient", "exit 0");
    ws_.Write("orvo/themes/placeholder", "");
  }

  // The report is on stdout even when checks fail and the exit status is 1.
  json Checks(const RunResult& run) { return ParseJson(run.out); }
};

TEST_F(DoctorTest, HealthyWorkspacePassesEveryCheck) {
  auto text = ws_.Run({"doctor"});
  ASSERT_EQ(text.status, 0) << text.out << text.err;
  auto run = ws_.Run({"doctor", "--format=json"});
  ASSERT_EQ(run.status, 0) << run.err;
  json doc = Checks(run);
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["ok"], true);
  // One text line per check, each a pass.
  std::vector<std::string> lines;
  // Builds the expected text from the JSON messages, which ties the two formats to the same checks
  // in the same order.
  for (const auto& check : doc["checks"]) {
    EXPECT_EQ(check["status"], "ok") << check.dump();
    lines.push_back("✅ " + check["message"].get<std::string>());
  }
  std::string expected;
  for (const auto& line : lines) expected += line + "\n";
  EXPECT_EQ(text.out, expected);
  // Two checks are named outright, because two empty reports would also agree with each other.
  EXPECT_THAT(text.out, HasSubstr("✅ git "));
  EXPECT_THAT(text.out, HasSubstr("✅ Chromium 140.0.7339.80 checked out, as pinned\n"));
}

// One way to break a healthy workspace, and the single failure it must cause. check is compared
// exactly, message and fix only as substrings.
struct BrokenCase {
  const char* check;
  std::function<void(const Workspace&)> breakIt;
  const char* message;  // part of the failing line
  const char* fix;      // part of what it says to do
};

class DoctorCheckTest : public DoctorTest, public ::testing::WithParamInterface<BrokenCase> {};

// Each row must upset one check and leave the others passing, or the count in the test below
// fails. A check may have several rows, as config does.
const BrokenCase kBrokenCases[] = {
    {"depot_tools", [](const Workspace& ws) { Shell("rm -rf " + ws.orvo() + "/third_party"); }, "depot_tools",
     "depot_tools"},
    {"config",
     [](const Workspace& ws) {
       ws.WriteConfig(std::string(kPipelineConfig) + "gn_arg:\n  is_debug: false\n");
     },
     "gn_arg (line 13, did you mean gn_args?)", "rename gn_arg to gn_args"},
    {"config",
     [](const Workspace& ws) {
       std::string config(kPipelineConfig);
       // 10 is the length of "    linux:", four blanks and six characters. If the text were not
       // found, replace would throw on the npos position.
       config.replace(config.find("    linux:"), 10, "    Linux:");
       ws.WriteConfig(config);
     },
     "build.os.Linux", "rename Linux to linux"},
    {"chromium_version",
     [](const Workspace& ws) { ws.Write("chrome/VERSION", "MAJOR=139\nMINOR=0\nBUILD=7258\nPATCH=5\n"); },
     "Chromium 139.0.7258.5 is checked out, orvo.yaml pins 140.0.7339.80", "orvo sync"},
    {"patch_folders",
     [](const Workspace& ws) { Shell("mv orvo/patches/linux orvo/patches/Linux", ws.src()); },
     "patches/Linux/", "rename Linux/ to linux/"},
    {"patch_names",
     [](const Workspace& ws) {
       // Both targets turn into the same name once the slashes become underscores: a/b_c.cc and
       // a_b/c.cc each give a_b_c.cc.patch.
       ws.Write("orvo/patches/x.patch", "--- a/a/b_c.cc\n+++ b/a/b_c.cc\n");
       ws.Write("orvo/patches/y.patch", "--- a/a_b/c.cc\n+++ b/a_b/c.cc\n");
     },
     "a_b_c.cc.patch (a/b_c.cc and a_b/c.cc)", "names of their own"},
    {"patch_overrides", [](const Workspace& ws) { ws.Write("orvo/overrides/base/bar.cc", "whole file\n"); },
     "base_bar.cc.patch on base/bar.cc", "either the patch or the override"},
    {"symlink_sources", [](const Workspace& ws) { Shell("rm -rf orvo/components", ws.src()); },
     "components/widget", "create them"},
    {"refresh", [](const Workspace& ws) { ws.Write("orvo/.refresh-state.json", "{}"); },
     "a patch refresh is unfinished", "--continue"},
    {"apply_journal", [](const Workspace& ws) { ws.Write("orvo/.apply-journal", "orvo apply journal 1\n"); },
     "refusing the apply journal", "orvo doctor --fix"},
    {"index_lock", [](const Workspace& ws) { ws.Write(".git/index.lock", ""); },
     "index.lock is left over and no git is running", "remove "},
    {"patch_leftovers",
     [](const Workspace& ws) {
       // Two kinds of leftover at once, a reject file and conflict markers; one failing check
       // lists both.
       ws.Write("base/bar.cc.rej", "");
       ws.Write("chrome/browser/foo.cc", "<<<<<<< ours\nx\n=======\ny\n>>>>>>> theirs\n");
     },
     "base/bar.cc.rej, chrome/browser/foo.cc (conflict markers)", "resolve the conflicts"},
    {"patch_states",
     [](const Workspace& ws) {
       // Without the leading a/ the target is ../up.cc, which leaves the source tree.
       ws.Write("orvo/patches/evil.patch", "--- a/../up.cc\n+++ b/../up.cc\n@@ -0,0 +1 @@\n+x\n");
     },
     "evil.patch is unsafe: it names ../up.cc, a path through '..'", "orvo patch create"},
    {"temporary_files",
     [](const Workspace& ws) { ws.Write("orvo/.orvo.yaml.orvo-tmp-999999999-Ab12Cd", "half"); },
     "orvo/.orvo.yaml.orvo-tmp-999999999-Ab12Cd", "remove them"},
};

TEST_P(DoctorCheckTest, FailsOnWhatItLooksFor) {
  const BrokenCase& c = GetParam();
  c.breakIt(ws_);
  auto run = ws_.Run({"doctor", "--format=json"});
  EXPECT_EQ(run.status, 1);
  json doc = Checks(run);
  EXPECT_EQ(doc["ok"], false);
  int failing = 0;
  for (const auto& check : doc["checks"]) {
    // Passing checks are skipped, so the comparisons below see failures only.
    if (check["status"] != "fail") continue;
    ++failing;
    EXPECT_EQ(check["check"], c.check);
    EXPECT_THAT(check["message"].get<std::string>(), HasSubstr(c.message));
    EXPECT_THAT(check["fix"].get<std::string>(), HasSubstr(c.fix));
  }
  // Needed besides the loop: with no failure at all, the loop would compare nothing and pass.
  EXPECT_EQ(failing, 1) << run.out;
  // The first run repaired nothing, so the text report has to show the same failure.
  auto text = ws_.Run({"doctor"});
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.out, HasSubstr("❌ "));
  // Loading the configuration warns of ignored keys first, as every
  // command does.
  EXPECT_TRUE(text.err.ends_with("Error: 1 of " + std::to_string(doc["checks"].size()) + " checks failed\n"))
      << text.err;
}

// Test names end in the row's index, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Fixtures, DoctorCheckTest, ::testing::ValuesIn(kBrokenCases));

}  // namespace
}  // namespace orvo::testing
