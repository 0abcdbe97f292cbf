#pragma once

// Refreshing outdated patches after the source tree moved on (a Chromium
// upgrade). Every patch the tool writes names the blobs of its pre-image,
// so git can merge it with the tree three ways: a patch that merges cleanly
// is brought into the tree and rewritten from the target's new difference;
// one that conflicts leaves its markers in the target for the user, and the
// run remembers it in a small state file in the tool's folder so that
// `--continue` can rewrite it once the markers are gone and `--abort` can
// put the target back as it was.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"
#include "types/types.h"

namespace orvo::patch {

struct RefreshOptions {
  // Say what each outdated patch would come to; change nothing.
  bool dryRun = false;
  // For patches whose pre-image git lacks: apply what applies and leave
  // the rest as .rej files beside the target, like a conflict.
  bool rejects = false;
};

// What became of one patch.
enum class RefreshOutcome {
  kApplied,         // already in the tree: nothing to do
  kApplicable,      // applies as it is: left to `orvo apply`
  kOutdated,        // no longer applies: to be merged
  kRefreshed,       // merged cleanly, patch file rewritten
  kConflict,        // markers (or .rej hunks) left in the target
  kNoBase,          // git lacks the pre-image: nothing changed
  kTargetModified,  // the target carries other changes: refused
  kTargetMissing,   // the target is gone from the tree
  kFailed,          // anything else (git failed, unreadable patch)
};

// What became of one patch of a refresh (in a dry run, kRefreshed and
// kConflict say what would come of it).
struct RefreshResult {
  Info patch;
  RefreshOutcome outcome;
};

// Refreshes `named` (patch files as the user typed them), or every
// outdated catalogue patch for `platform` when none are named. Fails when
// any patch did not end refreshed or already fine. `results`, when given,
// gets every patch a line was printed for, in that order.
Status RefreshPatches(const config::Config& cfg, const types::OS& platform,
                      const std::vector<std::string>& named, const RefreshOptions& options,
                      std::vector<RefreshResult>* results = nullptr);

// The word for an outcome in machine output ("refreshed", "no_base", ...).
std::string_view OutcomeName(RefreshOutcome outcome, bool dryRun);

// Rewrites the patch of every conflicted target whose markers are gone;
// fails, naming them, while markers remain.
Status ContinueRefresh(const config::Config& cfg);

// Puts every conflicted target back as it was before the refresh and
// forgets the unfinished refresh.
Status AbortRefresh(const config::Config& cfg);

// Whether a refresh waits for --continue or --abort.
bool RefreshUnfinished();

// One line on stderr when a refresh is unfinished, for the commands that
// look at the patches.
void WarnIfRefreshUnfinished();

// Where the unfinished refresh is remembered (in the tool's folder).
std::string RefreshStatePath();

// Whether `text` holds a line that begins a conflict block, separates its
// sides or ends it, as git's merge writes them.
bool HasConflictMarkers(std::string_view text);

// `text` with the conflict markers git's three-way apply writes ("<<<<<<<
// ours", ">>>>>>> theirs") naming what each side is: `upstream` for the
// tree's side and `patchName` for the patch's.
std::string LabelConflictMarkers(std::string_view text, std::string_view upstream,
                                 std::string_view patchName);

}  // namespace orvo::patch
