#include "depot/depot.h"

#include <filesystem>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "config/remotes.h"
#include "base/fs.h"
#include "dir/dir.h"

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

  auto depot_tools = Absolute(dir::GetDepotToolsPath());
  if (!depot_tools) return Fail(Wrap(depot_tools.error(), "failed to resolve depot_tools path"));

  if (dir::PathExists(base::JoinPath(*depot_tools, "gclient"))) {
    fmt::print("   ✅ depot_tools already exists at: {}\n", *depot_tools);
    return Ok();
  }

  auto made = base::MkdirAll(base::Dir(*depot_tools));
  if (!made) return Fail(Wrap(made.error(), "failed to create third_party directory"));

  fmt::print("   Cloning depot_tools to: {}\n", *depot_tools);
  base::ProcessOptions clone;
  clone.program = "git";
  clone.args = {"clone", config::DepotToolsRepoURL(), *depot_tools};
  auto cloned = base::RunChecked(clone);
  if (!cloned) return Fail(Wrap(cloned.error(), "failed to clone depot_tools"));

  fmt::print("   ✅ depot_tools cloned successfully\n");
  fmt::print("   📍 Location: {}\n", *depot_tools);
  fmt::print("   💡 The orvo CLI will automatically use this depot_tools for builds\n");
  return Ok();
}

}  // namespace orvo::depot
