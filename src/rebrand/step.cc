/*
 * Connects the rebranding to the apply run: it decides whether there is work, starts the run, and
 * passes the results to the outcome records and the log. Both the step and the put-back of patch
 * targets look at the recorded files, so earlier rebranding is dealt with even after the rules are
 * gone.
 */
#include "rebrand/step.h"

#include "base/logging.h"
#include "outcomes/outcomes.h"
#include "patch/catalogue.h"
#include "rebrand/rebrand.h"
#include "rebrand/report_text.h"

namespace orvo::rebrand {

Result<bool> StepWanted(const config::Config& config) {
  if (!config.Replacements.empty()) return true;
  ORVO_ASSIGN_OR_RETURN(auto recorded, RecordedFiles());
  return !recorded.empty();
}

Status ApplyReplacements(const config::Config& config, types::DryRun dryRun) {
  const Settings settings = SettingsOf(config);
  // With no rules but files still recorded, the run goes ahead, so that their originals can be put
  // back.
  ORVO_ASSIGN_OR_RETURN(bool wanted, StepWanted(config));
  if (!wanted) {
    logging::Infof("No text replacement rules configured\n");
    return Ok();
  }
  ORVO_ASSIGN_OR_RETURN(Report report, Rebrand(settings, dryRun));
  const bool dry = dryRun == types::DryRun::kYes;
  for (const FileChange& c : report.changes) {
    const char* result =
        c.restored ? (dry ? "would_restore" : "restored") : (dry ? "would_rebrand" : "rebranded");
    outcomes::Record({"replacement", c.path, c.path, "", result, ""});
  }
  // The line goes in as an argument, not as the format, since paths and messages may contain
  // braces.
  for (const std::string& line : ReportLines(report, dry)) logging::Infof("{}", line);
  return Ok();
}

Result<bool> PutBackPatchTargets(const config::Config& config) {
  // Nothing rebranded: the catalogue is not read a second time.
  ORVO_ASSIGN_OR_RETURN(auto recorded, RecordedFiles());
  if (recorded.empty()) return false;
  std::vector<std::string> targets;
  for (const patch::Info& p : patch::GetApplicablePatches(config)) {
    if (!p.File.empty()) targets.push_back(p.File);
  }
  ORVO_ASSIGN_OR_RETURN(auto putBack, PutBackOriginals(targets));
  return !putBack.empty();
}

}  // namespace orvo::rebrand
