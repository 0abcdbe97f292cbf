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

}  // namespace orvo::patch
