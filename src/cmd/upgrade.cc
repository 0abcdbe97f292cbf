// `orvo upgrade`: what a developer does by hand to move the browser to a
// new Chromium version, one step after another, each as the command of its
// own (so each takes the workspace as that command does, lock included):
// roll back the patches and overrides, sync, apply, refresh what no longer
// applies.
//
// Everything that can be known before the tree changes is checked first, so
// a refused upgrade changes nothing. Once it runs, every step is recorded
// before it starts: a step that fails (or a conflict) stops the upgrade
// where `--continue` takes it up again, and `--abort` takes the workspace
// back to where the upgrade started: pin, checkout, patch files and the
// modifications applied.

#include "cmd/commands.h"
#include "cmd/writer.h"

#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/logging.h"
#include "base/output_mode.h"
#include "base/process.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "config/config.h"
#include "dir/dir.h"
#include "git/git.h"
#include "install/install.h"
#include "mode/mode.h"
#include "override/override.h"
#include "patch/catalogue.h"
#include "patch/engine.h"
#include "patch/journal.h"
#include "patch/judgement.h"
#include "patch/refresh.h"
#include "platform/platform.h"
#include "rebrand/rebrand.h"
#include "report/format.h"
#include "report/upgrade_report.h"
#include "upgrade/file_times.h"
#include "upgrade/in_the_way.h"
#include "upgrade/roll_report.h"
#include "version/chromium_version.h"
#include "version/version.h"

