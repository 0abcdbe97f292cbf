#include "patch/validation.h"

#include <fmt/format.h>

#include "base/strings.h"
#include "patch/apply.h"
#include "patch/catalogue.h"
#include "patch/description.h"
#include "patch/engine.h"

namespace orvo::patch {

Result<int> ValidatePatchesThrough(const config::Config& cfg, Checker& checker,
                                   std::vector<PatchValidation>* results) {
  int invalid = 0;
  std::vector<Info> patches = GetApplicablePatches(cfg);
  checker.Plan(patches);
  for (const Info& p : patches) {
    // A question git could not be asked leaves the patch unjudged: the
    // validation cannot go on.
    ORVO_ASSIGN_OR_RETURN(Status valid, ValidateThrough(cfg, p, checker));
    std::optional<Error> error;
    if (!valid) error = std::move(valid).error();
    // The project's policy: fields every description must carry.
    if (auto missing = MissingPolicyFields(cfg.PatchPolicy, PatchPath(cfg, p)); !missing.empty()) {
      std::string lacks = "missing required fields: " + base::JoinStrings(missing, ", ");
      error = error ? Error(error->message() + "; " + lacks) : Error(lacks);
    }
    if (error) {
      fmt::print("❌ {}: {}\n", p.Patch, error->message());
      ++invalid;
    } else {
      fmt::print("✅ {}\n", p.Patch);
    }
    if (results) results->push_back({p, std::move(error)});
  }
  return invalid;
}

}  // namespace orvo::patch
