/*
 * Gathers apply, revert, list and validate under one parent command. Each of the four handlers
 * loads the configuration and settles the target OS before it calls the override module, which
 * picks the overrides for that OS and does the work on the files. Apply and revert are wrapped as
 * writers, apply with an exception for dry runs, while list and validate are registered without a
 * wrapper. What the handlers add themselves is the context on errors and the lines that the user
 * reads.
 */
#include "cmd/commands.h"
#include "cmd/writer.h"

#include <fmt/format.h>

#include "config/config.h"
#include "git/git.h"
#include "override/override.h"
#include "platform/platform.h"
#include "report/format.h"
#include "report/override_json.h"

namespace orvo::cmd {

namespace {

// The handlers borrow the configuration: none of them deletes the pointer, and each dereferences
// it once the load has succeeded.
Result<const config::Config*> loadConfig() {
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load configuration"));
  return cfg;
}

// The OS goes into each call that selects overrides, so a failed lookup ends the command before an
// override is applied, reverted or listed. The wrapping tells the user which step it was.
Result<types::OS> targetOS() {
  auto os = platform::GetTargetOS();
  if (!os) return Fail(Wrap(std::move(os).error(), "failed to get target OS"));
  return os;
}

// The configuration and the OS are settled before ApplyOverrides is called, so an error in either
// leaves the targets untouched.
Status runOverrideApply(cli::Command& cmd, const cli::Args& /*args*/) {
  ORVO_ASSIGN_OR_RETURN(const config::Config* cfg, loadConfig());
  const bool force = cmd.GetBool("force");
  const bool dryRun = cmd.GetBool("dry-run");
  ORVO_ASSIGN_OR_RETURN(types::OS os, targetOS());
  ORVO_TRY_WRAP(override::ApplyOverrides(*cfg, os, types::ForceIf(force), types::DryRunIf(dryRun)),
                "failed to apply overrides");
  return Ok();
}

Status runOverrideRevert(cli::Command& cmd, const cli::Args& /*args*/) {
  ORVO_ASSIGN_OR_RETURN(const config::Config* cfg, loadConfig());
  const bool force = cmd.GetBool("force");
  ORVO_ASSIGN_OR_RETURN(types::OS os, targetOS());
  // Stands before the first message and the first restored file, so a failed check ends the
  // command with nothing changed.
  ORVO_TRY(git::CheckRepository());
  fmt::print("↩️  Reverting file overrides...\n");
  // The dry-run argument is fixed because this command has no such flag, which is also why it is
  // registered with Exclusive and not with ExclusiveUnlessDryRun. The result is a count on
  // success; an error skips the success line below.
  auto reverted = override::RevertOverrides(*cfg, os, types::ForceIf(force), types::DryRun::kNo);
  if (!reverted) return Fail(Wrap(std::move(reverted).error(), "failed to revert overrides"));
  fmt::print("\n🎉 Successfully reverted {} file overrides!\n", *reverted);
  return Ok();
}

Status runOverrideList(cli::Command& cmd, const cli::Args& /*args*/) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  ORVO_ASSIGN_OR_RETURN(const config::Config* cfg, loadConfig());
  // The JSON branch does its own lookups and returns before the heading, which would otherwise
  // stand in front of the document. In text form the heading comes first, so a failed lookup is
  // reported after it.
  if (format == report::Format::kJson) {
    ORVO_ASSIGN_OR_RETURN(types::OS os, targetOS());
    ORVO_ASSIGN_OR_RETURN(auto overrides, override::GetApplicableOverrides(*cfg, os));
    report::PrintOverrideListDocument(overrides);
    return Ok();
  }
  fmt::print("📄 Configured file overrides:\n\n");
  ORVO_ASSIGN_OR_RETURN(types::OS os, targetOS());
  ORVO_ASSIGN_OR_RETURN(auto overrides, override::GetApplicableOverrides(*cfg, os));
  // With no override for this OS the loop prints nothing and the heading stands alone, still a
  // success.
  for (const auto& info : overrides) fmt::print("  {} -> {}\n", info.Source, info.Target);
  return Ok();
}

// Its errors come from the configuration, the OS or the selection of overrides. The lines marked
// with a cross do not change the status, so a script cannot tell from it that a target is missing.
Status runOverrideValidate(cli::Command& /*cmd*/, const cli::Args& /*args*/) {
  ORVO_ASSIGN_OR_RETURN(const config::Config* cfg, loadConfig());
  fmt::print("🔍 Validating file override configuration...\n");
  ORVO_ASSIGN_OR_RETURN(types::OS os, targetOS());
  ORVO_ASSIGN_OR_RETURN(auto overrides, override::GetApplicableOverrides(*cfg, os));
  // A missing target is reported, not failed: new files have none yet.
  for (const auto& info : overrides) {
    if (override::IsValid(info.Source, info.Target)) {
      fmt::print("✅ {} -> {}\n", info.Source, info.Target);
    } else {
      fmt::print("❌ The override target {} does not exist\n", info.Target);
    }
  }
  return Ok();
}

std::unique_ptr<cli::Command> newOverrideApplyCmd() {
  auto cmd =
      cli::NewCommand("apply", "Apply file overrides from configuration",
                      "Apply file overrides based on the overrides configuration in orvo.yaml.\n"
                      "This will copy files from Orvo to replace corresponding files in Chromium source.\n"
                      "What each override replaces is recorded first, so that 'orvo override revert'\n"
                      "can put it back. A target with changes of your own (neither git's version nor\n"
                      "the override) is refused unless --force is given.",
                      ExclusiveUnlessDryRun(runOverrideApply));
  // runOverrideApply asks for both flags by these names, so a rename has to be made in both
  // places.
  cmd->AddBool("force", 'f', false,
               "Replace targets that hold changes of your own (revert brings them back)");
  cmd->AddBool("dry-run", 'n', false, "Show what would be overridden without actually copying");
  return cmd;
}

std::unique_ptr<cli::Command> newOverrideRevertCmd() {
  auto cmd = cli::NewCommand(
      "revert", "Revert file overrides",
      "Revert file overrides by restoring what each override replaced.\n"
      "The files recorded when the overrides were applied are put back as they were (edits\n"
      "made before applying included), and files that only an override brought are removed.\n"
      "A target changed after its override was applied is left alone unless --force is given.\n"
      "Every override is tried; those that could not be reverted are listed.",
      Exclusive(runOverrideRevert));
  cmd->AddBool("force", 'f', false, "Revert targets changed since their override was applied too");
  return cmd;
}

std::unique_ptr<cli::Command> newOverrideListCmd() {
  auto cmd = cli::NewCommand("list", "List configured file overrides",
                             "List all file overrides configured in orvo.yaml and their current status.",
                             runOverrideList);
  // Registers the flag that runOverrideList reads back through report::ReadFormat; the two belong
  // together.
  report::AddFormatFlag(*cmd);
  return cmd;
}

std::unique_ptr<cli::Command> newOverrideValidateCmd() {
  auto cmd = cli::NewCommand("validate", "Validate file override configuration",
                             "Validate that all configured file overrides have valid sources and targets.",
                             runOverrideValidate);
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
  // The parent does no work of its own: `orvo override` without a subcommand prints the help.
  cmd->run = [](cli::Command& self, const cli::Args&) { return self.Help(); };
  // AddCommand takes over the child, so the whole tree goes to the caller with the one pointer
  // returned below.
  cmd->AddCommand(newOverrideApplyCmd());
  cmd->AddCommand(newOverrideRevertCmd());
  cmd->AddCommand(newOverrideListCmd());
  cmd->AddCommand(newOverrideValidateCmd());
  return cmd;
}

}  // namespace orvo::cmd
