/*
 * Validates catalogue patches and applies them with git, singly or as a walk over a list. Judge
 * supplies a verdict on each patch, and ValidationOf turns that into success or an error for both
 * paths. Each git run that changes the tree sits between the journal's Begin and End, so a run
 * killed there leaves something for RepairInterruptedRun to restore.
 */
#include "patch/apply.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/output_mode.h"
#include "base/progress.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/apply_steps.h"
#include "patch/journal.h"

namespace orvo::patch {

Status RepairInterruptedRun() {
  ORVO_ASSIGN_OR_RETURN(int restored, ApplyJournal::Repair());
  if (restored > 0) fmt::print("{}", RepairedLine(restored));
  return Ok();
}

Status ValidationOf(const config::Config& cfg, const Info& p, const Verdict& verdict) {
  std::string patchPath = PatchPath(cfg, p);
  switch (verdict.state) {
    case PatchState::kApplied:
    case PatchState::kNotApplied: return Ok();
    case PatchState::kUnusable: return Failf("patch file {} {}", ShownPatchPath(patchPath), verdict.refusal);
    case PatchState::kOutdated:
      return Fail(Refusal(p, patchPath, steps::OutdatedOn(patchPath, p.TargetPath())));
    case PatchState::kTargetModified:
    case PatchState::kTargetMissing:
      return Fail(Refusal(p, patchPath, steps::NoLongerApplicable(patchPath, p.TargetPath())));
  }
  return Ok();
}

Result<Status> ValidateThrough(const config::Config& cfg, const Info& p, Checker& checker) {
  std::string patchPath = PatchPath(cfg, p);
  // Checked before Judge, so a missing patch file is reported as the inner status, a fault of the
  // patch, while a Judge that fails returns as the outer error.
  if (auto exists = steps::PatchFileExists(patchPath); !exists)
    return Status(Fail(std::move(exists).error()));
  ORVO_ASSIGN_OR_RETURN(Verdict verdict, Judge(cfg, p, checker));
  if (verdict.state != PatchState::kUnusable && !verdict.targetChanged) {
    fmt::print("{}", steps::Validating(patchPath));
  }
  return ValidationOf(cfg, p, verdict);
}

Status Validate(const config::Config& cfg, const Info& p) {
  GitChecker checker(cfg);
  ORVO_ASSIGN_OR_RETURN(Status valid, ValidateThrough(cfg, p, checker));
  return valid;
}

Status Apply(const config::Config& cfg, const Info& p) {
  // Must come before validation, which would otherwise judge targets that a killed run left half
  // rewritten.
  ORVO_TRY(RepairInterruptedRun());
  ORVO_TRY(Validate(cfg, p));
  fmt::print("{}", steps::Applying(p));
  std::string patchPath = PatchPath(cfg, p);
  ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({patchPath}));
  auto applied = git::RunChecked({"apply", "--", patchPath}, dir::SrcDir(), git::Streams::kTerminal);
  // Closed before the result is looked at, so a git run that fails ends the journal just as a
  // successful one does.
  journal.End();
  if (!applied) return Fail(steps::ApplyRunFailed(std::move(applied).error()));
  return Ok();
}

Status ApplyRecords(const config::Config& cfg, const std::vector<Info>& records, const types::OS& platform,
                    types::DryRun dryRunFlag, Checker& checker, Outdated outdated) {
  const bool dryRun = dryRunFlag == types::DryRun::kYes;
  int count = 0, targetsModified = 0;
  NotApplied notApplied;
  // The total uses the same AppliesTo filter as the loop, so it matches the number of Step calls.
  base::Progress progress(static_cast<size_t>(
      std::count_if(records.begin(), records.end(), [&](const Info& p) { return AppliesTo(p, platform); })));
  for (const Info& p : records) {
    if (!AppliesTo(p, platform)) continue;
    progress.Step();
    fmt::print("{}", steps::Bandage(p));
    // Returning through this ends the whole walk and records the failure; patches applied earlier
    // stay in the tree.
    auto failed = [&](Error cause) { return Fail(steps::PatchFailed(p, std::move(cause))); };
    // Judged inside the loop, not up front: in a real run the earlier patches are already in the
    // tree by now, while a dry run sees it unchanged.
    auto judged = Judge(cfg, p, checker);
    if (!judged) return failed(std::move(judged).error());
    const std::string patchPath = PatchPath(cfg, p);
    switch (judged->state) {
      case PatchState::kApplied: fmt::print("{}", steps::AlreadyApplied(p)); continue;
      case PatchState::kUnusable:
        fmt::print("{}", notApplied.Refuse(p, patchPath, judged->refusal));
        continue;
      case PatchState::kOutdated:
      case PatchState::kTargetMissing: {
        auto line = notApplied.Add(p, patchPath);
        if (!line) return failed(std::move(line).error());
        fmt::print("{}", *line);
        continue;
      }
      case PatchState::kTargetModified:
        if (dryRun) {
          fmt::print("{}", steps::TargetModified(p));
          ++targetsModified;
          continue;
        }
        // ValidationOf gives an error for this state, so taking error() here is valid.
        return failed(ValidationOf(cfg, p, *judged).error());
      case PatchState::kNotApplied: break;
    }
    // Counted before the dry-run exit, so the summary covers both modes. With one patch already
    // applied, one outdated and one ready, it says 1. A real run that fails in git returns before
    // the summary is printed.
    ++count;
    // Leaving here also skips steps::Applying, which records the outcome "applied" as well as
    // giving the line.
    if (dryRun) continue;
    fmt::print("{}", steps::Validating(patchPath));
    fmt::print("{}", steps::Applying(p));
    auto journal = ApplyJournal::Begin({patchPath});
    if (!journal) return failed(std::move(journal).error());
    auto applied = git::RunChecked({"apply", "--", patchPath}, dir::SrcDir(), git::Streams::kTerminal);
    journal->End();
    if (!applied) return failed(steps::ApplyRunFailed(std::move(applied).error()));
  }
  fmt::print("{}", steps::Summary(count, dryRun));
  if (dryRun) {
    base::SetFindings(notApplied.DryRunFindings(targetsModified));
    return Ok();
  }
  // Patches passed over do not stop the loop, so the run's result is settled only here, after the
  // summary.
  return notApplied.Finish(outdated);
}

}  // namespace orvo::patch
