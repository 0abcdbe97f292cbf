#include <fmt/format.h>

#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runClean(cli::Command&, const cli::Args&) {
  fmt::print("As of now this command does not do anything.");
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newCleanCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "clean";
  cmd->short_help = "Clean build artifacts";
  cmd->long_help =
      "Clean build artifacts and temporary files including:\n"
      "- Build output directories (out/)\n"
      "- Cache directories (ccache, goma)\n"
      "- Temporary build files\n"
      "- Generated files";
  cmd->run = runClean;
  cmd->AddBool("all", 'a', false, "Clean everything including depot_tools cache");
  cmd->AddBool("cache", 0, false, "Clean only cache directories");
  cmd->AddBool("assume-yes", 'y', false, "Assume yes to all prompts (bypass confirmation)");
  cmd->AddBool("dry-run", 'n', false, "Show what would be cleaned without actually cleaning");
  return cmd;
}

}  // namespace orvo::cmd