namespace orvo::cmd {

namespace {

struct Step {
  std::string what;
  std::vector<std::string> args;
};

// `rebranded`: a rebranding is recorded in the tree. Its text is the top
// layer, so it comes off first and the patches roll back over the text
// they were made for; the apply step puts it back. Without one there is
// no such step, and the steps keep their numbers.
std::vector<Step> upgradeSteps(const std::string& version, bool rebranded) {
  std::vector<Step> steps;
  if (rebranded) steps.push_back({"Revert the rebranding", {"replace", "--revert"}});
  steps.insert(steps.end(), {
                                {"Roll back the catalogue's patches", {"patch", "rollback"}},
                                {"Revert the file overrides", {"override", "revert"}},
                                {"Sync Chromium to " + version, {"sync", "--version", version}},
                                // The patches that no longer apply are the next step's business.
                                {"Apply the modifications", {"apply", "--allow-outdated"}},
                                {"Refresh the patches that no longer apply", {"patch", "refresh"}},
                            });
  return steps;
}

// Whether the tree holds a recorded rebranding to take off before the sync.
Result<bool> rebrandingRecorded() {
  ORVO_ASSIGN_OR_WRAP(auto files, rebrand::RecordedFiles(), "failed to read the rebranding record");
  return !files.empty();
}

std::string commandLine(const Step& step) {
  std::string line = "orvo";
  for (const std::string& arg : step.args) line += " " + arg;
  return line;
}

// Runs one step as orvo itself, its output on our terminal. A quiet run
// keeps a step's output back, and shows it on stderr when the step fails:
// what it found is what the user needs then.
Status runStep(const std::string& self, const Step& step, const std::string& config) {
  base::ProcessOptions options;
  options.program = self;
  options.args = step.args;
  if (!config.empty()) options.args.insert(options.args.begin(), {"--config", config});
  options.in = base::Input::kInherit;
  // With a document to print, stdout is no place for a step's lines.
  const bool quiet = base::CurrentVerbosity() == base::Verbosity::kQuiet || base::MachineOutput();
  if (quiet) options.out = base::Output::kCapture;
  ORVO_ASSIGN_OR_RETURN(auto result, base::RunProcess(options));
  // A step a signal stopped has said so; the upgrade stops with it, as it.
  if (result.exit_code && (*result.exit_code == 128 + SIGINT || *result.exit_code == 128 + SIGTERM ||
                           *result.exit_code == 128 + SIGHUP)) {
    std::fflush(stdout);
    std::_Exit(*result.exit_code);
  }
  if (!result.Success()) {
    if (quiet) logging::StderrText(result.out);
    return Fail(Wrapf(base::ExitError(result), "`{}` failed", commandLine(step)));
  }
  return Ok();
}

// --- the record of the upgrade under way --------------------------------

// Where the upgrade under way is recorded: where it started, its version
// and the step it is at, written before each step starts.
std::string recordPath() { return dir::GetOrvoPath(".upgrade-state.json"); }

struct Record {
  std::string version;
  size_t step = 0;
  // The step list began with reverting the rebranding (a record written
  // without the field had no such step).
  bool rebranded = false;
  // Where the upgrade started: the pinned version, and every patch file
  // of the catalogue (relative to src) with the blob of its bytes then.
  // Empty in a record of an older orvo.
  std::string from;
  std::map<std::string, std::string> patches;
  // The files the modifications change, with their bytes and times then.
  upgrade::KeptTimes times;
};

// A few lines a patch; anything larger is no record of ours.
constexpr size_t kMaxRecordBytes = size_t{64} << 20;

std::optional<Record> readRecord() {
  auto text = base::ReadRegularFile(recordPath(), kMaxRecordBytes);
  if (!text) return std::nullopt;
  try {
    auto doc = nlohmann::json::parse(*text);
    Record record{doc.at("target").get<std::string>(),
                  doc.at("step").get<size_t>(),
                  doc.value("rebranded", false),
                  doc.value("from", std::string()),
                  {},
                  {}};
    if (doc.contains("patches")) record.patches = doc.at("patches").get<std::map<std::string, std::string>>();
    if (doc.contains("times")) {
      for (const auto& [path, kept] : doc.at("times").items()) {
        record.times[path] = {kept.at(0).get<std::string>(), kept.at(1).get<long long>(),
                              kept.at(2).get<long>()};
      }
    }
    return record;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

Status writeRecord(const Record& record) {
  nlohmann::json doc = {{"version", 1}, {"target", record.version}, {"step", record.step}};
  if (record.rebranded) doc["rebranded"] = true;
  if (!record.from.empty()) {
    doc["from"] = record.from;
    doc["patches"] = record.patches;
    nlohmann::json times = nlohmann::json::object();
    for (const auto& [path, kept] : record.times) times[path] = {kept.blob, kept.seconds, kept.nanoseconds};
    doc["times"] = std::move(times);
  }
  return base::WriteFileAtomically(recordPath(), doc.dump(2) + "\n");
}

Status removeRecord() {
  if (::unlink(recordPath().c_str()) != 0 && errno != ENOENT) {
    return Fail(base::PathError("remove", recordPath(), errno));
  }
  return Ok();
}

// The catalogue's patch files (relative to src) with the blobs of their
// bytes; `write` keeps the bytes in git's object store.
Result<std::map<std::string, std::string>> patchBlobs(const config::Config& cfg, bool write) {
  std::vector<std::string> files = patch::DiscoverPatches(cfg);
  std::map<std::string, std::string> blobs;
  if (files.empty()) return blobs;
  std::vector<std::string> args = {"hash-object", "--no-filters", "--stdin-paths"};
  if (write) args.insert(args.begin() + 1, "-w");
  ORVO_ASSIGN_OR_RETURN(auto hashed,
                        git::RunForMessages(args, {}, {}, base::JoinStrings(files, "\n") + "\n"));
  if (!hashed.Success()) return Fail(Wrap(base::ExitError(hashed), "failed to keep the patch files"));
  std::vector<std::string> ids = base::Split(base::TrimSpace(hashed.out), '\n');
  if (ids.size() != files.size())
    return Failf("failed to keep the patch files: git named {} of {}", ids.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    blobs[base::Rel(dir::SrcDir(), files[i]).value_or(files[i])] = ids[i];
  }
  return blobs;
}

// Puts the patch files back as `saved` holds them; files that hold those
// bytes already are not touched (their times stay). Returns how many were
// written.
Result<int> restorePatchFiles(const config::Config& cfg, const std::map<std::string, std::string>& saved) {
  ORVO_ASSIGN_OR_RETURN(auto now, patchBlobs(cfg, false));
  int written = 0;
  for (const auto& [path, blob] : saved) {
    auto current = now.find(path);
    if (current != now.end() && current->second == blob) continue;
    ORVO_ASSIGN_OR_RETURN(auto bytes, git::RunForMessages({"cat-file", "blob", blob}));
    if (!bytes.Success()) return Fail(Wrapf(base::ExitError(bytes), "failed to read the saved {}", path));
    ORVO_TRY(base::WriteFileAtomically(dir::GetSrcPath(path), bytes.out, 0644));
    ++written;
  }
  return written;
}

// The files the modifications change: the targets of the host's patches
// and of the overrides.
std::vector<std::string> modifiedFiles(const config::Config& cfg) {
  std::vector<std::string> files;
  auto os = platform::GetTargetOS();
  for (const patch::Info& p : patch::GetApplicablePatches(cfg)) {
    if (os && !p.File.empty() && patch::AppliesTo(p, *os)) files.push_back(p.File);
  }
  if (auto overrides = override::DiscoverOverrides(cfg)) {
    for (const auto& [source, target] : *overrides) files.push_back(target);
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// Files that hold again what they held when the upgrade started get their
// time back: a build then redoes only what changed.
void putBackTimes(const Record& record) {
  if (auto putBack = upgrade::PutBackTimes(record.times); !putBack) {
    fmt::print("⚠️  File times not put back: {}\n", putBack.error().message());
  }
}

// --- checked before anything changes -------------------------------------

struct Plan {
  std::string from;      // the pinned version
  std::string checkout;  // the checkout's version ("" when unknown)
  std::string target;    // the version to go to, "latest" resolved
  bool rebranded = false;
};

// Everything an upgrade can know to be wrong before it changes the tree:
// where it runs, the configuration, the version asked for, depot_tools,
// work of the user's in the way, and unfinished runs.
Result<Plan> checkFirst(const config::Config& cfg, const std::string& asked) {
  ORVO_TRY(mode::DetectWorkingMode());
  if (patch::RefreshUnfinished()) {
    return Failf(
        "a patch refresh is unfinished: run `orvo upgrade --continue` or `orvo upgrade --abort` "
        "first");
  }
  ORVO_TRY(patch::ApplyJournal::Check());
  auto os = platform::GetTargetOS();
  if (!os) return Fail(Wrap(std::move(os).error(), "failed to get target OS"));
  auto build = config::GetBuildConfig(cfg, *os);
  if (!build) return Fail(Wrap(std::move(build).error(), "failed to get build configuration"));

  Plan plan;
  plan.from = build->ChromiumVersion;
  if (asked == "latest") {
    auto latest = version::GetLatestChromiumVersion(*os);
    if (!latest) return Fail(Wrap(std::move(latest).error(), "failed to get latest Chromium version"));
    plan.target = *latest;
  } else {
    plan.target = asked;
  }
  if (!version::IsValidChromiumVersion(plan.target)) {
    return Failf("invalid Chromium version format: {} (expected: X.Y.Z.W)", plan.target);
  }
  auto checkout = version::GetCurrentChromiumVersion();
  if (checkout) plan.checkout = *checkout;
  // Nothing more to know for an upgrade that has nothing to do.
  if (plan.checkout == plan.target && plan.from == plan.target) return plan;

  const std::string gclient = dir::GetDepotToolsPath() + "/gclient";
  if (::access(gclient.c_str(), X_OK) != 0) {
    return Failf(
        "depot_tools not found: no gclient at {} (run `orvo sync --setup-tools`, or put depot_tools on PATH)",
        gclient);
  }
  ORVO_ASSIGN_OR_RETURN(std::vector<std::string> inTheWay,
                        upgrade::ChangesInTheWay(cfg, *os, upgrade::AppliedPatches::kOurs));
  if (!inTheWay.empty()) {
    return Failf(
        "uncommitted changes stand in the way of the upgrade: {} (commit, stash or revert them first)",
        upgrade::NameSome(inTheWay));
  }
  ORVO_ASSIGN_OR_RETURN(plan.rebranded, rebrandingRecorded());
  return plan;
}

// --- the end ---------------------------------------------------------------

// Only a checkout at the version the upgrade went for is an upgrade that
// arrived: the pin as orvo.yaml holds it now and, when a version was
// named, that one.
Status checkArrived(const std::string& named) {
  // Read afresh: the sync step rewrote the pin after we loaded the file.
  ORVO_ASSIGN_OR_WRAP(std::string text, base::ReadRegularFile(config::LoadPath(), config::kMaxConfigBytes),
                      "failed to read config file");
  ORVO_ASSIGN_OR_WRAP(config::Config cfg, config::ParseConfig(text), "failed to parse config file");
  auto os = platform::GetTargetOS();
  if (!os) return Fail(Wrap(std::move(os).error(), "failed to get target OS"));
  auto build = config::GetBuildConfig(cfg, *os);
  if (!build) return Fail(Wrap(std::move(build).error(), "failed to get build configuration"));
  std::string target = named == "latest" || named.empty() ? build->ChromiumVersion : named;
  auto checkout = version::GetCurrentChromiumVersion();
  std::string at = checkout ? *checkout : "an unknown version";
  if (!checkout || *checkout != target || build->ChromiumVersion != target) {
    return Failf("the checkout is at {}, not at {}: run `orvo upgrade {}` again", at, target,
                 named.empty() ? target : named);
  }
  return Ok();
}

std::string whyNotIn(const std::string& outcome) {
  if (outcome == "dropped") return "dropped: upstream deleted its target";
  if (outcome == "conflict") return "conflict: resolve its markers";
  if (outcome == "modified") return "its target carries other changes";
  if (outcome == "not_applied") return "not applied";
  return outcome;
}

// What one run of the command shares between its parts.
struct Run {
  const config::Config* cfg = nullptr;
  std::string configFlag;
  // The roll report, once the upgrade came to its end.
  std::optional<report::RollReport> roll;
};

// The end of an upgrade that arrived at its version: the roll report is
// written, and the upgrade is complete only with every patch of the
// platform in the tree; otherwise the record stays for --continue.
// Gathers the roll report of the upgrade (in the workspace as it is now),
// writes it beside the tool's files and keeps it for the document.
Status reportOn(Run& run, const Record& record) {
  auto os = platform::GetTargetOS();
  if (!os) return Fail(Wrap(std::move(os).error(), "failed to get target OS"));
  ORVO_ASSIGN_OR_RETURN(report::RollReport roll, upgrade::CollectRollReport(*run.cfg, *os, record.from,
                                                                            record.version, record.patches));
  if (!record.from.empty()) {
    ORVO_ASSIGN_OR_RETURN(std::string written, upgrade::WriteRollReport(roll));
    fmt::print("\n📝 Roll report: {}\n", written);
  }
  run.roll = std::move(roll);
  return Ok();
}

Status finish(Run& run, const Record& record) {
  ORVO_TRY(checkArrived(record.version));
  putBackTimes(record);
  ORVO_TRY(reportOn(run, record));
  const report::RollReport& roll = *run.roll;
  std::vector<std::string> left;
  for (const report::RolledPatch& p : roll.patches) {
    if (p.outcome != "refreshed" && p.outcome != "unchanged")
      left.push_back(fmt::format("{} ({})", p.patch, whyNotIn(p.outcome)));
  }
  for (const report::RolledItem& item : roll.items) {
    if (item.state == "drifted") {
      fmt::print("⚠️  {} {} → {} drifted: {}\n", item.kind == "override" ? "Override" : "Link", item.source,
                 item.target, item.detail);
    }
  }
  if (!left.empty()) {
    fmt::print("\n⚠️  Patches not in the tree:\n");
    for (const std::string& line : left) fmt::print("   {}\n", line);
    return Failf(
        "the upgrade is not complete: {} {} not in the tree; mend or delete {}, then run `orvo "
        "upgrade --continue` (or `orvo upgrade --abort`)",
        left.size(), left.size() == 1 ? "patch is" : "patches are", left.size() == 1 ? "it" : "them");
  }
  ORVO_TRY(removeRecord());
  fmt::print("\n🎉 Upgrade completed!\n");
  return Ok();
}

// Runs `steps` from `first` on, recording each before it starts.
Status runSteps(Run& run, const std::vector<Step>& steps, Record record) {
  const std::string& config = run.configFlag;
  ORVO_ASSIGN_OR_RETURN(std::string self, install::ExecutablePath());
  for (size_t i = record.step; i < steps.size(); ++i) {
    fmt::print("\n▶️  Step {}/{}: {}\n", i + 1, steps.size(), steps[i].what);
    std::fflush(stdout);
    record.step = i;
    ORVO_TRY(writeRecord(record));
    if (auto ran = runStep(self, steps[i], config); !ran) {
      if (patch::RefreshUnfinished()) {
        // The refresh is the last step: the report tells where it stands.
        if (i + 1 == steps.size() && checkArrived(record.version)) {
          if (auto reported = reportOn(run, record); !reported) {
            fmt::print("⚠️  No roll report: {}\n", reported.error().message());
          }
        }
        fmt::print(
            "\n⚠️  Resolve the conflicts named above, then run `orvo upgrade --continue` (or "
            "`orvo upgrade --abort`)\n");
      } else {
        fmt::print(
            "\n⚠️  The upgrade stopped at step {}: mend what is named above, then run `orvo upgrade "
            "--continue`, or `orvo upgrade --abort` to go back to {}\n",
            i + 1, record.from.empty() ? "where it started" : record.from);
      }
      return ran;
    }
  }
  return finish(run, record);
}

// Takes the workspace back to where the upgrade of `record` started.
Status abortUpgrade(const config::Config& cfg, const Record& record, const std::string& config) {
  if (patch::RefreshUnfinished()) ORVO_TRY(patch::AbortRefresh(cfg));
  ORVO_ASSIGN_OR_RETURN(std::string self, install::ExecutablePath());
  ORVO_ASSIGN_OR_RETURN(const bool rebranded, rebrandingRecorded());
  std::vector<Step> off;
  if (rebranded) off.push_back({"Revert the rebranding", {"replace", "--revert"}});
  off.push_back({"Roll back the catalogue's patches", {"patch", "rollback"}});
  off.push_back({"Revert the file overrides", {"override", "revert"}});
  auto run = [&](const Step& step) -> Status {
    fmt::print("\n↩️  {}\n", step.what);
    std::fflush(stdout);
    return runStep(self, step, config);
  };
  for (const Step& step : off) ORVO_TRY(run(step));
  ORVO_ASSIGN_OR_RETURN(int restored, restorePatchFiles(cfg, record.patches));
  if (restored > 0)
    fmt::print("\n↩️  Put back {} patch {} as they were\n", restored, restored == 1 ? "file" : "files");
  ORVO_TRY(run({"Sync Chromium back to " + record.from, {"sync", "--version", record.from}}));
  // The report of an upgrade that did not happen would mislead a reviewer.
  upgrade::RemoveRollReport(record.from, record.version);
  ORVO_TRY(run({"Apply the modifications", {"apply"}}));
  putBackTimes(record);
  ORVO_TRY(removeRecord());
  fmt::print(
      "\n✅ Upgrade aborted: orvo.yaml pins {0} and the checkout is at {0} again, with the modifications applied\n",
      record.from);
  return Ok();
}

Status upgradeWith(Run& run, cli::Command& cmd, const cli::Args& args) {
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
  run.cfg = *cfg;
  const std::string& configFlag = run.configFlag;
  const bool resume = cmd.GetBool("continue");
  const bool abort = cmd.GetBool("abort");
  if (resume && abort) return Failf("--continue and --abort cannot be used together");
  if (resume || abort) {
    if (!args.empty()) return Failf("--{} takes no version", resume ? "continue" : "abort");
    // These change the tree in this very process: one writer at a time.
    std::optional<base::DirectoryLock> lock;
    ORVO_ASSIGN_OR_RETURN(lock, LockWorkspace());
    std::optional<Record> record = readRecord();
    if (abort) {
      if (record && !record->from.empty()) {
        lock.reset();  // each step takes it
        return abortUpgrade(**cfg, *record, configFlag);
      }
      // A refresh of its own, or an upgrade recorded by an older orvo:
      // only the conflicted targets can be put back.
      if (!record && !patch::RefreshUnfinished()) return Failf("no upgrade is unfinished");
      if (patch::RefreshUnfinished()) ORVO_TRY(patch::AbortRefresh(**cfg));
      ORVO_TRY(removeRecord());
      fmt::print(
          "💡 The checkout stays at the version it was synced to; `orvo sync` goes back to the "
          "pinned one\n");
      return Ok();
    }
    if (!patch::RefreshUnfinished() && record) {
      // An upgrade stopped between its steps (killed, or a step failed):
      // the step it was at runs again, and those after it.
      lock.reset();  // each step takes it
      return runSteps(run, upgradeSteps(record->version, record->rebranded), *record);
    }
    ORVO_TRY(patch::ContinueRefresh(**cfg));
    return finish(run, record ? *record : Record{});
  }
  if (args.size() != 1) return Failf("upgrade takes one version (X.Y.Z.W or latest)");

  // The same upgrade asked for again goes on where it stopped.
  if (std::optional<Record> record = readRecord()) {
    if (record->version != args[0] && args[0] != "latest") {
      return Failf(
          "an upgrade to {} is unfinished: run `orvo upgrade --continue` or `orvo upgrade --abort` "
          "first",
          record->version);
    }
    if (!patch::RefreshUnfinished()) {
      const std::vector<Step> steps = upgradeSteps(record->version, record->rebranded);
      if (cmd.GetBool("dry-run")) {
        fmt::print("🔍 Dry run - orvo upgrade would go on:\n");
        for (size_t i = record->step; i < steps.size(); ++i) {
          fmt::print("{}. {} ({})\n", i + 1, steps[i].what, commandLine(steps[i]));
        }
        return Ok();
      }
      return runSteps(run, steps, *record);
    }
  }

  ORVO_ASSIGN_OR_RETURN(Plan plan, checkFirst(**cfg, args[0]));
  if (plan.checkout == plan.target && plan.from == plan.target) {
    fmt::print("✅ Already at target version {}\n", plan.target);
    return Ok();
  }
  const std::vector<Step> steps = upgradeSteps(plan.target, plan.rebranded);
  if (cmd.GetBool("dry-run")) {
    fmt::print("🔍 Dry run - orvo upgrade would:\n");
    for (size_t i = 0; i < steps.size(); ++i) {
      fmt::print("{}. {} ({})\n", i + 1, steps[i].what, commandLine(steps[i]));
    }
    return Ok();
  }

  Record record{plan.target, 0, plan.rebranded, plan.from, {}, {}};
  ORVO_ASSIGN_OR_RETURN(record.patches, patchBlobs(**cfg, true));
  ORVO_ASSIGN_OR_RETURN(record.times, upgrade::NoteTimes(modifiedFiles(**cfg)));
  fmt::print("⬆️  Upgrading Chromium from {} to {}\n", plan.from, plan.target);
  return runSteps(run, steps, record);
}

Status runUpgrade(cli::Command& cmd, const cli::Args& args) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  Run run;
  run.configFlag = cmd.GetString("config");
  Status status = Ok();
  {
    report::MutedStdout muted(format == report::Format::kJson);
    status = upgradeWith(run, cmd, args);
  }
  // The report is the document, whether or not the upgrade completed.
  if (format == report::Format::kJson && run.roll) report::PrintUpgradeDocument(*run.roll);
  return status;
}

}  // namespace

std::unique_ptr<cli::Command> newUpgradeCmd() {
  auto cmd = cli::NewCommand(
      "upgrade <version>", "Move to a new Chromium version and refresh the patches",
      "Check that the upgrade can run, then roll back the patches and overrides, sync Chromium\n"
      "to the version (X.Y.Z.W or latest), apply the modifications again and refresh the\n"
      "patches that no longer apply with a three-way merge. A conflict or a failing step stops\n"
      "the upgrade: mend it, then run `orvo upgrade --continue`, or `orvo upgrade --abort` to\n"
      "go back to where the upgrade started.",
      // No lock of its own: each step is an orvo run that takes it;
      // --continue and --abort take it themselves.
      runUpgrade);
  cmd->args = cli::MaximumArgs(1);
  cmd->AddBool("continue", 0, false, "Go on after resolving the conflicts");
  cmd->AddBool("abort", 0, false, "Go back to where the upgrade started");
  cmd->AddBool("dry-run", 0, false, "Check everything and list the steps without running them");
  report::AddFormatFlag(*cmd);
  return cmd;
}

}  // namespace orvo::cmd
