#pragma once

// The two depot_tools runs of a build: `gn gen` into the output directory,
// then `autoninja` for a target (`chrome` unless told otherwise). Both start from the depot_tools
// directory with its environment, in the source directory, sharing our
// stdout and stderr; only the exit status is judged.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "types/types.h"

namespace orvo::build {

struct ToolOptions {
  bool verbose = false;
  // 0: autoninja chooses, and it knows what a remote build can take.
  std::int64_t jobs = 0;
  std::string target = "chrome";  // empty: ninja's default targets
  // Handed to autoninja after the target, untouched.
  std::vector<std::string> ninja_args;
};

// "gen", `outDir`, "--export-compile-commands"[, "--verbose"].
std::vector<std::string> GNGenArgs(const std::string& outDir, const ToolOptions& options);
// "-C", `outDir`[, "-v"][, "-j<jobs>" unless 0][, target], ninja_args...
std::vector<std::string> NinjaArgs(const std::string& outDir, const ToolOptions& options);

// The run's error is the reason the program could not start or its exit
// status ("exit status 1"); the tool's own diagnostics have already gone to
// the terminal.
Status RunGNGen(const std::string& outDir, const ToolOptions& options);
// `targetOS` is not used: every platform builds its target the same way.
Status RunNinjaBuildForPlatform(const std::string& outDir, const types::OS& targetOS,
                                const ToolOptions& options);

}  // namespace orvo::build
