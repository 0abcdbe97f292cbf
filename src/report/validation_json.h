#pragma once

// The document of `orvo patch validate --format=json`.

#include <vector>

#include "config/config.h"
#include "patch/validation.h"
#include "report/format.h"

namespace orvo::report {

// {"version", "patches": [patch object + "valid" (+ "error")], "invalid"}.
Json ValidationDocument(const config::Config& cfg, const std::vector<patch::PatchValidation>& results);

}  // namespace orvo::report
