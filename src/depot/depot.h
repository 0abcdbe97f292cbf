#pragma once

// The depot_tools checkout the tool runs gclient, gn and autoninja from.

#include "base/error.h"

namespace orvo::depot {

// Makes sure the depot_tools directory that workspace discovery picks
// holds a checkout: reused when it has a `gclient`, else cloned into (its
// parent created first). Prints its progress on stdout.
Status SetupDepotToolsInOrvo();

}  // namespace orvo::depot
