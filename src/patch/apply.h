#pragma once

// Bringing catalogue patches into the source tree with `git apply`. Output
// goes straight to stdout with its own fixed indentation, not through the
// console log. Everything here asks its questions through a Checker and
// decides by the one judgement (patch/judgement.h); which engine walks the
// whole catalogue is chosen in patch/engine.h.

#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"
#include "patch/judgement.h"
#include "patch/not_applied.h"
#include "types/types.h"

namespace orvo::patch {

// Success when the patch file exists and the patch is either ready to
// apply (not applied) or already applied; otherwise the error says why
// (outdated, the target carries other changes or is missing, the file
// cannot be used). Prints "Validating patch" unless the target is there
// with changes of its own.
Status Validate(const config::Config& cfg, const Info& p);
// Validate, asking through `checker`: the outer error is only that a
// question could not be asked (git cannot start, or cannot read the tree),
// the inner one why the patch is invalid.
Result<Status> ValidateThrough(const config::Config& cfg, const Info& p, Checker& checker);

// What validation makes of `verdict` on `p`: success when the patch is
// ready to apply or already applied, else the reason, as Validate gives it.
Status ValidationOf(const config::Config& cfg, const Info& p, const Verdict& verdict);

// Repairs an interrupted run, validates, then runs `git apply` with git's
// output on the terminal.
Status Apply(const config::Config& cfg, const Info& p);

// Puts back the targets of a run that was killed while git rewrote them
// (the apply journal), printing a line when there were any.
Status RepairInterruptedRun();

// Walks `records` (the catalogue, read) as the apply step does, one
// question at a time through `checker`: every patch for `platform` is
// judged; applied ones are passed over, outdated and unusable ones passed
// over and named at the end (failing the run, outdated ones not with
// Outdated::kAllow), one whose target carries other changes ends the run,
// the rest are applied. A dry run judges and prints the same, applies
// nothing, stops nowhere and succeeds.
Status ApplyRecords(const config::Config& cfg, const std::vector<Info>& records, const types::OS& platform,
                    types::DryRun dryRun, Checker& checker, Outdated outdated);

}  // namespace orvo::patch
