/*
 * Connects the patch subcommands to the patch engine: the handlers turn flags and arguments into
 * engine calls, and newPatchCmd sets up the command tree with its limits, flags and completion
 * candidates. Each handler loads the configuration before it touches patches, and those that are
 * about to write check the repository first. Rollback and refresh also deal with the rebranding,
 * which lies on top of the patches and has to come off their targets before the work and go back
 * on after it. Validate, status and refresh can answer with a JSON document.
 */
#include "cmd/candidates.h"
#include "cmd/commands.h"
#include "cmd/writer.h"

#include <fmt/format.h>

#include "base/output_mode.h"
#include "base/path.h"
#include "config/config.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/apply.h"
#include "patch/authoring.h"
#include "patch/catalogue.h"
#include "patch/description.h"
#include "patch/engine.h"
#include "patch/refresh.h"
#include "patch/remove.h"
#include "patch/rollback.h"
#include "patch/status_report.h"
#include "patch/validation.h"
#include "platform/platform.h"
#include "rebrand/step.h"
#include "report/format.h"
#include "report/patch_json.h"
#include "report/validation_json.h"
#include "types/types.h"

namespace orvo::cmd {

namespace {

// Takes one of two ways: a named patch is applied, or judged for a dry run, by itself; without a
// name ApplyPatches gets the catalogue together with the target OS. --force and --allow-outdated
// are passed on in the second case only.
Status runPatchApply(cli::Command& cmd, const cli::Args& args) {
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  const bool force = cmd.GetBool("force");
  const bool dryRun = cmd.GetBool("dry-run");
  const auto outdated = cmd.GetBool("allow-outdated") ? patch::Outdated::kAllow : patch::Outdated::kFail;

  if (!args.empty()) {
    // args[0] is the whole selection, since newPatchCmd limits this command to one argument.
    ORVO_ASSIGN_OR_RETURN(patch::Info record, patch::NamedPatch(args[0]));
    if (dryRun) {
      // What the real run would do: apply it, or refuse it as it would.
      patch::GitChecker checker(**cfg);
      ORVO_ASSIGN_OR_RETURN(patch::Verdict verdict, patch::Judge(**cfg, record, checker));
      // A patch that is already in the tree ends the dry run here with success. For another state
      // ValidationOf turns the verdict into a status, and its error is the refusal.
      if (verdict.state == patch::PatchState::kApplied) {
        fmt::print("🔍 Dry run - patch {} is already applied to {}\n", record.Patch, record.File);
        return Ok();
      }
      ORVO_TRY(patch::ValidationOf(**cfg, record, verdict));
      fmt::print("🔍 Dry run - would apply patch {} to {}\n", record.Patch, record.File);
      return Ok();
    }
    ORVO_TRY(git::CheckRepository());
    // Apply validates first; no platform filter or applied test comes before.
    return patch::Apply(**cfg, record);
  }

  auto os = platform::GetTargetOS();
  if (!os) return Fail(Wrap(std::move(os).error(), "failed to determine target OS"));
  // A dry run goes without the repository check, as it does for a named patch, where it returns
  // before that check is reached.
  if (!dryRun) ORVO_TRY(git::CheckRepository());
  return patch::ApplyPatches(**cfg, *os, types::ForceIf(force), types::DryRunIf(dryRun), outdated);
}

Status runPatchCreate(cli::Command& cmd, const cli::Args& args) {
  // The patch goes into the catalogue directory orvo.yaml names.
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  // The first platform flag wins, in this order.
  types::OS os;
  // --windows with --linux gives "windows". The value for --macos is "darwin", although the flag
  // and the patch folder say macOS. With none of the three, os is passed on as it was constructed.
  if (cmd.GetBool("windows")) {
    os = "windows";
  } else if (cmd.GetBool("macos")) {
    os = "darwin";
  } else if (cmd.GetBool("linux")) {
    os = "linux";
  }
  // Without --message a patch that is rewritten keeps its description.
  std::optional<std::string> description;
  // Asks whether the flag was given, not whether its text is empty: --message "" still goes
  // through DescriptionFromMessages, while leaving the flag out passes nullopt.
  if (cmd.Changed("message")) {
    ORVO_ASSIGN_OR_RETURN(description, patch::DescriptionFromMessages(cmd.GetStrings("message")));
  }
  ORVO_TRY(git::CheckRepository());
  // args[0] exists because newPatchCmd demands exactly one argument.
  return patch::CreatePatchFromFile(**cfg, args[0], os, types::DryRunIf(cmd.GetBool("dry-run")), description);
}

Status runPatchGenerate(cli::Command& cmd, const cli::Args&) {
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  // Checked for a dry run too, because what would be generated is read from the modified files of
  // the tree.
  ORVO_TRY(git::CheckRepository());
  return patch::GeneratePatches(**cfg, cmd.GetBool("dry-run"));
}

Status runPatchRollback(cli::Command& cmd, const cli::Args&) {
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  // The dry run leaves before the rebranding is lifted, since lifting it already changes the
  // targets.
  if (cmd.GetBool("dry-run")) return patch::RollbackPatches(**cfg, true);
  ORVO_TRY(git::CheckRepository());
  // The rebranding is the top layer: lifted off the targets for the
  // rollback, put back on after.
  ORVO_ASSIGN_OR_RETURN(bool lifted, rebrand::PutBackPatchTargets(**cfg));
  ORVO_TRY(patch::RollbackPatches(**cfg, false));
  // When nothing was lifted nothing is put back, so a rollback does not bring rebranding into a
  // tree that had none.
  if (lifted) ORVO_TRY(rebrand::ApplyReplacements(**cfg, types::DryRun::kNo));
  return Ok();
}

Status runPatchValidate(cli::Command& cmd, const cli::Args&) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  ORVO_TRY(git::CheckRepository());
  std::vector<patch::PatchValidation> results;
  // Declared outside the block, like results, because both are needed after the muting has ended;
  // the 0 is replaced by the outcome of the check.
  Result<int> invalid = 0;
  {
    // Keeps the checker's own lines out of the JSON output. The inner block ends the muting before
    // the later steps.
    report::MutedStdout muted(format == report::Format::kJson);
    auto checking = patch::CheckerFor(patch::kCommandEngine, **cfg);
    invalid = patch::ValidatePatchesThrough(**cfg, *checking, &results);
  }
  // Stands before the returns below, so a program that reads the JSON gets its document also when
  // the run is about to fail.
  if (format == report::Format::kJson) {
    report::PrintValidationDocument(**cfg, results, invalid);
  }
  // Patches left unjudged fail the run, --force or not.
  if (!invalid) return Fail(std::move(invalid).error());
  // With three invalid patches the run fails with "validation failed: 3 invalid patches". With
  // --force it succeeds, and the next step records "3 invalid patches" as the finding, which
  // --quiet then shows in place of "done".
  if (*invalid > 0 && !cmd.GetBool("force")) return Failf("validation failed: {} invalid patches", *invalid);
  if (*invalid > 0)
    base::SetFindings(fmt::format("{} invalid {}", *invalid, *invalid == 1 ? "patch" : "patches"));
  return Ok();
}

Status runPatchStatus(cli::Command& cmd, const cli::Args&) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  ORVO_TRY(git::CheckRepository());
  if (format == report::Format::kText) {
    // The status is kept and not returned at once, so that the warning about an unfinished refresh
    // follows the report even when the report failed.
    Status shown = patch::ShowPatchStatusReport(**cfg);
    patch::WarnIfRefreshUnfinished();
    return shown;
  }
  auto checking = patch::CheckerFor(patch::kCommandEngine, **cfg);
  patch::PatchStatus status = patch::JudgePatchStatus(**cfg, *checking);
  report::PrintPatchStatusDocument(**cfg, status);
  patch::WarnIfRefreshUnfinished();
  // By now the document is out with what could be judged; the error still fails the command.
  if (status.error) return Fail(*status.error);
  return Ok();
}

