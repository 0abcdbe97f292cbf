#pragma once

#include "base/error.h"
#include "types/types.h"

namespace orvo::platform {

// The host's operating system as the target: "darwin", "linux" or
// "windows"; "unsupported OS: <name>" elsewhere.
Result<types::OS> GetTargetOS();

}  // namespace orvo::platform
