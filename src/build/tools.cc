#include "build/tools.h"

#include <unistd.h>

#include <cstdio>

#include "base/path.h"
#include "base/process.h"
#include "dir/dir.h"
#include "orvoenv/env.h"

namespace orvo::build {

namespace {

Status runDepotTool(const std::string& name, std::vector<std::string> args) {
  base::ProcessOptions options;
  options.program = base::JoinPath(dir::GetDepotToolsPath(), name);
  options.args = std::move(args);
  options.working_dir = dir::SrcDir();
  options.env = orvoenv::EnvWithDepotTools();
  options.in = base::Input::kNull;
  options.out = base::Output::kInherit;
  options.err = base::Output::kInherit;

  // Our progress lines must reach the terminal (or a log file) before the
  // tool's own output; a failed sync (pipes, terminals) does not matter.
  std::fflush(stdout);
  ::fsync(STDOUT_FILENO);
  ORVO_TRY(base::RunChecked(options));
  return Ok();
}

}  // namespace

std::vector<std::string> GNGenArgs(const std::string& outDir, const ToolOptions& options) {
  std::vector<std::string> args = {"gen", outDir, "--export-compile-commands"};
  if (options.verbose) args.emplace_back("--verbose");
  return args;
}

std::vector<std::string> NinjaArgs(const std::string& outDir, const ToolOptions& options) {
  std::vector<std::string> args = {"-C", outDir};
  if (options.verbose) args.emplace_back("-v");
  // Without a count autoninja picks one; ours (the local processors) would
  // hold a remote build down to what the laptop could do alone.
  if (options.jobs != 0) args.push_back("-j" + std::to_string(options.jobs));
  if (!options.target.empty()) args.push_back(options.target);
  args.insert(args.end(), options.ninja_args.begin(), options.ninja_args.end());
  return args;
}

Status runGNGen(const std::string& outDir, const ToolOptions& options) {
  return runDepotTool("gn", GNGenArgs(outDir, options));
}

Status runNinjaBuildForPlatform(const std::string& outDir, const types::OS& /*target_os*/,
                                const ToolOptions& options) {
  return runDepotTool("autoninja", NinjaArgs(outDir, options));
}

}  // namespace orvo::build
