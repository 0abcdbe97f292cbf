#pragma once

// The text-replacement step of `orvo apply`: the rebranding run, its lines
// printed through the console log.

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::rebrand {

// Whether the step has anything to do when `orvo apply` runs every step:
// rules are configured, or files rebranded before must get their
// originals back.
Result<bool> StepWanted(const config::Config& config);

// Runs the rules over the source tree (in a dry run, says what would
// change) and prints what changed.
Status ApplyReplacements(const config::Config& config, types::DryRun dryRun);

}  // namespace orvo::rebrand
