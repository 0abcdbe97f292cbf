#pragma once

// The documents of `orvo replace --format=json` and of
// `orvo replace --revert --format=json` (docs/json.md).

#include "rebrand/rebrand.h"
#include "report/format.h"

namespace orvo::report {

Json ReplaceDocument(const rebrand::Report& report, bool dryRun);
Json RevertDocument(const rebrand::RevertReport& report, bool dryRun, const Status& result);

// One changed file as the documents list it (also in `orvo apply`'s).
Json ReplaceFileObject(const rebrand::FileChange& change, bool dryRun);

}  // namespace orvo::report
