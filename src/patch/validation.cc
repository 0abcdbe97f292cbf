#include "patch/validation.h"

#include <fmt/format.h>

#include "patch/apply.h"
#include "patch/catalogue.h"

namespace orvo::patch {

int ValidatePatchesThrough(const config::Config& cfg, Checker& checker,
                           std::vector<PatchValidation>* results) {
  int invalid = 0;
  std::vector<Info> patches = GetApplicablePatches(cfg);
  checker.Plan(patches);
  for (const Info& p : patches) {
    auto valid = ValidateThrough(cfg, p, checker);
    if (!valid) {
      fmt::print("❌ {}: {}\n", p.Patch, valid.error().message());
      ++invalid;
    } else {
      fmt::print("✅ {}\n", p.Patch);
    }
    if (results) {
      results->push_back({p, valid ? std::nullopt : std::optional<Error>(std::move(valid).error())});
    }
  }
  return invalid;
}

int ValidatePatches(const config::Config& cfg, Engine engine) {
  return ValidatePatchesThrough(cfg, *CheckerFor(engine, cfg), nullptr);
}

}  // namespace orvo::patch
