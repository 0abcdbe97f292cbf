#pragma once

// The network addresses under their older home; they live in settings/.

#include "settings/remotes.h"

namespace orvo::config {

using settings::ChromiumRepoURL;
using settings::CoreRepoURL;
using settings::DepotToolsRepoURL;
using settings::kChromiumURLEnv;
using settings::kCoreURLEnv;
using settings::kDepotToolsURLEnv;
using settings::kReleaseServiceURLEnv;
using settings::ReleaseServiceURL;

}  // namespace orvo::config
