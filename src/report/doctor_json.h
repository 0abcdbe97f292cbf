#pragma once

// The document of `orvo doctor --format=json`: one entry per check.

#include <optional>
#include <string>
#include <vector>

#include "doctor/doctor.h"

namespace orvo::report {

// Prints the document of `findings`; `fixed` holds what --fix put right,
// when it was asked for.
void PrintDoctorDocument(const std::vector<doctor::Finding>& findings,
                         const std::optional<std::vector<std::string>>& fixed);

}  // namespace orvo::report
