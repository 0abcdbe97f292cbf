#pragma once

// The apply walk with batched git runs. It reaches the same verdicts,
// prints the same lines, returns the same errors and leaves the same tree
// as asking git one question per run (ApplyRecords with a GitChecker),
// which it falls back to wherever batching cannot be trusted.

#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/not_applied.h"
#include "types/types.h"

namespace orvo::patch {

// Applies the patches of `listed` (the catalogue as ListCatalogue gives
// it, files unread) that apply to `platform` (not a dry run), reading each
// file as the walk comes near it.
Status ApplyCatalogueBatched(const config::Config& cfg, std::vector<Info> listed, const types::OS& platform,
                             Outdated outdated = Outdated::kFail);

}  // namespace orvo::patch
