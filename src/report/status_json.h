#pragma once

// The document of `orvo status --format=json`: the facts of the text report,
// section by section.

#include "base/error.h"
#include "config/config.h"

namespace orvo::report {

// Reads the tree as the text report does (git for the patch section) and
// prints the whole document. `judged` takes the patch section's failure
// to judge (the document carries it as its "error" too), and its findings
// go to a quiet run's last line.
void PrintStatusDocument(const config::Config& cfg, Status& judged);

}  // namespace orvo::report
