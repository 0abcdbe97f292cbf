// `orvo depot <tool> [args...]`: lookup in the depot_tools directory, the
// plan of a dry run, the child's arguments, directory and PATH, and how its
// failures are reported.

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/workspace.h"

namespace orvo::testing {
namespace {

// Each test gets its own workspace with a recording gclient in depot_tools. Depot() runs the real
// orvo binary, and the tests then compare its output and exit status, and read through StubLog
// what the child saw. An empty log is the proof that a tool was never started.
class DepotTest : public ::testing::Test {
 protected:
  void SetUp() override { gclient_ = ws_.AddRecordingTool("gclient"); }

  std::string DepotDir() const { return ws_.orvo() + "/third_party/depot_tools"; }

  RunResult Depot(std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), "depot");
    // /opt/homebrew/bin and /usr/local/bin are here to be dropped: the child is expected to see
    // the depot_tools directory first, then only /usr/bin and /bin.
    options.env.emplace_back("PATH=/opt/homebrew/bin:/usr/bin:/bin:/usr/local/bin");
    // options is a copy, so filling in the default directory does not touch the caller's value.
    // Relative -C paths in these tests therefore start from src.
    if (options.cwd.empty()) options.cwd = "src";
    return ws_.Run(args, options);
  }

  Workspace ws_;
  // Full path of the stub, which the dry-run test expects to find in the printed command.
  std::string gclient_;
};

