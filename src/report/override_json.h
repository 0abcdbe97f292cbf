#pragma once

// The document of `orvo override list --format=json`.

#include <vector>

#include "override/override.h"

namespace orvo::report {

// {"version", "overrides": [{"source", "target", "target_exists"}]}.
void PrintOverrideListDocument(const std::vector<override::Info>& overrides);

}  // namespace orvo::report
