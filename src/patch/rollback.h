#pragma once

// Taking catalogue patches back out of the source tree.

#include "base/error.h"
#include "config/config.h"

namespace orvo::patch {

// Runs `git apply --reverse` for every catalogue patch, whatever its
// platform and whether it is applied, with git's own output on the
// terminal; prints a line per patch and the number rolled back. Git's
// refusals are reported per patch and do not fail the whole. A dry run
// lists the patch files and runs no git.
Status RollbackPatches(const config::Config& cfg, bool dryRun);

}  // namespace orvo::patch
