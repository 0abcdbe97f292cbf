#pragma once

// Checking the whole catalogue against the source tree.

#include "config/config.h"
#include "patch/checks.h"

namespace orvo::patch {

// Validates every catalogue patch, whatever its platform, printing one line
// per patch; returns how many are invalid.
int ValidatePatches(const config::Config& cfg);
int ValidatePatches(const config::Config& cfg, Checker& checker);

}  // namespace orvo::patch
