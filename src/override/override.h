#pragma once

// Whole-file overrides: every file under <src>/orvo/<overrides dir> replaces
// the file at the same relative path in src/. What an override replaces is
// kept in git's object store and noted in a small record (override/state.h)
// before the target is written, so that a revert puts back exactly that.

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::override {

struct Info {
  std::string Source;  // relative to the orvo directory
  std::string Target;  // relative to src/ (and to the overrides directory)
};

// <src>/orvo joined with the configured overrides directory.
std::string OverridesDir(const config::Config& cfg);

// Source -> Target for every non-directory entry of the overrides tree,
// dot-files and symbolic links included (links are not descended into).
// A missing overrides directory gives an empty map; a tree that cannot be
// read fails with "failed to discover overrides: <cause>".
Result<std::map<std::string, std::string>> DiscoverOverrides(const config::Config& cfg);

// The discovered overrides as a list, sorted by Source; `os` filters
// nothing. Fails with the discovery error.
Result<std::vector<Info>> GetApplicableOverrides(const config::Config& cfg, const types::OS& os);

// Copies every override over its target, printing a line each and a count
// through the console log; a target that already holds the override's
// bytes is left alone and its line says "(up to date)". Every target is
// judged before the first is written: one that holds content of the
// user's (neither git's version nor what an override wrote or replaced) is
// refused, naming it, unless `force`. What each written target held is
// recorded first. Stops at the first failing write; what was written
// stays written.
Status ApplyOverrides(const config::Config& cfg, const types::OS& os, types::Force force,
                      types::DryRun dryRun);

// Copies the file `source` over `target` (absolute paths), creating missing
// directories: true when it wrote, false when `target` already held the
// same bytes (then it is not touched). The copy replaces the target whole
// (written beside it, then renamed), so a build never sees half a file; a
// new target gets 0644, an existing one keeps its bits.
Result<bool> Apply(const std::string& source, const std::string& target);

// Puts back what every override replaced (the overrides of the tree and
// any recorded one whose override has left it): the recorded bytes and
// permission bits, or no file where the override brought it; without a
// record, git's version of a tracked target that holds the override.
// A target changed since its override wrote it is left alone unless
// `force`. Never stops half-way: each target that cannot be reverted gets
// a line on stdout and stays recorded, and the error counts them. Returns
// how many were reverted. `dryRun` changes nothing.
Result<int> RevertOverrides(const config::Config& cfg, const types::OS& os, types::Force force,
                            types::DryRun dryRun);
// The same for one target (relative to src).
Status Revert(const std::string& target, types::Force force, types::DryRun dryRun);

// Whether <src>/<target> exists (following links).
bool IsValid(const std::string& source, const std::string& target);

}  // namespace orvo::override
