#pragma once

// The two depot_tools runs of a build: `gn gen` into the output directory,
// then `autoninja` for the `chrome` target. Both start from the depot_tools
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
  std::int64_t jobs = 0;  // 0: one per logical processor
};

// "gen", `out_dir`, "--export-compile-commands"[, "--verbose"].
std::vector<std::string> GNGenArgs(const std::string& out_dir, const ToolOptions& options);
// "-C", `out_dir`[, "-v"], "-j<jobs>", "chrome".
std::vector<std::string> NinjaArgs(const std::string& out_dir, const ToolOptions& options);

// The logical processors this process may run on.
std::int64_t ProcessorCount();

// The run's error is the reason the program could not start or its exit
// status ("exit status 1"); the tool's own diagnostics have already gone to
// the terminal.
Status runGNGen(const std::string& out_dir, const ToolOptions& options);
// `target_os` is not used: every platform builds `chrome` the same way.
Status runNinjaBuildForPlatform(const std::string& out_dir, const types::OS& target_os,
                                const ToolOptions& options);

}  // namespace orvo::build
