#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runSync(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("sync");
}

}  // namespace

std::unique_ptr<cli::Command> newSyncCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "sync";
  cmd->short_help = "Sync Chromium source code";
  cmd->long_help =
      "Sync Chromium source code to current or specified version.\n"
      "\n"
      "By default, syncs to the chromium version specified in orvo.yaml.\n"
      "\n"
      "Examples:\n"
      "  orvo sync                           # Sync to version in orvo.yaml\n"
      "  orvo sync --version=latest          # Upgrade to latest Chromium tag\n"
      "  orvo sync --version=140.0.7245.0    # Upgrade/downgrade to specific version";
  cmd->run = runSync;
  cmd->AddString("version", 0, "latest", "Upgrade to specific version");
  cmd->AddBool("force", 0, false, "Force sync even if working directory is dirty");
  cmd->AddBool("dry-run", 0, false, "Show what would be synced without actually syncing");
  cmd->AddBool("setup-tools", 0, false, "Setup depot_tools before syncing");
  cmd->AddBool("ios", 0, false, "Upgrade Chromium for iOS");
  cmd->AddBool("android", 0, false, "Upgrade Chromium for Android");
  return cmd;
}

}  // namespace orvo::cmd
