#pragma once

// Taking catalogue patches back out of the source tree.

#include "base/error.h"
#include "config/config.h"

namespace orvo::patch {

// Takes every applied catalogue patch, whatever its platform, out of the
// tree with `git apply --reverse` (git's own output on the terminal),
// printing a line per patch rolled back and their number. Patches that are
// not in the tree are passed over without a word; patches stacked on one
// target come out last first. An applied patch that cannot be taken out
// (its lines were edited further) gets a failure line and fails the run,
// after the rest. A dry run lists the patch files a real run would take
// out and changes nothing.
Status RollbackPatches(const config::Config& cfg, bool dryRun);

}  // namespace orvo::patch
