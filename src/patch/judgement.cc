#include "patch/judgement.h"

namespace orvo::patch {

std::string_view PatchStateName(PatchState state) {
  switch (state) {
    case PatchState::kApplied: return "applied";
    case PatchState::kNotApplied: return "not_applied";
    case PatchState::kOutdated: return "outdated";
    case PatchState::kTargetModified: return "target_modified";
    case PatchState::kTargetMissing: return "target_missing";
    case PatchState::kUnusable: return "unusable";
  }
  return "";
}

Result<Verdict> Judge(const config::Config& cfg, const Info& p, Checker& checker) {
  Verdict verdict;
  if (auto scan = ScanOf(cfg, p); scan->refusal) {
    verdict.state = PatchState::kUnusable;
    verdict.refusal = *scan->refusal;
    return verdict;
  }
  // The state when the forward check fails: applied if the patch is in
  // the tree, `otherwise` if not.
  auto appliedOr = [&](PatchState otherwise) -> Result<Verdict> {
    ORVO_ASSIGN_OR_RETURN(bool applied, checker.IsApplied(p));
    verdict.state = applied ? PatchState::kApplied : otherwise;
    return verdict;
  };
  const bool exists = checker.TargetExists(p);
  if (exists) {
    ORVO_ASSIGN_OR_RETURN(verdict.targetChanged, checker.IsTargetDirty(p));
    // A changed target is fine only when the change is this very patch.
    if (verdict.targetChanged) return appliedOr(PatchState::kTargetModified);
  }
  ORVO_ASSIGN_OR_RETURN(bool outdated, checker.IsOutdated(p));
  if (!outdated) {
    verdict.state = PatchState::kNotApplied;
    return verdict;
  }
  return appliedOr(exists ? PatchState::kOutdated : PatchState::kTargetMissing);
}

}  // namespace orvo::patch
