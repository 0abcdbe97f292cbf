#pragma once

// The patch section of the status reports: every catalogue patch, whatever
// its platform, sorted into applied, target modified, target does not
// exist, outdated or not applied, then the modified files no patch covers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"
#include "patch/engine.h"

namespace orvo::patch {

enum class PatchState { kApplied, kTargetModified, kTargetMissing, kOutdated, kNotApplied };

// "applied", "target_modified", "target_missing", "outdated", "not_applied".
std::string_view PatchStateName(PatchState state);

// The verdict on one catalogue patch.
struct PatchVerdict {
  Info patch;
  std::string target;  // relative to src ("." for a patch without a target)
  PatchState state = PatchState::kNotApplied;
};

// What the report says, before it is printed in any form.
struct PatchStatus {
  // Set when the tree's modified files could not be listed: then no patch
  // was judged and the lists are empty.
  std::optional<Error> unlisted;
  std::vector<PatchVerdict> verdicts;  // catalogue order
  std::vector<std::string> missing;    // modified files no patch covers, git's order
};

// Judges every catalogue patch; never fails (see PatchStatus::unlisted). A
// patch whose relative target cannot be told gets a diagnostic line and no
// verdict. On a terminal, stderr shows how many patches are judged.
PatchStatus JudgePatchStatus(const config::Config& cfg, Checker& checker);

// The text report of `status` on stdout (diagnostics to stderr). With
// `cfg`, a verbose run shows under each patch the first line of its
// description.
void PrintPatchStatus(const PatchStatus& status, const config::Config* cfg = nullptr);

// Prints the report straight to stdout (diagnostics to stderr) and never
// fails: a tree whose modified files cannot be listed gets one line saying
// so in place of the report. `engine` answers the per-patch questions.
void ShowPatchStatusReport(const config::Config& cfg, Engine engine = kCommandEngine);
// The report, asking `checker`.
void ShowPatchStatusReportThrough(const config::Config& cfg, Checker& checker);

}  // namespace orvo::patch
