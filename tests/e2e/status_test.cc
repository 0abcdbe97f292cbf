// `orvo status`: the whole report over everything orvo.yaml configures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/patch_states_fixture.h"

namespace orvo::testing {
namespace {

using ::testing::ElementsAreArray;

// Runs `orvo status` in prepared workspaces and compares what it prints with the expected report.
// This configuration, the files made in SetUp and the expected lines depend on each other, so a
// change to one usually needs a change to the others. Head and Tail hold the lines that the plain
// and verbose reports share; the tests join them with the patch section from the shared fixture
// and with the sections that differ. The remaining tests create their own workspace, for a
// platform without settings, a configuration that cannot be parsed and a source tree without .git.
constexpr std::string_view kStatusConfig =
    "project:\n"
    "  name: orvo-status\n"
    "symlinks:\n"
    "  - source: components/widget\n"
    "    target: chrome/browser/widget\n"
    "  - source: components/missing\n"
    "    target: chrome/browser/missing\n"
    "  - source: components/gone\n"
    "    target: chrome/browser/gone\n"
    "  - source: themes/*\n"
    "    target: chrome/themes\n"
    "replacements:\n"
    "  - find: Chromium\n"
    "    replace: Orvo\n"
    "    case_sensitive: true\n"
    "  - find: chrome\n"
    "    replace: orvo\n"
    "  - find: Google\n"
    "    replace: Orvo Team\n"
    "gn_args:\n"
    "  global_only: true\n"
    "build:\n"
    "  os:\n"
    "    linux:\n"
    "      chromium_version: 140.0.7339.80\n"
    "      orvo_version: 1.2.3.4\n"
    "      gn_args:\n"
    "        is_official_build: true\n"
    "        symbol_level: 0\n"
    "        target_cpu: x64\n"
    "        extra_flags: [a, b]\n"
    "    darwin:\n"
    "      chromium_version: 139.0.1.2\n"
    "      orvo_version: 9.9.9.9\n";

// Repeats a string and not a char because the line-drawing characters take three bytes each in
// UTF-8: Rule("═", 39) is 39 characters but 117 bytes. A count of zero gives an empty string.
std::string Rule(std::string_view piece, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += piece;
  return line;
}

// Puts the symlinks into different states on top of the patch states. GoogleTest creates a new
// fixture object for each test, so no test sees another's changes.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Workspace& ws = states_.ws();
    ws.Write("orvo/components/widget/BUILD.gn", "group(\"widget\") {}\n");
    ws.Write("orvo/themes/dark", "dark\n");
    // The source was written above, so this link resolves and is reported as created. Nothing is
    // made for components/missing, which is reported as missing.
    Shell("ln -s " + ws.orvo() + "/components/widget chrome/browser/widget", ws.src());
    // components/gone is never written, so the link dangles and is reported as broken.
    Shell("ln -s " + ws.orvo() + "/components/gone chrome/browser/gone", ws.src());
    ws.Write("chrome/themes/dark", "a plain file, not a link\n");
    // Only the four usual names count, whatever kind of entry they are.
    ws.Write("out/Debug/args.gn", "");
    ws.Write("out/Release", "a file\n");
    // Debug and Release count and this name does not, which gives the "2 exist" in both reports.
    ws.Write("out/Linux_x64/args.gn", "");
  }

  // The versions are those under build.os.linux; the darwin values must not appear. The wildcard
  // entry is part of the total but of no state, so the summary reads 4 total although 1 created, 1
  // missing and 1 broken add up to 3.
  std::vector<std::string> Head() const {
    return {
        "📊 Orvo Browser Status Report",
        Rule("═", 39),
        "",
        "📋 Project Information",
        "Name: orvo-status",
        "Version: 1.2.3.4",
        "Chromium Version: 140.0.7339.80",
        "Target Platforms: All supported platforms",
        "",
        "🔗 Symlink Status",
        Rule("─", 17),
        "",
        "📁 Configured Symlinks (4)",
        "  ✅ components/widget → chrome/browser/widget",
        "  ❌ components/missing → chrome/browser/missing (missing)",
        "  ⚠️  components/gone → chrome/browser/gone (broken)",
        "",
        "Symlink Summary: 4 total, 1 created, 1 missing, 1 broken",
        "",
        "🩹 Patch Status",
        Rule("─", 17),
    };
  }

  // Starts with an empty line because the section before it ends without one.
  static std::vector<std::string> Tail() {
    return {
        "", "🔄 Workflow Status",        Rule("─", 19), "Workflow system: Not configured (simplified config)",
        "", "✅ Status report complete",
    };
  }

  PatchStateWorkspace states_{kStatusConfig};
};

