#pragma once

// The build-time settings under their older home; they live in settings/.

#include "settings/buildinfo.h"

namespace orvo::config {

using settings::BuildDate;
using settings::ChromiumRepo;
using settings::DepotToolsRepo;
using settings::GitCommit;
using settings::OrvoCore;
using settings::ReleaseService;
using settings::Version;

}  // namespace orvo::config
