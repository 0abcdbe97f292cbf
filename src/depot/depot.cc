/*
 * Runs depot_tools programs on the terminal and puts a depot_tools checkout in place. Run fills in
 * the process options, and RunChecked builds on it by turning an unsuccessful exit into an error.
 * SetupDepotToolsInOrvo uses neither: it asks the dir module for the location and clones through
 * git when no gclient is found there.
 */
#include "depot/depot.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "dir/dir.h"
#include "git/git.h"
#include "orvoenv/env.h"
#include "settings/remotes.h"

namespace orvo::depot {

namespace {

Result<std::string> absolute(const std::string& path) {
  // With an error code the call reports failure instead of throwing. The path need not exist,
  // which matters before the first clone.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return Failf("{}", ec.message());
  return base::Clean(absolute.string());
}

}  // namespace

Result<base::ProcessResult> Run(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingDir, base::Input in) {
  base::ProcessOptions options;
  options.program = program;
  options.args = args;
  options.working_dir = workingDir;
  options.env = orvoenv::EnvWithDepotTools();
  options.in = in;
  options.out = base::Output::kInherit;
  options.err = base::Output::kInherit;
  // Our progress lines must reach the terminal (or a log file) before the
  // tool's own output; a failed sync (pipes, terminals) does not matter.
  std::fflush(stdout);
  ::fsync(STDOUT_FILENO);
  return base::RunProcess(options);
}

Status RunChecked(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir, base::Input in) {
  ORVO_ASSIGN_OR_RETURN(base::ProcessResult result, Run(program, args, workingDir, in));
  if (!result.Success()) return Fail(base::ExitError(result));
  return Ok();
}

Status SetupDepotToolsInOrvo() {
  fmt::print("🔧 Setting up depot_tools...\n");

  ORVO_ASSIGN_OR_WRAP(std::string depotTools, absolute(dir::GetDepotToolsPath()),
                      "failed to resolve depot_tools path");

  // A directory without gclient goes on to the clone, and git refuses a destination that exists
  // and is not empty.
  if (dir::PathExists(base::JoinPath(depotTools, "gclient"))) {
    fmt::print("   ✅ depot_tools already exists at: {}\n", depotTools);
    return Ok();
  }

  // Only the parent is made here, because git clone creates the last directory itself.
  ORVO_TRY_WRAP(base::MkdirAll(base::Dir(depotTools)), "failed to create third_party directory");

  fmt::print("   Cloning depot_tools to: {}\n", depotTools);
  ORVO_TRY_WRAP(
      git::RunChecked({"clone", settings::DepotToolsRepoURL(), depotTools}, "", git::Streams::kTerminal),
      "failed to clone depot_tools");

  fmt::print("   ✅ depot_tools cloned successfully\n");
  fmt::print("   📍 Location: {}\n", depotTools);
  fmt::print("   💡 The orvo CLI will automatically use this depot_tools for builds\n");
  return Ok();
}

}  // namespace orvo::depot
