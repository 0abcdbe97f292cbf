#pragma once

// The document of `orvo apply --format=json`: per link, override and patch,
// what the run did with it (from base::outcomes).

#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"

namespace orvo::report {

// Prints the document. `steps` are the steps the run was asked for, in run
// order; `result` is what the run returned.
void PrintApplyDocument(const config::Config& cfg, const std::vector<std::string>& steps,
                        const Status& result);

}  // namespace orvo::report
