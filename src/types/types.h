#pragma once

#include <string>

namespace orvo::types {

// An operating system name: "darwin", "linux", "windows" (the host's, as
// the target), "android" and "ios" in naming rules.
using OS = std::string;

// A build variant as the user typed it ("component", "debug", "release",
// "official" in help texts; never validated against that list).
using Variant = std::string;

}  // namespace orvo::types
