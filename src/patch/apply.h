#pragma once

// Bringing catalogue patches into the source tree with `git apply`. Output
// goes straight to stdout with its own fixed indentation, not through the
// console log. Which engine judges the whole catalogue is chosen in
// patch/engine.h; the single-patch operations ask git one question per run.

#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"
#include "patch/engine.h"
#include "patch/not_applied.h"
#include "types/types.h"

namespace orvo::patch {

// Success when the patch file exists and either its target is unchanged and
// the patch applies, or its target is changed and already carries the patch.
Status Validate(const config::Config& cfg, const Info& p);
// Validate, asking through `checker`.
Status ValidateThrough(const config::Config& cfg, const Info& p, Checker& checker);

// Validates, then runs `git apply` with git's output on the terminal.
Status Apply(const config::Config& cfg, const Info& p);
// Apply, validating through `checker`.
Status ApplyThrough(const config::Config& cfg, const Info& p, Checker& checker);

// Applies every catalogue patch for `platform`, skipping those already
// applied or outdated, and prints a count. Stops at the first failure;
// what was applied stays applied. Outdated patches and patch files that
// cannot be used are passed over, then named in a closing summary, and
// fail the run (outdated ones not with Outdated::kAllow). `force` changes
// nothing. A dry run lists the patches and runs no git.
Status ApplyPatches(const config::Config& cfg, const types::OS& platform, types::Force force,
                    types::DryRun dryRun, Outdated outdated = Outdated::kFail,
                    Engine engine = kCommandEngine);

// ApplyPatches over `records` already read from the catalogue, one
// question at a time through `checker`.
Status ApplyRecords(const config::Config& cfg, const std::vector<Info>& records, const types::OS& platform,
                    types::DryRun dryRun, Checker& checker, Outdated outdated = Outdated::kFail);

}  // namespace orvo::patch
