#include "patch/validation.h"

#include <fmt/format.h>

#include "patch/apply.h"
#include "patch/catalogue.h"

namespace orvo::patch {

int ValidatePatches(const config::Config& cfg, Engine engine) {
  std::unique_ptr<Checker> asking = CheckerFor(engine, cfg);
  Checker& checker = *asking;
  int invalid = 0;
  std::vector<Info> patches = GetApplicablePatches(cfg);
  checker.Plan(patches);
  for (const Info& p : patches) {
    if (auto valid = ValidateThrough(cfg, p, checker); !valid) {
      fmt::print("❌ {}: {}\n", p.Patch, valid.error().message());
      ++invalid;
      continue;
    }
    fmt::print("✅ {}\n", p.Patch);
  }
  return invalid;
}

}  // namespace orvo::patch
