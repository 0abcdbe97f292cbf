#pragma once

// Builders of the command tree, one file per command family.

#include <memory>

#include "cli/command.h"

namespace orvo::cmd {

// The whole tree, assembled once at start.
std::unique_ptr<cli::Command> NewRootCmd();

std::unique_ptr<cli::Command> newApplyCmd();
std::unique_ptr<cli::Command> newBuildCmd();
std::unique_ptr<cli::Command> newRunCmd();
std::unique_ptr<cli::Command> newStatusCmd();
std::unique_ptr<cli::Command> newCleanCmd();
std::unique_ptr<cli::Command> newReplaceCmd();
std::unique_ptr<cli::Command> newDepotCmd();
std::unique_ptr<cli::Command> newOverrideCmd();
std::unique_ptr<cli::Command> newInitCmd();
std::unique_ptr<cli::Command> newSyncCmd();
std::unique_ptr<cli::Command> newInstallCmd();
std::unique_ptr<cli::Command> newPatchCmd();
std::unique_ptr<cli::Command> newUpgradeCmd();
std::unique_ptr<cli::Command> newDoctorCmd();

}  // namespace orvo::cmd
