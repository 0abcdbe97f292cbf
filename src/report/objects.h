#pragma once

// The JSON shapes shared by the documents, so that a patch or a rebranded
// file reads the same wherever it appears. For report/ alone.

#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/status_report.h"
#include "rebrand/rebrand.h"
#include "report/document.h"

namespace orvo::report {

// {"patch", "target", "platform", "description", "fields"}: the patch file
// and its target relative to src/, "all" or the OS its platform folder is
// for, the text above its diff and the "Key: value" fields read from it.
Json PatchObject(const config::Config& cfg, const patch::Info& p);

// PatchObject with the verdict's "state" (and "error" for an unusable
// patch file).
Json PatchObject(const config::Config& cfg, const patch::PatchVerdict& verdict);

// {"patches": [...], "missing": [...]} of the status report, added to `doc`;
// a report that could not judge adds "error" with its reason and empty
// lists.
void AddPatchStatus(const config::Config& cfg, const patch::PatchStatus& status, Json& doc);

// One changed file as the rebranding's documents list it (also in
// `orvo apply`'s).
Json ReplaceFileObject(const rebrand::FileChange& change, bool dryRun);

}  // namespace orvo::report
