/*
 * Routes judging and applying of the patch catalogue to one of two engines. ApplyPatches lists the
 * catalogue, then either judges it through a planned checker (dry run) or repairs and hands the
 * list to ApplyCatalogue.
 */
#include "patch/engine.h"

#include "patch/apply.h"
#include "patch/batched/fast_apply.h"
#include "patch/batched/fast_judge.h"

namespace orvo::patch {

std::unique_ptr<Checker> CheckerFor(Engine engine, const config::Config& cfg) {
  switch (engine) {
    case Engine::kOneQuestionPerRun: return std::make_unique<GitChecker>(cfg);
    case Engine::kBatched: return std::make_unique<FastChecker>(cfg);
  }
  return std::make_unique<GitChecker>(cfg);
}

Status ApplyCatalogue(Engine engine, const config::Config& cfg, std::vector<Info> listed,
                      const types::OS& platform, Outdated outdated) {
  switch (engine) {
    case Engine::kOneQuestionPerRun: {
      ReadRecords(cfg, listed);
      GitChecker oneByOne(cfg);
      return ApplyRecords(cfg, listed, platform, types::DryRun::kNo, oneByOne, outdated);
    }
    case Engine::kBatched: return ApplyCatalogueBatched(cfg, std::move(listed), platform, outdated);
  }
  return Ok();
}

Status ApplyPatches(const config::Config& cfg, const types::OS& platform, types::Force /*force*/,
                    types::DryRun dryRun, Outdated outdated) {
  // Listing comes first, so a refused catalogue returns its error before the repair or any patch
  // touches the tree.
  ORVO_ASSIGN_OR_RETURN(std::vector<Info> listed, ListCheckedCatalogue(cfg));
  if (dryRun == types::DryRun::kYes) {
    // The tree does not change: the patches are judged as a report's are.
    ReadRecords(cfg, listed);
    std::vector<Info> applicable;
    for (const Info& p : listed) {
      if (AppliesTo(p, platform)) applicable.push_back(p);
    }
    // Plan gets only this platform's patches, while ApplyRecords below gets the whole list plus
    // the platform.
    auto checker = CheckerFor(kCommandEngine, cfg);
    checker->Plan(applicable);
    return ApplyRecords(cfg, listed, platform, dryRun, *checker, outdated);
  }
  // Repair writes to the tree, so it sits after the dry run's return; if it fails, nothing is
  // applied.
  ORVO_TRY(RepairInterruptedRun());
  return ApplyCatalogue(kCommandEngine, cfg, std::move(listed), platform, outdated);
}

}  // namespace orvo::patch
