#pragma once

// The one place where the engine that judges and applies the catalogue is
// chosen. Both engines print the same lines, return the same errors and
// leave the same tree:
//
// - kOneQuestionPerRun asks git each question on its own, in the order the
//   catalogue walk asks them (GitChecker, ApplyRecords). It is the
//   reference, and what the batched engine falls back to where batching
//   cannot be trusted.
// - kBatched answers the same questions with few git runs
//   (src/patch/batched/, whose README states what it relies on).
//
// Every command runs kCommandEngine; naming the other is for comparing the
// two.

#include <memory>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/checks.h"
#include "patch/not_applied.h"
#include "types/types.h"

namespace orvo::patch {

enum class Engine { kOneQuestionPerRun, kBatched };

inline constexpr Engine kCommandEngine = Engine::kBatched;

// The checker the status report and the validation ask through.
std::unique_ptr<Checker> CheckerFor(Engine engine, const config::Config& cfg);

// Applies the catalogue's patches for `platform` (not a dry run), as
// ApplyPatches describes; `listed` is the catalogue as ListCatalogue
// gives it.
Status ApplyCatalogue(Engine engine, const config::Config& cfg, std::vector<Info> listed,
                      const types::OS& platform, Outdated outdated);

}  // namespace orvo::patch
