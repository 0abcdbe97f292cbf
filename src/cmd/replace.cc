#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runReplace(cli::Command&, const cli::Args&) { return Failf("replace command is not yet implemented"); }

}  // namespace

std::unique_ptr<cli::Command> newReplaceCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "replace";
  cmd->short_help = "Apply text replacements for rebranding (not implemented)";
  cmd->long_help =
      "Apply text replacements for rebranding Chromium to Orvo.\n"
      "\t\t\n"
      "This command is not yet implemented. It will target only .xtb, .grd, .grdp files\n"
      "and only modify user-visible text in label/desc attributes and text nodes.";
  cmd->run = runReplace;
  return cmd;
}

}  // namespace orvo::cmd
