#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runInstall(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("install");
}

}  // namespace

std::unique_ptr<cli::Command> newInstallCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "install";
  cmd->short_help = "Install orvo CLI binary to PATH";
  cmd->long_help =
      "Install the orvo CLI binary to your local bin directory.\n"
      "\n"
      "This command will:\n"
      "1. Compile the orvo CLI binary for your platform\n"
      "2. Install it to ~/bin/orvo (or %USERPROFILE%\\bin\\orvo.exe on Windows)\n"
      "3. Provide instructions for adding the bin directory to your PATH if needed\n"
      "\n"
      "The installation directory will be:\n"
      "- Linux/macOS: ~/bin/\n"
      "- Windows: %USERPROFILE%\\bin\\\n"
      "\n"
      "If the bin directory is not in your PATH, you'll receive instructions on how to add it.";
  // Installing works outside any workspace, so it replaces the gate.
  cmd->pre_run = [](cli::Command&, const cli::Args&) { return Ok(); };
  cmd->run = runInstall;
  cmd->AddBool("force", 'f', false, "Force reinstall even if binary exists");
  cmd->AddBool("check-path", 'p', false, "Only check if orvo is in PATH");
  cmd->AddBool("move", 'm', false, "Move current binary to install path");
  return cmd;
}

}  // namespace orvo::cmd
