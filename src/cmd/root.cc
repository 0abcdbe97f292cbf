/*
 * Builds the top of the command tree: one root command carrying the help text, the version string,
 * the global flags and the subcommands, handed to the caller as the owner. Two hooks are attached
 * to it, ApplyGlobalFlags for the parsed flags and a check that the workspace has its
 * configuration file. The subcommands come from factory functions, so a new command needs its
 * factory added to the list here.
 */
#include <fmt/format.h>

#include "cli/execute.h"
#include "cmd/commands.h"
#include "cmd/global_flags.h"
#include "dir/dir.h"
#include "settings/buildinfo.h"

namespace orvo::cmd {

namespace {

std::string getVersionString() {
  return fmt::format("{} (commit: {}, built: {})", settings::Version(), settings::GitCommit(),
                     settings::BuildDate());
}

// Every command but init and install works on an initialised workspace.
Status ensureOrvoInitialized(cli::Command&, const cli::Args&) {
  // Only the existence of the file is tested; one that exists but cannot be parsed passes here and
  // fails later in config::Load. The check ignores both parameters, so it cannot exempt a command
  // itself.
  if (!dir::PathExists(dir::GetOrvoConfigPath())) {
    return Failf("orvo has not been initialized yet. Run 'orvo init' to initialize orvo");
  }
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> NewRootCmd() {
  auto root = std::make_unique<cli::Command>();
  root->use = "orvo";
  root->short_help = "Orvo Browser Development CLI";
  root->long_help =
      "Orvo CLI is a cross-platform development tool for building Orvo Browser.\n"
      "It provides unified commands for building, testing, and managing Orvo across\n"
      "all supported platforms: iOS, Android, Linux, macOS, Windows, and iPad.\n"
      "\n"
      "All configuration is driven by orvo.yaml - no source code changes needed for\n"
      "new requirements, platforms, or build configurations.";
  root->version = getVersionString();
  root->pre_run = ensureOrvoInitialized;
  root->on_flags_parsed = ApplyGlobalFlags;

  root->AddCommand(newPatchCmd());
  // Persistent flags serve the subcommands as well: sync reads "config" without registering it.
  root->AddString("config", 'c', "", "Configuration file path", /*persistent=*/true);
  root->AddBool("verbose", 'v', false, "Enable verbose output", /*persistent=*/true);
  root->AddBool("quiet", 'q', false, "Suppress output", /*persistent=*/true);
  root->AddCommand(newApplyCmd());
  root->AddCommand(newBuildCmd());
  root->AddCommand(newRunCmd());
  root->AddCommand(newStatusCmd());
  root->AddCommand(newCleanCmd());
  root->AddCommand(newReplaceCmd());
  root->AddCommand(newDepotCmd());
  root->AddCommand(newOverrideCmd());
  root->AddCommand(newInitCmd());
  root->AddCommand(newSyncCmd());
  root->AddCommand(newUpgradeCmd());
  root->AddCommand(newInstallCmd());
  root->AddCommand(newDoctorCmd());
  cli::AddDefaultCommands(*root);
  return root;
}

}  // namespace orvo::cmd
