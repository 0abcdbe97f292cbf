#pragma once

// Checking the whole catalogue against the source tree.

#include <optional>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"
#include "patch/engine.h"

namespace orvo::patch {

// Validates every catalogue patch, whatever its platform, printing one line
// per patch; returns how many are invalid. `engine` answers the questions.
int ValidatePatches(const config::Config& cfg, Engine engine = kCommandEngine);

// The outcome for one patch: no error when it is valid.
struct PatchValidation {
  Info patch;
  std::optional<Error> error;
};

// ValidatePatches asking `checker`, which also hands each outcome to
// `results` (when given), in catalogue order.
int ValidatePatchesThrough(const config::Config& cfg, Checker& checker,
                           std::vector<PatchValidation>* results);

}  // namespace orvo::patch