Status runPatchRefresh(cli::Command& cmd, const cli::Args& args) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  const bool resume = cmd.GetBool("continue");
  const bool abort = cmd.GetBool("abort");
  if (resume && abort) return Failf("--continue and --abort cannot be used together");
  // --continue and --abort pick up what an earlier refresh left, so they take no new selection.
  // `refresh --abort --dry-run` fails with "--abort takes no patch files and no other flags",
  // before the repository is looked at.
  if ((resume || abort) && (!args.empty() || cmd.GetBool("reject") || cmd.GetBool("dry-run"))) {
    return Failf("--{} takes no patch files and no other flags", resume ? "continue" : "abort");
  }
  auto os = platform::GetTargetOS();
  if (!os) return Fail(Wrap(std::move(os).error(), "failed to determine target OS"));
  ORVO_TRY(git::CheckRepository());
  patch::RefreshOptions options;
  options.dryRun = cmd.GetBool("dry-run");
  options.rejects = cmd.GetBool("reject");

  // Filled by RefreshPatches alone: after --continue or --abort the list is still empty when the
  // document is printed.
  std::vector<patch::RefreshResult> results;
  Status done;
  {
    report::MutedStdout muted(format == report::Format::kJson);
    if (resume) {
      done = patch::ContinueRefresh(**cfg);
    } else if (abort) {
      done = patch::AbortRefresh(**cfg);
    } else {
      // As for a rollback; targets left with conflicts stay as they are.
      Result<bool> lifted = options.dryRun ? Result<bool>(false) : rebrand::PutBackPatchTargets(**cfg);
      // A dry run counts as a lift that found nothing, so the tree keeps its rebranding. When the
      // lift fails, its error becomes the outcome and no patch is refreshed.
      done =
          lifted ? patch::RefreshPatches(**cfg, *os, args, options, &results) : Status(Fail(lifted.error()));
      // The order of the tests matters: done can be a success only when lifted holds a value, so
      // *lifted is read after it. While conflicts wait to be resolved the rebranding is not put
      // back over them.
      if (done && *lifted && !patch::RefreshUnfinished()) {
        done = rebrand::ApplyReplacements(**cfg, types::DryRun::kNo);
      }
    }
  }
  if (format == report::Format::kJson) {
    // Printed whatever the outcome; done is returned afterwards and decides the exit status.
    report::PrintRefreshDocument(**cfg, results, options.dryRun);
  }
  return done;
}

