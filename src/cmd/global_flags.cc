#include "cmd/global_flags.h"

#include <fmt/format.h>

#include "base/output_mode.h"
#include "config/config.h"
#include "report/format.h"

namespace orvo::cmd {

namespace {

// The root's own flag `name` as `cmd` sees it, or null when `cmd` has one
// of its own by that name.
cli::Flag* globalFlag(cli::Command& cmd, const char* name) {
  cli::Flag* seen = cmd.LookupFlag(name);
  return seen != nullptr && seen == cmd.Root().LookupFlag(name) ? seen : nullptr;
}

bool isSet(const cli::Flag* flag) { return flag != nullptr && flag->value == "true"; }

// The handler with stdout silenced, then one line that it succeeded (or
// what its report found): what is left are the warnings and errors on
// stderr. A document for programs
// is still printed (report::PrintDocument) and is then the result.
cli::Handler quietly(cli::Handler inner) {
  return [inner = std::move(inner)](cli::Command& cmd, const cli::Args& args) -> Status {
    Status result = Ok();
    {
      report::MutedStdout muted(true);
      result = inner(cmd, args);
    }
    if (result && !base::MachineOutput()) {
      // A report that found something says what, never "done".
      if (base::Findings().empty()) {
        fmt::print("✅ {}: done\n", cmd.CommandPath());
      } else {
        fmt::print("⚠️  {}: {}\n", cmd.CommandPath(), base::Findings());
      }
    }
    return result;
  };
}

}  // namespace

Status ApplyGlobalFlags(cli::Command& cmd, const cli::Args& /*args*/) {
  const bool verbose = isSet(globalFlag(cmd, "verbose"));
  const bool quiet = isSet(globalFlag(cmd, "quiet"));
  if (verbose && quiet) return Failf("--verbose and --quiet cannot be used together");
  if (cli::Flag* config = globalFlag(cmd, "config"); config != nullptr && !config->value.empty()) {
    config::SetConfigPath(config->value);
  }
  if (verbose) base::SetVerbosity(base::Verbosity::kVerbose);
  if (quiet) {
    base::SetVerbosity(base::Verbosity::kQuiet);
    if (cmd.run) cmd.run = quietly(std::move(cmd.run));
  }
  return Ok();
}

}  // namespace orvo::cmd
