#pragma once

// Checking the whole catalogue against the source tree.

#include "config/config.h"
#include "patch/checks.h"
#include "patch/engine.h"

namespace orvo::patch {

// Validates every catalogue patch, whatever its platform, printing one line
// per patch; returns how many are invalid. `engine` answers the questions.
int ValidatePatches(const config::Config& cfg, Engine engine = kCommandEngine);

}  // namespace orvo::patch
