#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runApply(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("apply");
}

}  // namespace

std::unique_ptr<cli::Command> newApplyCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "apply";
  cmd->short_help = "Apply all Orvo modifications to Chromium";
  cmd->long_help =
      "Apply all Orvo modifications to Chromium source code in the correct order:\n"
      "1. Create symlinks for custom components\n"
      "2. Apply file overrides for branding assets\n"
      "3. Apply patches for code modifications\n"
      "4. Apply text replacements for rebranding\n"
      "\n"
      "This command sets up the complete Orvo development environment.";
  cmd->run = runApply;
  cmd->AddBool("force", 'f', false, "Force application, overwriting existing modifications");
  cmd->AddBool("dry-run", 'n', false, "Show what would be applied without actually applying");
  cmd->AddString("steps", 's', "",
                 "Comma-separated list of steps to run (symlinks,overrides,patches,replacements)");
  return cmd;
}

}  // namespace orvo::cmd
