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

// Puts back the originals of the patch targets the rebranding changed, so
// that the patches are judged, applied, rolled back and refreshed on the
// text they were made for; the rebranding step after puts its text back on
// top. Whether any was put back.
Result<bool> PutBackPatchTargets(const config::Config& config);

}  // namespace orvo::rebrand
