#pragma once

// Fetching the Chromium source of a new workspace.

#include <string>

#include "base/error.h"

namespace orvo::chromium {

// The .gclient of a workspace: one unmanaged solution "src" cloned from
// `chromiumUrl`, nine lines.
std::string GclientFileContent(const std::string& chromiumUrl);

// Writes .gclient into `chromiumDir` (the project root) and runs
// `gclient sync --revision=<pin>` there with the depot_tools environment,
// the pin being the host OS's chromium_version in orvo.yaml. The process's
// working directory is moved to `chromiumDir` for the run and always moved
// back. Prints its progress on stdout.
Status SetupChromium(const std::string& chromiumDir);

}  // namespace orvo::chromium
