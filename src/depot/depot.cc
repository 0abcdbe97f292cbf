#include "depot/depot.h"

#include <filesystem>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "dir/dir.h"
#include "settings/remotes.h"

namespace orvo::depot {

namespace {

Result<std::string> Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return Failf("{}", ec.message());
  return base::Clean(absolute.string());
}

}  // namespace

Status SetupDepotToolsInOrvo() {
  fmt::print("🔧 Setting up depot_tools...\n");

  ORVO_ASSIGN_OR_WRAP(std::string depotTools, Absolute(dir::GetDepotToolsPath()),
                      "failed to resolve depot_tools path");

  if (dir::PathExists(base::JoinPath(depotTools, "gclient"))) {
    fmt::print("   ✅ depot_tools already exists at: {}\n", depotTools);
    return Ok();
  }

  ORVO_TRY_WRAP(base::MkdirAll(base::Dir(depotTools)), "failed to create third_party directory");

  fmt::print("   Cloning depot_tools to: {}\n", depotTools);
  base::ProcessOptions clone;
  clone.program = "git";
  clone.args = {"clone", settings::DepotToolsRepoURL(), depotTools};
  ORVO_TRY_WRAP(base::RunChecked(clone), "failed to clone depot_tools");

  fmt::print("   ✅ depot_tools cloned successfully\n");
  fmt::print("   📍 Location: {}\n", depotTools);
  fmt::print("   💡 The orvo CLI will automatically use this depot_tools for builds\n");
  return Ok();
}

}  // namespace orvo::depot
