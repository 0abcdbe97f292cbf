#pragma once

// The one place where the engine that judges and applies the catalogue is
// chosen, and the commands' entry into the catalogue walk. Both engines
// reach the same verdicts (patch/judgement.h), print the same lines,
// return the same errors and leave the same tree:
//
// - kOneQuestionPerRun asks git each question on its own (GitChecker,
//   ApplyRecords). It is the reference, and what the batched engine falls
//   back to where batching cannot be trusted.
// - kBatched answers the same questions with few git runs
//   (src/patch/batched/, whose README states what it relies on).
//
// Every command runs kCommandEngine; naming the other is for comparing the
// two.

#include <memory>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "patch/checks.h"
#include "patch/not_applied.h"
#include "types/types.h"

namespace orvo::patch {

enum class Engine { kOneQuestionPerRun, kBatched };

inline constexpr Engine kCommandEngine = Engine::kBatched;

// The checker the reports, the validation and the dry runs ask through.
std::unique_ptr<Checker> CheckerFor(Engine engine, const config::Config& cfg);

// Applies the catalogue's patches for `platform` (not a dry run), as
// ApplyRecords describes; `listed` is the catalogue as ListCatalogue
// gives it.
Status ApplyCatalogue(Engine engine, const config::Config& cfg, std::vector<Info> listed,
                      const types::OS& platform, Outdated outdated);

// The apply step of `orvo apply` and `orvo patch apply`: refuses a
// catalogue with a file that is no patch file (ListCheckedCatalogue), puts
// back what a killed run left, then walks the catalogue with the command
// engine. A dry run judges every patch for `platform` and changes
// nothing. `force` changes nothing.
Status ApplyPatches(const config::Config& cfg, const types::OS& platform, types::Force force,
                    types::DryRun dryRun, Outdated outdated);

}  // namespace orvo::patch
