#pragma once

// The depot_tools checkout the tool runs gclient, gn and autoninja from.

#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace orvo::depot {

// Every run of a depot_tools program (gn, autoninja, gclient, what the
// depot command names) starts here: `program` (a path in the depot_tools
// directory) with `args`, in `workingDir` (empty: ours), with the
// environment of EnvWithDepotTools and the terminal as its output, our
// stdout flushed to the system first. The child runs in the foreground
// (base/process.h). The error is the reason it could not be started; a
// program that ran and failed is a result whose Success() is false.
Result<base::ProcessResult> Run(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingDir, base::Input in = base::Input::kNull);

// Run, with a program that ran and failed turned into "exit status N".
Status RunChecked(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir, base::Input in = base::Input::kNull);

// Makes sure the depot_tools directory that workspace discovery picks
// holds a checkout: reused when it has a `gclient`, else cloned into (its
// parent created first). Prints its progress on stdout.
Status SetupDepotToolsInOrvo();

}  // namespace orvo::depot
