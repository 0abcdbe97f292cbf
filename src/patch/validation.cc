#include "patch/validation.h"

#include <fmt/format.h>

#include "patch/apply.h"
#include "patch/catalogue.h"
#include "patch/batched/fast_judge.h"

namespace orvo::patch {

int ValidatePatches(const config::Config& cfg, Checker& checker) {
  int invalid = 0;
  std::vector<Info> patches = GetApplicablePatches(cfg);
  checker.Plan(patches);
  for (const Info& p : patches) {
    if (auto valid = Validate(cfg, p, checker); !valid) {
      fmt::print("❌ {}: {}\n", p.Patch, valid.error().message());
      ++invalid;
      continue;
    }
    fmt::print("✅ {}\n", p.Patch);
  }
  return invalid;
}

int ValidatePatches(const config::Config& cfg) {
  FastChecker checker(cfg);
  return ValidatePatches(cfg, checker);
}

}  // namespace orvo::patch
