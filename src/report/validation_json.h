#pragma once

// The document of `orvo patch validate --format=json`.

#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/validation.h"

namespace orvo::report {

// {"version", "patches": [patch object + "valid" (+ "error")], "invalid"},
// with "error" when the validation could not judge (`judged` failed).
void PrintValidationDocument(const config::Config& cfg, const std::vector<patch::PatchValidation>& results,
                             const Result<int>& judged);

}  // namespace orvo::report
