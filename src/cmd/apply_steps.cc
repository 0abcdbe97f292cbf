#include "cmd/apply_steps.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/strings.h"

namespace orvo::cmd {

namespace {

constexpr std::array<std::string_view, 3> kSteps = {"symlinks", "overrides", "patches"};
constexpr std::string_view kValidSteps = "(valid steps: symlinks, overrides, patches)";

}  // namespace

Status validateSteps(const std::string& steps) {
  if (steps.empty()) return Ok();
  bool named = false;
  for (const auto& piece : base::Split(steps, ',')) {
    std::string_view name = base::TrimSpace(piece);
    if (name.empty()) continue;
    // The flag's help still lists text replacements, so say why it is
    // refused rather than calling it unknown.
    if (name == "replacements") {
      return Failf("step \"replacements\" in --steps is not implemented yet {}", kValidSteps);
    }
    if (std::find(kSteps.begin(), kSteps.end(), name) == kSteps.end()) {
      return Failf("unknown step {} in --steps {}", base::Quote(name), kValidSteps);
    }
    named = true;
  }
  if (!named) return Failf("--steps {} names no step {}", base::Quote(steps), kValidSteps);
  return Ok();
}

}  // namespace orvo::cmd
