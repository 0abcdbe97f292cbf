#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runRun(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("run");
}

}  // namespace

std::unique_ptr<cli::Command> newRunCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "run [variant] [type] [-- browser-flags...]";
  cmd->short_help = "Run built Orvo Browser";
  cmd->long_help =
      "Run the built Orvo Browser executable with specified variant and type.\n"
      "Automatically detects the correct executable based on platform and build configuration.\n"
      "\n"
      "Variants: component, debug, release, official\n"
      "\n"
      "Additional browser flags can be passed after -- separator.";
  cmd->example =
      "  # Run release build\n"
      "  orvo run release\n"
      "\n"
      "  # Run debug build with custom flags\n"
      "  orvo run debug -- --enable-logging --v=1\n"
      "\n"
      "  # Run with custom user data directory\n"
      "  orvo run release -- --user-data-dir=/tmp/orvo-profile";
  cmd->args = cli::MinimumArgs(1);
  cmd->run = runRun;
  cmd->AddString("user-data-dir", 'u', "", "Custom user data directory");
  cmd->AddBool("debug-logging", 0, false, "Enable debug logging");
  return cmd;
}

}  // namespace orvo::cmd
