#include "patch/validation.h"

#include <fmt/format.h>

#include "base/strings.h"
#include "patch/apply.h"
#include "patch/catalogue.h"
#include "patch/description.h"

namespace orvo::patch {

int ValidatePatchesThrough(const config::Config& cfg, Checker& checker,
                           std::vector<PatchValidation>* results) {
  int invalid = 0;
  std::vector<Info> patches = GetApplicablePatches(cfg);
  checker.Plan(patches);
  for (const Info& p : patches) {
    auto valid = ValidateThrough(cfg, p, checker);
    // The project's policy: fields every description must carry.
    if (auto missing = MissingPolicyFields(cfg.PatchPolicy, resolvePatchPath(cfg, p)); !missing.empty()) {
      std::string lacks = "missing required fields: " + base::JoinStrings(missing, ", ");
      valid =
          valid ? Status(Fail(Error(lacks))) : Status(Fail(Error(valid.error().message() + "; " + lacks)));
    }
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
