#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runDepotTool(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("depot");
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
  cmd->disable_flags_in_use_line = true;
  cmd->run = runDepotTool;
  cmd->AddBool("dry-run", 'n', false, "Show what would be executed without running");
  cmd->AddString("working-dir", 'C', "", "Change to directory before running tool");
  return cmd;
}

}  // namespace orvo::cmd
