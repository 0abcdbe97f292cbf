#pragma once

// The steps `orvo apply --steps` may name.

#include <string>

#include "base/error.h"

namespace orvo::cmd {

// Refuses a `--steps` value that names anything but symlinks, overrides,
// patches and replacements, or that names no step at all. The empty value (all steps)
// passes; blanks around names and empty pieces between commas are
// ignored.
Status validateSteps(const std::string& steps);

}  // namespace orvo::cmd