// Starts deep inside the source tree, so the configuration has to be found from there. The 4 build
// arguments are the keys under linux; the list in extra_flags counts as one.
TEST_F(StatusTest, WholeReport) {
  const std::vector<std::string> expected = Concat({
      Head(),
      PatchStateWorkspace::Report(),
      {
          "",
          "✏️  Text Replacement Status",
          Rule("─", 29),
          "Replacement Rules: 3 configured",
          "Target Files: .xtb, .grd, .grdp files",
          "",
          "🔨 Build Configuration Status",
          Rule("─", 29),
          "Current Platform: linux",
          "Platform Build Args: 4 configured",
          "Build Directories: 2 exist",
      },
      Tail(),
  });
  for (const char* format : {"--format=text"}) {
    SCOPED_TRACE(format);
    auto run = states_.ws().RunIn("src/chrome/browser", {"status", format});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(SplitLines(run.out), ElementsAreArray(expected));
    // The comparison above works on split lines, so the raw text is checked for exactly one
    // newline at the end.
    EXPECT_TRUE(run.out.ends_with("complete\n"));
  }
}

// Rules keep the order of the configuration and are numbered from 1, while build arguments are
// sorted by name: extra_flags comes last in the configuration but first here. A rule without
// case_sensitive is listed as case-insensitive, and the list [a, b] is printed as [a b].
TEST_F(StatusTest, VerboseListsRulesAndBuildArguments) {
  const std::vector<std::string> expected = Concat({
      Head(),
      PatchStateWorkspace::Report(),
      {
          "",
          "✏️  Text Replacement Status",
          Rule("─", 29),
          "Replacement Rules: 3 configured",
          "Target Files: .xtb, .grd, .grdp files",
          "",
          "Replacement Rules:",
          "  1. Chromium → Orvo (case-sensitive)",
          "  2. chrome → orvo (case-insensitive)",
          "  3. Google → Orvo Team (case-insensitive)",
          "",
          "🔨 Build Configuration Status",
          Rule("─", 29),
          "Current Platform: linux",
          "Platform Build Args: 4 configured",
          "",
          "Build Arguments:",
          "  extra_flags = [a b]",
          "  is_official_build = true",
          "  symbol_level = 0",
          "  target_cpu = x64",
          "Build Directories: 2 exist",
      },
      Tail(),
  });
  auto run = states_.ws().Run({"status", "--verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(SplitLines(run.out), ElementsAreArray(expected));
}

// Only windows is configured, so on linux the lookup of build settings fails. That is not an error
// for the command: the message takes the place of the version lines and of the build argument
// count, stderr stays empty and the exit status is 0.
TEST(StatusWithoutPlatformTest, BareConfigurationWithoutSettingsForThisOS) {
  Workspace ws(
      "project:\n"
      "  name: bare\n"
      "build:\n"
      "  os:\n"
      "    windows:\n"
      "      chromium_version: 140.0.7339.80\n"
      "      orvo_version: 1.0.0.0\n");
  auto run = ws.Run({"status"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Comparing the complete text also fixes the blank lines. Without any symlinks the summary is
  // still printed, with zeros, but the "Configured Symlinks" heading is not.
  EXPECT_EQ(run.out, "📊 Orvo Browser Status Report\n" + Rule("═", 39) +
                         "\n\n"
                         "📋 Project Information\n"
                         "Name: bare\n"
                         "Build Configuration: no build configuration found for target OS: linux\n"
                         "\n🔗 Symlink Status\n" +
                         Rule("─", 17) +
                         "\n"
                         "\nSymlink Summary: 0 total, 0 created, 0 missing, 0 broken\n"
                         "\n🩹 Patch Status\n" +
                         Rule("─", 17) +
                         "\n"
                         " Patch Applied\n"
                         "\n✏️  Text Replacement Status\n" +
                         Rule("─", 29) +
                         "\n"
                         "No text replacement rules configured\n"
                         "\n🔨 Build Configuration Status\n" +
                         Rule("─", 29) +
                         "\n"
                         "Current Platform: linux\n"
                         "Build Configuration: no build configuration found for target OS: linux\n"
                         "\n🔄 Workflow Status\n" +
                         Rule("─", 19) +
                         "\n"
                         "Workflow system: Not configured (simplified config)\n"
                         "\n✅ Status report complete\n");
}

// The bracket is never closed, so the YAML does not parse and the command stops before the first
// report line. Only the start of the message is compared; what follows the last colon is left
// open.
TEST(StatusWithoutPlatformTest, UnloadableConfigurationPrintsNothing) {
  Workspace ws("project: [unclosed\n");
  auto run = ws.Run({"status"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with(
      "Error: orvo.yaml config is required. Run 'orvo init' first or check config path: "))
      << run.err;
}

// A failure in the patch section does not cut the report short: the message is printed there and
// the next section follows. The error is kept until the end, where it replaces the completion
// line, goes to stderr and makes the exit status 1.
TEST(StatusWithoutPlatformTest, ATreeGitCannotListFailsTheReportAtItsEnd) {
  Workspace ws;
  Shell("rm -rf .git", ws.src());
  auto run = ws.Run({"status"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, ::testing::HasSubstr("\n🩹 Patch Status\n" + Rule("─", 17) +
                                            "\nFailed to list modified files: failed to get modified files: "
                                            "exit status 129\n\n✏️  Text Replacement Status\n"));
  EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("Status report complete")));
  EXPECT_EQ(run.err, "Error: failed to list modified files: failed to get modified files: exit status 129\n");
}

}  // namespace
}  // namespace orvo::testing
