#pragma once

// The environment of every depot_tools child process (gn, autoninja,
// gclient and whatever `orvo depot` names): depot_tools first on PATH, and
// the developer's own Python installations, virtual environments and
// package-manager directories kept out of the way. The tool's git runs
// never use it.

#include <string>
#include <string_view>
#include <vector>

namespace orvo::orvoenv {

// Our environment with every "PATH=" entry rewritten to
// [<depot_tools>/python-bin:]<depot_tools>:<filtered PATH>. Every other
// entry is copied unchanged and in place; without a PATH variable the result
// equals our environment. Computed afresh on each call (the file system and
// the environment may have changed); never fails.
std::vector<std::string> EnvWithDepotTools();

// EnvWithDepotTools over an explicit environment and depot_tools directory,
// so the rewriting can be exercised without touching our own environment.
// The PATH value filtered is that of the first "PATH=" entry.
std::vector<std::string> EnvWithDepotToolsFor(const std::vector<std::string>& environ,
                                              const std::string& depotTools);

// `path` (a ":"-separated list) without the entries a depot_tools program
// must not see: anything holding one of the excluded substrings, and
// Python "bin"/"Scripts" directories. Empty entries are entries too and
// stay.
std::string filterSystemPythonFromPath(std::string_view path);

}  // namespace orvo::orvoenv
