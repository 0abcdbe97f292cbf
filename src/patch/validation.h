#pragma once

// Checking the whole catalogue against the source tree.

#include <optional>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"

namespace orvo::patch {

// The outcome for one patch: no error when it is valid.
struct PatchValidation {
  Info patch;
  std::optional<Error> error;
};

// Validates every catalogue patch, whatever its platform, asking
// `checker`, and prints one line per patch; returns how many are invalid,
// handing each outcome to `results` (when given) in catalogue order.
// Fails, after the lines of the patches judged before, when git cannot be
// asked about a patch.
Result<int> ValidatePatchesThrough(const config::Config& cfg, Checker& checker,
                                   std::vector<PatchValidation>* results);

}  // namespace orvo::patch
