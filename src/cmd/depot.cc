/*
 * Runs a program from the depot_tools directory on the user's behalf. runDepotTool first loads the
 * configuration, then resolves the tool name through findDepotTool, prints what it is about to do,
 * and either stops there for a dry run or starts the program with the caller's input attached. A
 * tool that cannot be found, cannot be started or exits unsuccessfully becomes an error of this
 * command.
 */
#include <cstdio>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "cmd/commands.h"
#include "config/config.h"
#include "depot/depot.h"
#include "dir/dir.h"
#include "orvoenv/env.h"

namespace orvo::cmd {

namespace {

// Only the depot_tools directory is searched: a program of the same name
// elsewhere on PATH (git, python) is not what the user asked for.
Result<std::string> findDepotTool(const std::string& tool) {
  // An empty path means there is no directory to search, and the lookup fails. Otherwise the exact
  // name wins over the suffixed ones, which are tried in the order listed: with both gclient and
  // gclient.py present, gclient is returned. Existence is what is tested, not whether the file can
  // be executed.
  const std::string depotTools = dir::GetDepotToolsPath();
  if (!depotTools.empty()) {
    std::string candidate = base::JoinPath(depotTools, tool);
    if (dir::PathExists(candidate)) return candidate;
    for (const char* suffix : {".py", ".bat", ".cmd", ".sh", ".exe"}) {
      if (dir::PathExists(candidate + suffix)) return candidate + suffix;
    }
  }
  return Failf("depot tool '{}' not found in PATH or depot_tools directory", tool);
}

Status runDepotTool(cli::Command& cmd, const cli::Args& args) {
  // Refuse to run outside a workspace whose configuration loads.
  ORVO_ASSIGN_OR_WRAP(auto config, config::LoadFromFile(cmd.GetString("config")),
                      "failed to load configuration");

  // MinimumArgs(1) on the command guarantees this first word; the `begin() + 1` below relies on it
  // as well.
  const std::string& tool = args.at(0);
  const std::vector<std::string> toolArgs(args.begin() + 1, args.end());
  const bool dryRun = cmd.GetBool("dry-run");
  const std::string workingDir = cmd.GetString("working-dir");

  auto path = findDepotTool(tool);
  if (!path) {
    fmt::print("❌ Error: {}\n", path.error().message());
    return Fail(path.error());
  }

  // For display only. The tool receives `toolArgs` as separate words, so a message like "fix bug"
  // stays one argument even though it is printed here without quotes.
  const std::string joinedArgs = base::JoinStrings(toolArgs, " ");
  fmt::print("🔧 Running depot tool: {}\n", tool);
  if (!toolArgs.empty()) fmt::print("📝 Arguments: {}\n", joinedArgs);
  if (!workingDir.empty()) fmt::print("📁 Working directory: {}\n", workingDir);

  // Placed after the lookup, so a dry run also reports a missing tool and can show the resolved
  // path.
  if (dryRun) {
    fmt::print("\n🔍 Dry run - would execute:\n");
    fmt::print("Command: {} {}\n", *path, joinedArgs);
    if (!workingDir.empty()) fmt::print("Working directory: {}\n", workingDir);
    return Ok();
  }

  std::fflush(stdout);
  fmt::print("\n▶️  Executing {}...\n", tool);
  // Interactive tools (gclient prompts, git cl editors) talk to the user.
  ORVO_ASSIGN_OR_WRAP(auto result, depot::Run(*path, toolArgs, workingDir, base::Input::kInherit),
                      fmt::format("failed to execute {}", tool));
  if (!result.Success()) {
    // A result may carry no exit code; -1 is then printed in its place.
    return Failf("{} exited with code {}", tool, result.exit_code ? *result.exit_code : -1);
  }
  fmt::print("✅ {} completed successfully\n", tool);
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newDepotCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "depot [tool] [args...]";
  cmd->short_help = "Run depot tools binaries with proper environment setup";
  cmd->long_help =
      "Run depot tools binaries through the Orvo CLI with proper environment setup.\n"
      "Automatically handles PATH configuration and environment variables for Chromium development.\n"
      "\n"
      "Common depot tools:\n"
      "- gclient: Chromium source management\n"
      "- gn: Generate build files\n"
      "- ninja: Build system\n"
      "- goma_ctl: Goma distributed build\n"
      "- autoninja: Ninja with automatic job detection\n"
      "- git-cl: Code review tool\n"
      "- depot_tools_auth: Authentication helper\n"
      "\n"
      "The tool name and all arguments are passed through to the underlying depot tool.\n"
      "\n"
      "Note: Use -- to separate orvo depot flags from tool arguments:\n"
      "  orvo depot --verbose -- git log --oneline -n 3";
  cmd->example =
      "  # Sync Chromium source\n"
      "  orvo depot gclient sync\n"
      "\n"
      "  # Generate build files\n"
      "  orvo depot gn gen out/Release\n"
      "\n"
      "  # Build Chrome\n"
      "  orvo depot ninja -C out/Release chrome\n"
      "\n"
      "  # Build with automatic job detection\n"
      "  orvo depot autoninja -C out/Release chrome\n"
      "\n"
      "  # Check current branch\n"
      "  orvo depot git status\n"
      "\n"
      "  # Upload code review with separator\n"
      "  orvo depot -- git cl upload --message \"Fix bug\"\n"
      "\n"
      "  # Git commands with flags\n"
      "  orvo depot --verbose -- git log --oneline -n 3";
  cmd->args = cli::MinimumArgs(1);
  // UseLine would append "[flags]" after "[args...]", but flags written there go to the tool.
  cmd->disable_flags_in_use_line = true;
  // `orvo depot gn --version` asks gn, not orvo: our own flags go before
  // the tool name.
  cmd->flags_anywhere = false;
  cmd->run = runDepotTool;
  cmd->AddBool("dry-run", 'n', false, "Show what would be executed without running");
  cmd->AddString("working-dir", 'C', "", "Change to directory before running tool");
  return cmd;
}

}  // namespace orvo::cmd
