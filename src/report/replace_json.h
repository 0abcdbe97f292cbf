#pragma once

// The documents of `orvo replace --format=json` and of
// `orvo replace --revert --format=json` (docs/json.md).

#include "base/error.h"
#include "rebrand/rebrand.h"

namespace orvo::report {

void PrintReplaceDocument(const rebrand::Report& report, bool dryRun);
void PrintRevertDocument(const rebrand::RevertReport& report, bool dryRun, const Status& result);

}  // namespace orvo::report
