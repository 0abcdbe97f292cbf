// `orvo replace`: the replacement rules of orvo.yaml applied to the
// browser's strings (the grit files), their translations kept matched;
// `--revert` puts the original bytes back.

#include "cmd/commands.h"
#include "cmd/writer.h"

#include <fmt/format.h>

#include "config/config.h"
#include "rebrand/rebrand.h"
#include "rebrand/report_text.h"
#include "report/format.h"
#include "report/replace_json.h"

namespace orvo::cmd {

namespace {

void printLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) fmt::print("{}", line);
}

// Every progress line here depends on `text`, so a run in another format prints only its document.
// The outcome is settled in `result` before anything is reported, because both formats need it.
Status revert(bool force, bool dryRun, report::Format format) {
  const bool text = format == report::Format::kText;
  if (text) fmt::print("↩️  Reverting rebranded files...\n");
  ORVO_ASSIGN_OR_WRAP(auto reverted, rebrand::Revert(types::ForceIf(force), types::DryRunIf(dryRun)),
                      "failed to revert the rebranding");
  Status result = Ok();
  // Files changed since the rebranding fail only a plain revert. With --force they may be
  // overwritten, and a dry run has nothing to refuse, so `result` stays Ok in both cases.
  if (!reverted.changedSince.empty() && !force && !dryRun) {
    result = Fail(rebrand::RevertRefusal(reverted.changedSince));
  }
  // The document receives the refusal and is printed before it is returned, so a reader gets the
  // full report even when the command fails.
  if (!text) {
    report::PrintDocument(report::RevertDocument(reverted, dryRun, result));
    return result;
  }
  // In text mode the refusal stands alone: returning here keeps RevertLines from reporting a
  // revert that was refused.
  if (!result) return result;
  // A dry run does not fail over changed files, so it names them here as ones a real run would
  // stop at. With --force they would not stop it, and no warning is due.
  if (dryRun && !force) {
    for (const std::string& path : reverted.changedSince) {
      fmt::print("⚠️  {}: changed since it was rebranded; a revert refuses it without --force\n", path);
    }
  }
  printLines(rebrand::RevertLines(reverted, dryRun));
  return Ok();
}

// The revert branch comes before the rules are looked at, so originals can be put back even when
// orvo.yaml no longer lists any rule. The configuration must still load first, for a revert too.
Status runReplace(cli::Command& cmd, const cli::Args& /*args*/) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  ORVO_ASSIGN_OR_WRAP(auto cfg, config::Load(),
                      "orvo.yaml config is required. Run 'orvo init' first or check config path");
  const bool dryRun = cmd.GetBool("dry-run");
  const bool force = cmd.GetBool("force");
  if (cmd.GetBool("revert")) return revert(force, dryRun, format);
  // Reached only without --revert, so a stray --force is refused instead of being silently
  // ignored.
  if (force) return Failf("--force goes with --revert only");

  const rebrand::Settings settings = rebrand::SettingsOf(*cfg);
  const bool text = format == report::Format::kText;
  if (settings.rules.empty()) {
    // Without rules there is nothing to do, unless files rebranded before
    // must get their originals back.
    ORVO_ASSIGN_OR_RETURN(auto recorded, rebrand::RecordedFiles());
    // With no rules but some recorded files, control falls through to Rebrand with the empty rule
    // set, as after the last rule is deleted from orvo.yaml.
    if (recorded.empty()) {
      if (text) fmt::print("No text replacement rules configured\n");
      // An empty report still yields a document, so a caller parsing the output never has to
      // handle blank output on success.
      if (!text) report::PrintDocument(report::ReplaceDocument(rebrand::Report{}, dryRun));
      return Ok();
    }
  }
  if (text) fmt::print("✏️  Applying text replacements for rebranding...\n");
  ORVO_ASSIGN_OR_WRAP(auto done, rebrand::Rebrand(settings, types::DryRunIf(dryRun)),
                      "failed to apply text replacements");
  if (text) {
    printLines(rebrand::ReportLines(done, dryRun));
  } else {
    report::PrintDocument(report::ReplaceDocument(done, dryRun));
  }
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newReplaceCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "replace";
  cmd->short_help = "Apply text replacements for rebranding";
  cmd->long_help =
      "Apply the text replacements of orvo.yaml to the browser's strings: the user-visible\n"
      "text of the messages in .grd and .grdp files (their text and desc attribute, never\n"
      "placeholders, names or comments) and the translations in .xtb files. Translations\n"
      "move to the new id of a message whose text changed, so no locale falls back to English.\n"
      "\n"
      "Each rule's find text matches whole words, case-insensitively unless case_sensitive;\n"
      "texts listed under protect: and addresses such as chrome://settings are never touched;\n"
      "exclude: lists path patterns of files to leave alone. A second run changes nothing.\n"
      "\n"
      "Examples:\n"
      "  orvo replace                # Rebrand the strings\n"
      "  orvo replace --dry-run      # Show per file what would change\n"
      "  orvo replace --revert       # Put the original files back";
  cmd->run = ExclusiveUnlessDryRun(runReplace);
  // runReplace looks these flags up by the same strings, so a rename has to be made in both
  // places.
  cmd->AddBool("dry-run", 'n', false, "Show what would change without changing anything");
  cmd->AddBool("revert", 0, false, "Put back the original bytes of every rebranded file");
  cmd->AddBool("force", 'f', false, "With --revert: put the originals back over files changed since");
  report::AddFormatFlag(*cmd);
  return cmd;
}

}  // namespace orvo::cmd
