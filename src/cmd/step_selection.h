#pragma once

// Which steps `orvo apply` runs: the `--steps` value, read once.

#include <optional>
#include <string_view>

#include "base/error.h"

namespace orvo::cmd {

struct StepSelection {
  bool symlinks = true;
  bool overrides = true;
  bool patches = true;
  // Named, or not, when --steps lists steps; unset without --steps, when
  // the text replacements run only where there is something to do.
  std::optional<bool> replacements;
};

// Reads a `--steps` value: names of symlinks, overrides, patches and
// replacements, separated by commas. The empty value selects every step;
// blanks around names and empty pieces between commas are ignored. A
// value that names anything else, or no step at all, is refused.
Result<StepSelection> ParseSteps(std::string_view steps);

}  // namespace orvo::cmd
