#pragma once

// Names of build output directories, shared by `orvo build` (which creates
// them) and `orvo run` (which looks for the browser inside).

#include <string>

#include "base/error.h"
#include "types/types.h"

namespace orvo::build {

// "Debug", "Release", "Official", "Component" for the known variants in any
// case; any other variant capitalised ("asan" -> "Asan"); "" -> "Release".
// Targets "android" and "ios" get an "android_"/"ios_" prefix.
std::string OutputDirName(const types::Variant& variant, const types::OS& targetOS);

// Whether `variant` can name an output directory: one plain path element
// (not empty, not "." or "..", no "/" or "\"). Anything else would reach
// outside src/out once joined, and --clean would remove what it reaches.
Status CheckVariant(const types::Variant& variant);

}  // namespace orvo::build
