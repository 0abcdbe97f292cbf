#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runOverrideApply(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("override apply");
}

Status runOverrideRevert(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("override revert");
}

Status runOverrideList(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("override list");
}

Status runOverrideValidate(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("override validate");
}

std::unique_ptr<cli::Command> newOverrideApplyCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "apply";
  cmd->short_help = "Apply file overrides from configuration";
  cmd->long_help =
      "Apply file overrides based on the overrides configuration in orvo.yaml.\n"
      "This will copy files from Orvo to replace corresponding files in Chromium source.";
  cmd->run = runOverrideApply;
  cmd->AddBool("force", 'f', false, "Force overwrite without confirmation");
  cmd->AddBool("dry-run", 'n', false, "Show what would be overridden without actually copying");
  return cmd;
}

std::unique_ptr<cli::Command> newOverrideRevertCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "revert";
  cmd->short_help = "Revert file overrides";
  cmd->long_help =
      "Revert file overrides by restoring original files from backups.\n"
      "This will restore the original Chromium files that were backed up during override application.";
  cmd->run = runOverrideRevert;
  cmd->AddBool("force", 'f', false, "Force revert without confirmation");
  return cmd;
}

std::unique_ptr<cli::Command> newOverrideListCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "list";
  cmd->short_help = "List configured file overrides";
  cmd->long_help = "List all file overrides configured in orvo.yaml and their current status.";
  cmd->run = runOverrideList;
  return cmd;
}

std::unique_ptr<cli::Command> newOverrideValidateCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "validate";
  cmd->short_help = "Validate file override configuration";
  cmd->long_help = "Validate that all configured file overrides have valid sources and targets.";
  cmd->run = runOverrideValidate;
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newOverrideCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "override";
  cmd->short_help = "Manage file overrides in Chromium";
  cmd->long_help =
      "Manage file overrides that completely replace files in Chromium source.\n"
      "This allows Orvo to replace specific files (like branding assets) with custom versions.\n"
      "\n"
      "File overrides are different from patches - they completely replace the target file\n"
      "rather than applying changes to it.";
  cmd->run = [](cli::Command& self, const cli::Args&) { return self.Help(); };
  cmd->AddCommand(newOverrideApplyCmd());
  cmd->AddCommand(newOverrideRevertCmd());
  cmd->AddCommand(newOverrideListCmd());
  cmd->AddCommand(newOverrideValidateCmd());
  return cmd;
}

}  // namespace orvo::cmd
