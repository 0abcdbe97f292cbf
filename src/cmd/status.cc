#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runStatus(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("status");
}

}  // namespace

std::unique_ptr<cli::Command> newStatusCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "status";
  cmd->short_help = "Show comprehensive status of all orvo.yaml configurations";
  cmd->long_help =
      "Show comprehensive status of all operations configured in orvo.yaml.\n"
      "\t\n"
      "Displays:\n"
      "- Project metadata and compatibility\n"
      "- Symlink status (created/missing/broken)\n"
      "- Patch status (applied/ready/missing)\n"
      "- Text replacement status\n"
      "- Build configuration status\n"
      "- Component status\n"
      "- Workflow status\n"
      "\n"
      "Examples:\n"
      "  orvo status              # Show all status information\n"
      "  orvo status --verbose    # Show detailed status information\n"
      "  orvo status --format=json # Output status as JSON";
  cmd->run = runStatus;
  cmd->AddBool("verbose", 0, false, "Show detailed status information");
  cmd->AddString("format", 0, "text", "Output format: text, json");
  return cmd;
}

}  // namespace orvo::cmd
