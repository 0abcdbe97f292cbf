#pragma once

// The document of `orvo status --format=json`: the facts of the text report,
// section by section.

#include "config/config.h"
#include "report/format.h"

namespace orvo::report {

// Reads the tree as the text report does (git for the patch section) and
// returns the whole document; it never fails.
Json StatusDocument(const config::Config& cfg);

}  // namespace orvo::report
