#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runPatchApply(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("patch apply");
}

Status runPatchCreate(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("patch create");
}

Status runPatchGenerate(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("patch generate");
}

Status runPatchRollback(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("patch rollback");
}

Status runPatchValidate(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("patch validate");
}

Status runPatchStatus(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("patch status");
}

std::unique_ptr<cli::Command> NewSubcommand(const char* use, const char* short_help,
                                            const char* long_help, cli::Handler run) {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = use;
  cmd->short_help = short_help;
  cmd->long_help = long_help;
  cmd->run = std::move(run);
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newPatchCmd() {
  auto cmd = NewSubcommand(
      "patch", "Manage Chromium patches",
      "Create, apply, validate, rollback and inspect patches configured for the Orvo project.",
      [](cli::Command& self, const cli::Args&) { return self.Help(); });
  cmd->AddBool("force", 0, false, "Force operation even if validation fails", /*persistent=*/true);
  cmd->AddBool("dry-run", 0, false, "Show what would be done without executing", /*persistent=*/true);

  auto& apply = cmd->AddCommand(NewSubcommand(
      "apply [patch-file]", "Apply patches",
      "Apply all applicable patches or a single patch if a path is provided.", runPatchApply));
  apply.args = cli::MaximumArgs(1);
  auto& create = cmd->AddCommand(
      NewSubcommand("create <file>", "Create a patch from modifications in a file", "", runPatchCreate));
  create.args = cli::ExactArgs(1);
  cmd->AddCommand(NewSubcommand("generate", "Generate patches for all modified files", "", runPatchGenerate));
  cmd->AddCommand(NewSubcommand("rollback", "Rollback all applied patches", "", runPatchRollback));
  cmd->AddCommand(NewSubcommand("validate", "Validate all patches against current source", "", runPatchValidate));
  cmd->AddCommand(NewSubcommand("status", "Show patch status", "", runPatchStatus));

  create.AddBool("windows", 0, false, "Create Windows-specific patch (stored under patches/windows)");
  create.AddBool("macos", 0, false, "Create macOS-specific patch (stored under patches/macOS)");
  create.AddBool("linux", 0, false, "Create Linux-specific patch (stored under patches/linux)");
  return cmd;
}

}  // namespace orvo::cmd
