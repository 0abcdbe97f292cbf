#include "patch/validation.h"

#include <fmt/format.h>

#include "patch/apply.h"
#include "patch/catalogue.h"
#include "patch/fast_judge.h"

namespace orvo::patch {

int ValidatePatches(const config::Config& cfg, Checker& checker,
                    std::vector<PatchValidation>* results) {
  int invalid = 0;
  std::vector<Info> patches = GetApplicablePatches(cfg);
  checker.Plan(patches);
  for (const Info& p : patches) {
    auto valid = Validate(cfg, p, checker);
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

int ValidatePatches(const config::Config& cfg, Checker& checker) {
  return ValidatePatches(cfg, checker, nullptr);
}

int ValidatePatches(const config::Config& cfg) {
  FastChecker checker(cfg);
  return ValidatePatches(cfg, checker);
}

}  // namespace orvo::patch
