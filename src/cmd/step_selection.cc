/*
 * Turns the comma-separated step list into a StepSelection, stopping at the first unknown name.
 */
#include "cmd/step_selection.h"

#include <string>

#include "base/strings.h"

namespace orvo::cmd {

namespace {

constexpr std::string_view kValidSteps = "(valid steps: symlinks, overrides, patches, replacements)";

}  // namespace

Result<StepSelection> ParseSteps(std::string_view steps) {
  if (steps.empty()) return StepSelection{};
  // Starts with everything off, and replacements becomes an explicit false, which differs from
  // unset. For " patches,,symlinks" the blank piece is skipped, two steps turn on and the other
  // two stay false.
  StepSelection chosen{false, false, false, false};
  bool named = false;
  for (const auto& piece : base::Split(steps, ',')) {
    std::string_view name = base::TrimSpace(piece);
    if (name.empty()) continue;
    if (name == "symlinks") {
      chosen.symlinks = true;
    } else if (name == "overrides") {
      chosen.overrides = true;
    } else if (name == "patches") {
      chosen.patches = true;
    } else if (name == "replacements") {
      chosen.replacements = true;
    } else {
      return Failf("unknown step {} in --steps {}", base::Quote(name), kValidSteps);
    }
    named = true;
  }
  if (!named) return Failf("--steps {} names no step {}", base::Quote(steps), kValidSteps);
  return chosen;
}

}  // namespace orvo::cmd
