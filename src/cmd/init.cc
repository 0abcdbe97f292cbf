#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runInit(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("init");
}

}  // namespace

std::unique_ptr<cli::Command> newInitCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "init";
  cmd->short_help = "Initialize Orvo development environment";
  cmd->long_help =
      "Initialize Orvo development environment by setting up the directory structure\n"
      "and pulling necessary repositories.\n"
      "\n"
      "This command detects the current directory structure and:\n"
      "- If in src/orvo/: Pull orvo-core repo into current directory\n"
      "- Otherwise: Create src/orvo/ structure and pull orvo-core repo\n"
      "- Setup depot_tools and add to PATH\n"
      "- Fetch Chromium source code based on version in orvo.yaml\n"
      "\n"
      "Examples:\n"
      "  orvo init                    # Auto-detect and setup environment\n"
      "  orvo init --chromium-only    # Only fetch Chromium, skip orvo repo";
  // Init creates the workspace, so it replaces the initialisation gate.
  cmd->pre_run = [](cli::Command&, const cli::Args&) { return Ok(); };
  cmd->run = runInit;
  cmd->AddBool("chromium-only", 0, false, "Only fetch Chromium source, skip orvo repo setup");
  cmd->AddBool("force", 0, false, "Force initialization even if directories exist");
  cmd->AddBool("dry-run", 0, false, "Show what would be done without actually doing it");
  return cmd;
}

}  // namespace orvo::cmd
