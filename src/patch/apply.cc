#include "patch/apply.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/progress.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/apply_steps.h"
#include "patch/journal.h"

namespace orvo::patch {

namespace {

// A run killed while git rewrote the tree left its journal: the targets go
// back to what they were before anything is judged.
Status RepairInterruptedRun() {
  ORVO_ASSIGN_OR_RETURN(int restored, ApplyJournal::Repair());
  if (restored > 0) fmt::print("{}", RepairedLine(restored));
  return Ok();
}

}  // namespace

Status ValidateThrough(const config::Config& cfg, const Info& p, Checker& checker) {
  std::string patchPath = resolvePatchPath(cfg, p);
  std::string target = p.TargetPath();
  ORVO_TRY(steps::PatchFileExists(patchPath));
  ORVO_ASSIGN_OR_RETURN(bool dirty, checker.IsTargetDirty(p));
  if (!dirty) {
    fmt::print("{}", steps::Validating(patchPath));
    ORVO_ASSIGN_OR_RETURN(bool outdated, checker.IsOutdated(p));
    if (outdated) return Fail(Refusal(p, patchPath, steps::OutdatedOn(patchPath, target)));
    return Ok();
  }
  // A changed target is fine only when the change is this very patch.
  ORVO_ASSIGN_OR_RETURN(bool applied, checker.IsApplied(p));
  if (!applied) return Fail(Refusal(p, patchPath, steps::NoLongerApplicable(patchPath, target)));
  return Ok();
}

Status Validate(const config::Config& cfg, const Info& p) {
  GitChecker checker(cfg);
  return ValidateThrough(cfg, p, checker);
}

Status ApplyThrough(const config::Config& cfg, const Info& p, Checker& checker) {
  ORVO_TRY(ValidateThrough(cfg, p, checker));
  fmt::print("{}", steps::Applying(p));
  ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({resolvePatchPath(cfg, p)}));
  auto applied =
      git::RunChecked({"apply", "--", resolvePatchPath(cfg, p)}, dir::SrcDir(), git::Streams::kTerminal);
  journal.End();
  if (!applied) return Fail(steps::ApplyRunFailed(std::move(applied).error()));
  return Ok();
}

Status Apply(const config::Config& cfg, const Info& p) {
  ORVO_TRY(RepairInterruptedRun());
  GitChecker checker(cfg);
  return ApplyThrough(cfg, p, checker);
}

Status ApplyRecords(const config::Config& cfg, const std::vector<Info>& records, const types::OS& platform,
                    types::DryRun dryRunFlag, Checker& checker, Outdated outdated) {
  const bool dryRun = dryRunFlag == types::DryRun::kYes;
  int count = 0;
  NotApplied notApplied;
  base::Progress progress(static_cast<size_t>(
      std::count_if(records.begin(), records.end(), [&](const Info& p) { return AppliesTo(p, platform); })));
  for (const Info& p : records) {
    if (!AppliesTo(p, platform)) continue;
    progress.Step();
    fmt::print("{}", steps::Bandage(p));
    if (dryRun) {
      ++count;
      continue;
    }
    auto failed = [&](Error cause) { return Fail(steps::PatchFailed(p, std::move(cause))); };
    auto applied = checker.IsApplied(p);
    if (!applied) return failed(std::move(applied).error());
    if (*applied) {
      fmt::print("{}", steps::AlreadyApplied(p));
      continue;
    }
    auto refused = checker.IsOutdated(p);
    if (!refused) return failed(std::move(refused).error());
    if (*refused) {
      auto line = notApplied.Add(p, resolvePatchPath(cfg, p));
      if (!line) return failed(std::move(line).error());
      fmt::print("{}", *line);
      continue;
    }
    if (auto status = ApplyThrough(cfg, p, checker); !status) return failed(std::move(status).error());
    ++count;
  }
  fmt::print("{}", steps::Summary(count, dryRun));
  return notApplied.Finish(outdated);
}

Status ApplyPatches(const config::Config& cfg, const types::OS& platform, types::Force /*force*/,
                    types::DryRun dryRun, Outdated outdated, Engine engine) {
  if (dryRun == types::DryRun::kYes) {
    // A dry run asks git nothing, whichever engine.
    GitChecker unused(cfg);
    return ApplyRecords(cfg, GetApplicablePatches(cfg), platform, dryRun, unused, outdated);
  }
  ORVO_ASSIGN_OR_RETURN(std::vector<Info> listed, ListCheckedCatalogue(cfg));
  ORVO_TRY(RepairInterruptedRun());
  return ApplyCatalogue(engine, cfg, std::move(listed), platform, outdated);
}

}  // namespace orvo::patch
