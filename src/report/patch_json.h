#pragma once

// The documents of `orvo patch status --format=json` and
// `orvo patch refresh --format=json`.

#include <vector>

#include "config/config.h"
#include "patch/refresh.h"
#include "patch/status_report.h"

namespace orvo::report {

// The status report's patches and missing targets.
void PrintPatchStatusDocument(const config::Config& cfg, const patch::PatchStatus& status);

// What a refresh did with each patch (`dryRun`: would do), and whether a
// refresh is left unfinished.
void PrintRefreshDocument(const config::Config& cfg, const std::vector<patch::RefreshResult>& results,
                          bool dryRun);

}  // namespace orvo::report