Status runPatchRemove(cli::Command& cmd, const cli::Args& args) {
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  const bool dryRun = cmd.GetBool("dry-run");
  if (!dryRun) ORVO_TRY(git::CheckRepository());
  // Takes the arguments as they came, patch files and source files mixed; newPatchCmd demands at
  // least one. --force is left to RemovePatches and does not skip the repository check above.
  return patch::RemovePatches(**cfg, args, types::ForceIf(cmd.GetBool("force")), types::DryRunIf(dryRun));
}

}  // namespace

std::unique_ptr<cli::Command> newPatchCmd() {
  auto cmd = cli::NewCommand(
      "patch", "Manage Chromium patches",
      "Create, apply, validate, rollback and inspect patches configured for the Orvo project.",
      [](cli::Command& self, const cli::Args&) { return self.Help(); });
  // Defined once on the parent and, being persistent, read by the subcommand handlers through
  // their own cmd. Not each handler uses both: validate reads --force but not --dry-run, and
  // status neither.
  cmd->AddBool("force", 0, false, "Force operation even if validation fails", /*persistent=*/true);
  cmd->AddBool("dry-run", 0, false, "Show what would be done without executing", /*persistent=*/true);

  // AddCommand takes over the child and returns a reference to it, through which limits,
  // candidates and flags are added afterwards.
  auto& apply =
      cmd->AddCommand(cli::NewCommand("apply [patch-file]", "Apply patches",
                                      "Apply all applicable patches or a single patch if a path is provided.",
                                      ExclusiveUnlessDryRun(runPatchApply)));
  apply.args = cli::MaximumArgs(1);
  apply.arg_candidates = PatchFileCandidates;
  apply.AddBool("allow-outdated", 0, false, "Succeed even when outdated patches were not applied");
  auto& create =
      cmd->AddCommand(cli::NewCommand("create <file>", "Create a patch from modifications in a file", "",
                                      ExclusiveUnlessDryRun(runPatchCreate)));
  create.args = cli::ExactArgs(1);
  create.arg_candidates = ChangedFileCandidates;
  cmd->AddCommand(cli::NewCommand("generate", "Generate patches for all modified files", "",
                                  ExclusiveUnlessDryRun(runPatchGenerate)));
  cmd->AddCommand(cli::NewCommand("rollback", "Rollback all applied patches", "",
                                  ExclusiveUnlessDryRun(runPatchRollback)));
  // Validate and status are registered without a writer wrapper, unlike their siblings.
  auto& validate = cmd->AddCommand(
      cli::NewCommand("validate", "Validate all patches against current source", "", runPatchValidate));
  auto& status = cmd->AddCommand(cli::NewCommand("status", "Show patch status", "", runPatchStatus));
  report::AddFormatFlag(validate);
  report::AddFormatFlag(status);
  // The one writer here that is wrapped in Exclusive with no exception for dry runs, so `refresh
  // --dry-run` also has to wait its turn or be refused like a real refresh.
  auto& refresh = cmd->AddCommand(cli::NewCommand(
      "refresh [patch-file...]", "Refresh outdated patches with a three-way merge",
      "Merge every outdated patch for this platform (or the named patch files) into the current\n"
      "tree with git's three-way merge and rewrite each patch that merges cleanly from the\n"
      "target's new difference. Conflicts stay in their targets for you to resolve; then\n"
      "--continue rewrites their patches, or --abort puts the targets back.",
      Exclusive(runPatchRefresh)));
  refresh.arg_candidates = PatchFileCandidates;
  refresh.AddBool("continue", 0, false, "Rewrite the patches of resolved conflicts");
  refresh.AddBool("abort", 0, false, "Put conflicted targets back and forget the refresh");
  report::AddFormatFlag(refresh);
  refresh.AddBool("reject", 0, false,
                  "Where git lacks a patch's base, leave the hunks that do not apply in .rej files");

  auto& remove = cmd->AddCommand(cli::NewCommand(
      "remove <file|patch-file>...", "Roll back patches and delete them from the catalogue",
      "Take each named patch (a patch file of the catalogue, or a source file whose patches all go)\n"
      "out of the tree when it is applied, then delete its file. A target with changes of its own\n"
      "beyond its patch is refused unless --force, which keeps those changes.",
      ExclusiveUnlessDryRun(runPatchRemove)));
  remove.args = cli::MinimumArgs(1);
  // Offers both kinds of name that remove accepts, changed source files first and patch files
  // after them.
  remove.arg_candidates = [] {
    std::vector<std::string> names = ChangedFileCandidates();
    for (std::string& file : PatchFileCandidates()) names.push_back(std::move(file));
    return names;
  };

  create.AddBool("windows", 0, false, "Create Windows-specific patch (stored under patches/windows)");
  create.AddBool("macos", 0, false, "Create macOS-specific patch (stored under patches/macOS)");
  create.AddBool("linux", 0, false, "Create Linux-specific patch (stored under patches/linux)");
  // Repeated values stay apart: `-m A -m B` reaches runPatchCreate as two strings, which
  // DescriptionFromMessages makes into one description.
  create.AddString(
      "message", 'm', "",
      "Describe the patch above its diff (repeatable, one paragraph each; replaces the description)");
  return cmd;
}

}  // namespace orvo::cmd
