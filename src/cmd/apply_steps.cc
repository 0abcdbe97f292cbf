/*
 * Checks a comma-separated list of steps against a fixed table of names, stopping at the first
 * unknown one, and reports problems together with the valid names.
 */
#include "cmd/apply_steps.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/strings.h"

namespace orvo::cmd {

namespace {

constexpr std::array<std::string_view, 4> kSteps = {"symlinks", "overrides", "patches", "replacements"};
constexpr std::string_view kValidSteps = "(valid steps: symlinks, overrides, patches, replacements)";

}  // namespace

Status validateSteps(const std::string& steps) {
  if (steps.empty()) return Ok();
  // Tells a list of blanks from a real one: "," is not empty, yet its pieces are skipped, so it is
  // refused instead of passing like "".
  bool named = false;
  for (const auto& piece : base::Split(steps, ',')) {
    std::string_view name = base::TrimSpace(piece);
    if (name.empty()) continue;
    if (std::find(kSteps.begin(), kSteps.end(), name) == kSteps.end()) {
      return Failf("unknown step {} in --steps {}", base::Quote(name), kValidSteps);
    }
    named = true;
  }
  if (!named) return Failf("--steps {} names no step {}", base::Quote(steps), kValidSteps);
  return Ok();
}

}  // namespace orvo::cmd
