#pragma once

// ApplyPatches with batched git runs. It prints the same lines, returns the
// same errors and leaves the same tree as asking git one question per run
// (ApplyRecords with a GitChecker), which it falls back to wherever
// batching cannot be trusted.

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/not_applied.h"
#include "types/types.h"

namespace orvo::patch {

// Applies the catalogue's patches that apply to `platform` (not a dry
// run), reading the patch files while git is at work.
Status ApplyCatalogueBatched(const config::Config& cfg, const types::OS& platform,
                             Outdated outdated = Outdated::kFail);

}  // namespace orvo::patch
