#include "build/tools.h"

#include "base/path.h"
#include "depot/depot.h"
#include "dir/dir.h"

namespace orvo::build {

namespace {

Status runDepotTool(const std::string& name, const std::vector<std::string>& args) {
  return depot::RunChecked(base::JoinPath(dir::GetDepotToolsPath(), name), args, dir::SrcDir());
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

Status RunGNGen(const std::string& outDir, const ToolOptions& options) {
  return runDepotTool("gn", GNGenArgs(outDir, options));
}

Status RunNinjaBuildForPlatform(const std::string& outDir, const types::OS& /*target_os*/,
                                const ToolOptions& options) {
  return runDepotTool("autoninja", NinjaArgs(outDir, options));
}

}  // namespace orvo::build
