#pragma once

// Taking patches out of the catalogue for good: each named patch is rolled
// back when it is applied, then its file is deleted.

#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::patch {

// Removes the patches `named` gives: catalogue patch files, or source
// files whose catalogue patches (every platform's) all go. Everything is
// judged before anything changes: a name with no patch, a patch file
// outside the catalogue, and, without `force`, a target with changes of
// its own beyond its patch are refused, naming each, and nothing is done.
// With `force` such a target keeps those changes: the patch is taken out
// of it when it can be, and its file deleted either way. A dry run prints
// what would be done.
Status RemovePatches(const config::Config& cfg, const std::vector<std::string>& named, types::Force force,
                     types::DryRun dryRun);

}  // namespace orvo::patch
