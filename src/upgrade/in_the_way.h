#pragma once

// The uncommitted changes that stand in the way of moving the checkout to
// another version. What the tool itself wrote is not the user's work and
// never counts: its own folder, the links its rules made into the tree,
// override targets holding their override's bytes and files holding the
// rebranding's bytes. Targets of applied patches count for a plain sync
// (gclient would have to move them) but not for an upgrade, which rolls
// them back before it syncs.

#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::upgrade {

enum class AppliedPatches { kInTheWay, kOurs };

// The changed paths of the source tree (relative to it, in git's order)
// that are the user's, as git's short status names them ("M a.cc",
// "?? b.cc"). `os` selects the patches that count as applied.
Result<std::vector<std::string>> ChangesInTheWay(const config::Config& cfg, const types::OS& os,
                                                 AppliedPatches patches);

// "a, b, c" for at most `most` entries, then "and N more".
std::string NameSome(const std::vector<std::string>& entries, size_t most = 10);

}  // namespace orvo::upgrade
