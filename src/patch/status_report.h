#pragma once

// The patch section of the status reports: every catalogue patch, whatever
// its platform, sorted by its verdict (patch/judgement.h) into applied,
// target modified, target does not exist, outdated or not applied, then the
// modified and deleted files no patch covers.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"
#include "patch/judgement.h"

namespace orvo::patch {

// The verdict on one catalogue patch.
struct PatchVerdict {
  Info patch;
  std::string target;  // relative to src ("." for a patch without a target)
  PatchState state = PatchState::kNotApplied;
  std::string error;  // kUnusable: "patch file <path> <what is wrong with it>"
};

// What the report says, before it is printed in any form.
struct PatchStatus {
  // Set when the report could not judge: the tree's changed files could
  // not be listed ("failed to list modified files: ..."; then no patch was
  // judged and the lists are empty), or git could not be asked about a
  // patch.
  std::optional<Error> error;
  std::vector<PatchVerdict> verdicts;  // catalogue order
  std::vector<std::string> missing;    // changed files no patch covers, git's order
};

// Judges every catalogue patch; never fails (see PatchStatus::error). A
// patch whose relative target cannot be told gets a diagnostic line and no
// verdict. On a terminal, stderr shows how many patches are judged.
PatchStatus JudgePatchStatus(const config::Config& cfg, Checker& checker);

// The text report of `status` on stdout (diagnostics to stderr). With
// `cfg`, a verbose run shows under each patch the first line of its
// description.
void PrintPatchStatus(const PatchStatus& status, const config::Config* cfg = nullptr);

// What needs looking at, in a few words ("1 target modified, 2 patches
// outdated"), or "" when nothing does.
std::string Findings(const PatchStatus& status);

// Judges with the command engine, prints the report straight to stdout
// (diagnostics to stderr) and keeps its findings for a quiet run's last
// line. Fails, after the report, when it could not judge.
Status ShowPatchStatusReport(const config::Config& cfg);
// The same, asking `checker`.
Status ShowPatchStatusReportThrough(const config::Config& cfg, Checker& checker);

}  // namespace orvo::patch
