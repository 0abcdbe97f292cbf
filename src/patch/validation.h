#pragma once

// Checking the whole catalogue against the source tree.

#include <optional>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"

namespace orvo::patch {

// Validates every catalogue patch, whatever its platform, printing one line
// per patch; returns how many are invalid. Without a checker, batched git
// runs answer (FastChecker).
int ValidatePatches(const config::Config& cfg);
int ValidatePatches(const config::Config& cfg, Checker& checker);

// The outcome for one patch: no error when it is valid.
struct PatchValidation {
  Info patch;
  std::optional<Error> error;
};

// ValidatePatches that also hands each outcome to `results`, in catalogue
// order.
int ValidatePatches(const config::Config& cfg, Checker& checker,
                    std::vector<PatchValidation>* results);

}  // namespace orvo::patch
