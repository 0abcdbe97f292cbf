#pragma once

#include <string_view>

#include "base/error.h"
#include "types/types.h"

namespace orvo::platform {

// The host's operating system as the target: "darwin", "linux" or
// "windows"; "unsupported OS: <name>" elsewhere.
Result<types::OS> GetTargetOS();

// The OS for a system name as uname reports it ("Linux", "Darwin", ...).
Result<types::OS> TargetOSFromSystemName(std::string_view sysname);

}  // namespace orvo::platform