TEST_F(DepotTest, RunsTheToolWithItsArgumentsAndEnvironment) {
  auto run = Depot({"gclient", "sync", "--jobs", "4", "-v"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "🔧 Running depot tool: gclient\n"
            "📝 Arguments: sync --jobs 4 -v\n"
            "\n"
            "▶️  Executing gclient...\n"
            "✅ gclient completed successfully\n");
  // The whole log is compared, so an extra variable part or a stdin left open to the terminal
  // would fail here.
  EXPECT_EQ(ws_.StubLog("gclient"),
            "argv: sync --jobs 4 -v\n"
            "cwd: " +
                ws_.src() +
                "\n"
                "PATH: " +
                DepotDir() +
                ":/usr/bin:/bin\n"
                "stdin: null\n");
}

TEST_F(DepotTest, WorkingDirectoryOptionAndNoArguments) {
  // Writing a file creates chrome/browser, which has to exist before the child can be started in
  // it.
  ws_.Write("chrome/browser/chrome/x.cc", "");
  auto run = Depot({"-C", "chrome/browser", "gclient"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "🔧 Running depot tool: gclient\n"
            "📁 Working directory: chrome/browser\n"
            "\n"
            "▶️  Executing gclient...\n"
            "✅ gclient completed successfully\n");
  // With no arguments the log line is a plain "argv:", with no blank after the colon.
  EXPECT_NE(ws_.StubLog("gclient").find("argv:\ncwd: " + ws_.src() + "/chrome/browser\n"), std::string::npos)
      << ws_.StubLog("gclient");

  // The child starts where orvo was started when no directory is given.
  auto here = Depot({"gclient", "runhooks"}, Options("src/chrome/browser"));
  ASSERT_EQ(here.status, 0) << here.err;
  // gclient has run twice by now, so the entry is searched for instead of comparing the whole log.
  EXPECT_NE(ws_.StubLog("gclient").find("argv: runhooks\ncwd: " + ws_.src() + "/chrome/browser\n"),
            std::string::npos);
}

// Everything after the tool name is the tool's, flags orvo also knows and
// "--" included; orvo's own flags go before the name.
TEST_F(DepotTest, ArgumentsAfterTheToolNameReachTheToolUntouched) {
  ws_.AddRecordingTool("gn");
  struct Case {
    std::vector<std::string> args;
    std::string argv;
  };
  // The last row has its "--" before the tool name, where orvo consumes it; in the row above it
  // comes after the name and is handed on to gn.
  const Case cases[] = {
      {{"gn", "--version"}, "argv: --version"},
      {{"gn", "fmt", "--dry-run", "BUILD.gn"}, "argv: fmt --dry-run BUILD.gn"},
      {{"gn", "-C", "out", "--help", "-n"}, "argv: -C out --help -n"},
      {{"gn", "args", "--", "--list"}, "argv: args -- --list"},
      {{"--", "gn", "--version"}, "argv: --version"},
  };
  // The log of the previous case is removed first, so that a tool that failed to start cannot pass
  // on an old entry.
  for (const Case& c : cases) {
    ::unlink((ws_.root() + "/stub-logs/gn.log").c_str());
    auto run = Depot(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the first line, the argv, matters here. If the log is empty, find gives npos and substr
    // an empty string, so the comparison fails cleanly.
    EXPECT_EQ(ws_.StubLog("gn").substr(0, ws_.StubLog("gn").find('\n')), c.argv) << run.out;
  }
  // A dry run is orvo's own when given before the name.
  ::unlink((ws_.root() + "/stub-logs/gn.log").c_str());
  // The leading -n makes orvo print the plan; the later --dry-run is gn's argument and shows up in
  // the command.
  auto dry = Depot({"-n", "gn", "fmt", "--dry-run"});
  EXPECT_TRUE(dry.out.ends_with("Command: " + DepotDir() + "/gn fmt --dry-run\n")) << dry.out;
  EXPECT_EQ(ws_.StubLog("gn"), "");
}

TEST_F(DepotTest, DryRunPrintsThePlanOnly) {
  auto run = Depot({"--dry-run", "gclient", "sync"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "🔧 Running depot tool: gclient\n"
            "📝 Arguments: sync\n"
            "\n"
            "🔍 Dry run - would execute:\n"
            "Command: " +
                gclient_ + " sync\n");

  auto bare = Depot({"-n", "-C", "/tmp", "gclient"});
  ASSERT_EQ(bare.status, 0) << bare.err;
  // The blank after the path is printed even when no arguments follow it. The directory appears
  // twice, in the header and again in the plan.
  EXPECT_EQ(bare.out,
            "🔧 Running depot tool: gclient\n"
            "📁 Working directory: /tmp\n"
            "\n"
            "🔍 Dry run - would execute:\n"
            "Command: " +
                gclient_ +
                " \n"
                "Working directory: /tmp\n");
  // Covers both dry runs above: neither may have started the stub.
  EXPECT_EQ(ws_.StubLog("gclient"), "");
}

TEST_F(DepotTest, FindsTheBareNameFirstThenSuffixes) {
  // gn.py competes with a bare gn that the workspace has to supply, as this test adds none.
  ws_.AddDepotTool("gn.py", "exit 0");
  ws_.AddDepotTool("fetch.sh", "exit 0");
  // Both suffixes exist for vpython3, and .bat must win over .cmd.
  ws_.AddDepotTool("vpython3.bat", "exit 0");
  ws_.AddDepotTool("vpython3.cmd", "exit 0");
  struct Case {
    const char* tool;
    std::string path;
  };
  const Case cases[] = {
      {"gn", DepotDir() + "/gn"},
      {"fetch", DepotDir() + "/fetch.sh"},
      {"vpython3", DepotDir() + "/vpython3.bat"},
      {"fetch.sh", DepotDir() + "/fetch.sh"},
  };
  for (const auto& c : cases) {
    auto run = Depot({"-n", c.tool});
    EXPECT_EQ(run.status, 0) << c.tool << ": " << run.err;
    // The blank and newline after the path pin its end: "/gn \n" does not match "/gn.py \n".
    EXPECT_NE(run.out.find("Command: " + c.path + " \n"), std::string::npos) << run.out;
  }
}

TEST_F(DepotTest, ToolOutsideDepotToolsIsNotFound) {
  // git lies on PATH, but only the depot_tools directory is searched.
  auto run = Depot({"git", "status"});
  EXPECT_EQ(run.status, 1);
  // The message goes to both streams, with the cross mark only on stdout.
  EXPECT_EQ(run.out, "❌ Error: depot tool 'git' not found in PATH or depot_tools directory\n");
  EXPECT_EQ(run.err, "Error: depot tool 'git' not found in PATH or depot_tools directory\n");
}

TEST_F(DepotTest, FailuresOfTheTool) {
  // The tool's code 2 appears in the message only; orvo itself exits with 1.
  auto status = Depot({"gclient"}, Options("", {"STUB_EXIT_gclient=2"}));
  EXPECT_EQ(status.status, 1);
  EXPECT_EQ(status.err, "Error: gclient exited with code 2\n");
  EXPECT_TRUE(status.out.ends_with("▶️  Executing gclient...\n")) << status.out;

  // $$ is the script's own process id, so it ends by a signal and has no exit code; orvo reports
  // that as -1.
  ws_.AddDepotTool("killed", "kill -TERM $$");
  auto signal = Depot({"killed"});
  EXPECT_EQ(signal.status, 1);
  EXPECT_EQ(signal.err, "Error: killed exited with code -1\n");

  // A directory is found, then cannot be started.
  ws_.Write("orvo/third_party/depot_tools/recipes/README", "");
  auto directory = Depot({"recipes"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err,
            "Error: failed to execute recipes: fork/exec " + DepotDir() + "/recipes: permission denied\n");

  auto missing_dir = Depot({"-C", "nowhere", "gclient"});
  EXPECT_EQ(missing_dir.status, 1);
  // The error names the failed chdir, so a bad directory is not mistaken for a missing tool.
  EXPECT_EQ(missing_dir.err, "Error: failed to execute gclient: chdir nowhere: no such file or directory\n");
}

TEST_F(DepotTest, ConfigurationMustLoad) {
  auto missing = Depot({"--config", "/nonexistent/orvo.yaml", "gclient"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "Error: failed to load configuration: config file not found: /nonexistent/orvo.yaml\n");
  // Configuration is loaded before the "Running depot tool" header, so stdout stays empty.
  EXPECT_EQ(missing.out, "");

  ws_.WriteConfig("project: {}\n");
  auto invalid = Depot({"gclient"});
  EXPECT_EQ(invalid.err,
            "Error: failed to load configuration: config validation failed: project.name is required\n");
  EXPECT_EQ(ws_.StubLog("gclient"), "");

  // The invalid configuration is still in place, yet the argument count is what gets reported:
  // that rule is checked before the file is loaded.
  auto none = Depot({});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: requires at least 1 arg(s), only received 0\n");
}

}  // namespace
}  // namespace orvo::testing
