#include "cmd/commands.h"
#include "cmd/writer.h"

#include <optional>
#include <string>
#include <vector>

#include "base/logging.h"
#include "cmd/step_selection.h"
#include "config/config.h"
#include "git/git.h"
#include "outcomes/outcomes.h"
#include "override/override.h"
#include "patch/apply.h"
#include "patch/engine.h"
#include "patch/journal.h"
#include "patch/refresh.h"
#include "platform/platform.h"
#include "rebrand/step.h"
#include "report/apply_json.h"
#include "report/format.h"
#include "symlink/symlink.h"

namespace orvo::cmd {

namespace {

// The text replacements run when --steps names them, and with every step
// when there are rules (or rebranded files whose rules are gone).
Result<bool> runsReplacements(const config::Config& cfg, const StepSelection& steps) {
  if (steps.replacements) return *steps.replacements;
  return rebrand::StepWanted(cfg);
}

void printHeader(const types::OS& os, bool dryRun) {
  logging::Infof("🗡️  Applying Orvo modifications to Chromium...\n");
  logging::Indent();
  logging::Infof("📍 Platform: {}\n", os);
  logging::Infof("🏠 Orvo Root: orvo/\n");
  logging::Infof("📁 Chromium Source: ./\n");
  if (dryRun) logging::Infof("🔍 DRY RUN MODE - No changes will be made\n");
  logging::Infof("\n");
  logging::Outdent();
}

bool leftOutdated() {
  for (const outcomes::Outcome& outcome : outcomes::All()) {
    if (outcome.kind == "patch" && outcome.result == "outdated") return true;
  }
  return false;
}

// `chosen` gets the steps --steps selects once the value is read.
Status applyModifications(cli::Command& cmd, std::optional<StepSelection>& chosen) {
  ORVO_ASSIGN_OR_WRAP(auto cfg, config::Load(),
                      "orvo.yaml config is required. Run 'orvo init' first or check config path");
  const bool force = cmd.GetBool("force");
  const bool dryRun = cmd.GetBool("dry-run");
  const auto outdated = cmd.GetBool("allow-outdated") ? patch::Outdated::kAllow : patch::Outdated::kFail;
  ORVO_ASSIGN_OR_RETURN(chosen, ParseSteps(cmd.GetString("steps")));
  const StepSelection& steps = *chosen;
  ORVO_ASSIGN_OR_WRAP(auto os, platform::GetTargetOS(), "failed to get target OS");
  // A checkout git refuses would fail the patches after the links and
  // overrides were written: refuse it before anything is.
  // A journal the patch step would refuse is refused before the links and
  // overrides are written, for the same reason.
  if (!dryRun && steps.patches) {
    ORVO_TRY(git::CheckRepository());
    ORVO_TRY(patch::ApplyJournal::Check());
    ORVO_TRY(rebrand::PutBackPatchTargets(*cfg));
  }

  printHeader(os, dryRun);
  patch::WarnIfRefreshUnfinished();

  // The order is fixed: links first, so that overrides and patches can
  // reach into linked components.
  if (steps.symlinks) {
    logging::Infof("📍 Step 1: Creating symlinks...\n");
    logging::Indent();
    ORVO_TRY_WRAP(symlink::ApplySymlinks(*cfg, os, types::ForceIf(force), types::DryRunIf(dryRun)),
                  "failed to apply symlinks");
    logging::Outdent();
    logging::Infof("\n");
  }
  if (steps.overrides) {
    logging::Infof("📍 Step 2: Applying file overrides...\n");
    logging::Indent();
    ORVO_TRY_WRAP(override::ApplyOverrides(*cfg, os, types::ForceIf(force), types::DryRunIf(dryRun)),
                  "failed to apply file overrides");
    logging::Outdent();
    logging::Infof("\n");
  }
  if (steps.patches) {
    logging::Infof("📍 Step 3: Applying patches...\n");
    logging::Indent();
    ORVO_TRY_WRAP(patch::ApplyPatches(*cfg, os, types::ForceIf(force), types::DryRunIf(dryRun), outdated),
                  "failed to apply patches");
    logging::Outdent();
    logging::Infof("\n");
  }
  // Last, on the text the patches left: the rebranding is the top layer.
  ORVO_ASSIGN_OR_RETURN(bool rebrand, runsReplacements(*cfg, steps));
  if (rebrand) {
    logging::Infof("📍 Step 4: Applying text replacements...\n");
    logging::Indent();
    ORVO_TRY_WRAP(rebrand::ApplyReplacements(*cfg, types::DryRunIf(dryRun)),
                  "failed to apply text replacements");
    logging::Outdent();
    logging::Infof("\n");
  }

  if (dryRun) {
    logging::Infof("🔍 Dry run completed successfully!\n");
    logging::Infof("💡 Run without --dry-run to actually apply changes\n");
  } else if (outdated == patch::Outdated::kAllow && leftOutdated()) {
    // The run passed without them; it did not apply them all.
    logging::Infof("⚠️  Applied the Orvo modifications except the outdated patches named above\n");
  } else {
    logging::Infof("🎉 Successfully applied all Orvo modifications!\n");
    logging::Infof("🚀 Your development environment is ready\n");
  }
  return Ok();
}

Status runApply(cli::Command& cmd, const cli::Args& /*args*/) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  std::optional<StepSelection> steps;
  if (format == report::Format::kText) {
    // Listened to only to know whether outdated patches were passed over.
    if (cmd.GetBool("allow-outdated")) outcomes::Listen(cmd.GetBool("dry-run"));
    return applyModifications(cmd, steps);
  }
  // Without a configuration nothing is done, and the error says so alone.
  auto cfg = config::Load();
  if (!cfg) return applyModifications(cmd, steps);
  outcomes::Listen(cmd.GetBool("dry-run"));
  Status result = Ok();
  {
    report::MutedStdout muted(true);
    result = applyModifications(cmd, steps);
  }
  std::vector<std::string> asked;
  if (steps) {
    if (steps->symlinks) asked.emplace_back("symlinks");
    if (steps->overrides) asked.emplace_back("overrides");
    if (steps->patches) asked.emplace_back("patches");
    if (runsReplacements(**cfg, *steps).value_or(false)) asked.emplace_back("replacements");
  }
  report::PrintApplyDocument(**cfg, asked, result);
  return result;
}

}  // namespace

std::unique_ptr<cli::Command> newApplyCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "apply";
  cmd->short_help = "Apply all Orvo modifications to Chromium";
  cmd->long_help =
      "Apply all Orvo modifications to Chromium source code in the correct order:\n"
      "1. Create symlinks for custom components\n"
      "2. Apply file overrides for branding assets\n"
      "3. Apply patches for code modifications\n"
      "4. Apply text replacements for rebranding\n"
      "\n"
      "This command sets up the complete Orvo development environment.";
  cmd->run = ExclusiveUnlessDryRun(runApply);
  cmd->AddBool("force", 'f', false, "Force application, overwriting existing modifications");
  cmd->AddBool("dry-run", 'n', false, "Show what would be applied without actually applying");
  cmd->AddString("steps", 's', "",
                 "Comma-separated list of steps to run (symlinks,overrides,patches,replacements)");
  cmd->AddBool("allow-outdated", 0, false, "Succeed even when outdated patches were not applied");
  report::AddFormatFlag(*cmd);
  return cmd;
}

}  // namespace orvo::cmd
