#pragma once

// The one judgement of a patch's state in the source tree. Every command
// that says anything about a patch (apply and its dry run, patch apply,
// patch status, status, patch validate, patch rollback, patch refresh and
// their documents) asks it, so that they never disagree.
//
// The facts are whether the target is there, whether it differs from
// git's index, and whether `git apply --check` passes forwards and in
// reverse:
//
//   target missing:   forward passes -> not applied (the patch creates it)
//                     reverse passes -> applied (the deletion is made)
//                     else           -> target missing
//   target changed:   reverse passes -> applied
//                     else           -> target modified
//   target unchanged: forward passes -> not applied
//                     reverse passes -> applied (staged or committed)
//                     else           -> outdated
//
// A patch file that must not reach git at all (too large, or naming a path
// through "..", inside .git or the tool's folder) is unusable, and no
// question is asked about it.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"

namespace orvo::patch {

enum class PatchState { kApplied, kNotApplied, kOutdated, kTargetModified, kTargetMissing, kUnusable };

// "applied", "not_applied", "outdated", "target_modified", "target_missing",
// "unusable".
std::string_view PatchStateName(PatchState state);

struct Verdict {
  PatchState state = PatchState::kNotApplied;
  // The target is there and differs from git's index (asked and told so).
  bool targetChanged = false;
  // kUnusable: what is wrong with the patch file, in words that follow
  // "patch file <path> ".
  std::string refusal;
};

// Judges `p` through `checker`, asking only what the state needs. The
// error is only that a question could not be asked (git cannot start).
Result<Verdict> Judge(const config::Config& cfg, const Info& p, Checker& checker);

}  // namespace orvo::patch
