#pragma once

// Whole-file overrides: every file under <src>/orvo/<overrides dir> replaces
// the file at the same relative path in src/. git restores the originals.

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
// bytes is left alone and its line says "(up to date)". Stops at the first
// failure; what was written stays written. `force` changes nothing.
Status ApplyOverrides(const config::Config& cfg, const types::OS& os, types::Force force,
                      types::DryRun dryRun);

// Copies the file `source` over `target` (absolute paths), creating missing
// directories: true when it wrote, false when `target` already held the
// same bytes (then it is not touched). The copy replaces the target whole
// (written beside it, then renamed), so a build never sees half a file; a
// new target gets 0644, an existing one keeps its bits.
Result<bool> Apply(const std::string& source, const std::string& target);

// Restores every override's target with `git checkout` and returns how many
// were restored, stopping at the first failure. `force` and `dryRun` change
// nothing.
Result<int> RevertOverrides(const config::Config& cfg, const types::OS& os, types::Force force,
                            types::DryRun dryRun);
Status Revert(const std::string& target, types::Force force, types::DryRun dryRun);

// Whether <src>/<target> exists (following links).
bool IsValid(const std::string& source, const std::string& target);

}  // namespace orvo::override
