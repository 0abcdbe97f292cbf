#pragma once

// The root's persistent flags --config, --verbose and --quiet, put into
// effect for whichever command runs.

#include "cli/command.h"

namespace orvo::cmd {

// The root's on_flags_parsed hook. A command's own flag of the same name
// (the status and build commands have their own --verbose) is left to it.
// --verbose and --quiet together are refused.
Status ApplyGlobalFlags(cli::Command& cmd, const cli::Args& args);

}  // namespace orvo::cmd
