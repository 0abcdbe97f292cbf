#include "patch/validation.h"

#include <fmt/format.h>

#include "patch/apply.h"
#include "patch/catalogue.h"

namespace orvo::patch {

int ValidatePatches(const config::Config& cfg, Checker& checker) {
  int invalid = 0;
  for (const Info& p : GetApplicablePatches(cfg)) {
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
  GitChecker checker(cfg);
  return ValidatePatches(cfg, checker);
}

}  // namespace orvo::patch
