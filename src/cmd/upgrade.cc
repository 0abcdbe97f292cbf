// `orvo upgrade`: what a developer does by hand to move the browser to a
// new Chromium version, one step after another, each as the command of its
// own (so each takes the workspace as that command does, lock included):
// roll back the patches and overrides, sync, apply, refresh what no longer
// applies. A conflict stops it; `--continue` goes on once it is resolved.

#include "cmd/commands.h"
#include "cmd/writer.h"

#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/logging.h"
#include "base/output_mode.h"
#include "base/process.h"
#include "base/regular_file.h"
#include "config/config.h"
#include "dir/dir.h"
#include "install/install.h"
#include "patch/refresh.h"
#include "platform/platform.h"
#include "rebrand/rebrand.h"
#include "version/chromium_version.h"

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
  const bool quiet = base::CurrentVerbosity() == base::Verbosity::kQuiet;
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

// Where the upgrade under way is recorded: its version as typed and the
// step it is at, written before each step starts.
std::string recordPath() { return dir::GetOrvoPath(".upgrade-state.json"); }

struct Record {
  std::string version;
  size_t step = 0;
  // The step list began with reverting the rebranding (a record written
  // without the field had no such step).
  bool rebranded = false;
};

std::optional<Record> readRecord() {
  auto text = base::ReadRegularFile(recordPath(), size_t{1} << 16);
  if (!text) return std::nullopt;
  try {
    auto doc = nlohmann::json::parse(*text);
    return Record{doc.at("target").get<std::string>(), doc.at("step").get<size_t>(),
                  doc.value("rebranded", false)};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

Status writeRecord(const Record& record) {
  nlohmann::json doc = {{"version", 1}, {"target", record.version}, {"step", record.step}};
  if (record.rebranded) doc["rebranded"] = true;
  return base::WriteFileAtomically(recordPath(), doc.dump(2) + "\n");
}

// Only a checkout at the version the upgrade went for is an upgrade
// completed: the pin as orvo.yaml holds it now and, when a version was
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

// Runs `steps` from `first` on, recording each before it starts.
Status runSteps(const std::vector<Step>& steps, size_t first, const std::string& version, bool rebranded,
                const std::string& config) {
  ORVO_ASSIGN_OR_RETURN(std::string self, install::ExecutablePath());
  for (size_t i = first; i < steps.size(); ++i) {
    fmt::print("\n▶️  Step {}/{}: {}\n", i + 1, steps.size(), steps[i].what);
    std::fflush(stdout);
    ORVO_TRY(writeRecord({version, i, rebranded}));
    if (auto ran = runStep(self, steps[i], config); !ran) {
      if (patch::RefreshUnfinished()) {
        fmt::print(
            "\n⚠️  Resolve the conflicts named above, then run `orvo upgrade --continue` (or "
            "`orvo upgrade --abort`)\n");
      }
      return ran;
    }
  }
  ORVO_TRY(checkArrived(version));
  if (::unlink(recordPath().c_str()) != 0 && errno != ENOENT) {
    return Fail(base::PathError("remove", recordPath(), errno));
  }
  fmt::print("\n🎉 Upgrade completed!\n");
  return Ok();
}

Status runUpgrade(cli::Command& cmd, const cli::Args& args) {
  auto cfg = config::Load();
  if (!cfg) return Fail(Wrap(std::move(cfg).error(), "failed to load config"));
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
      ORVO_TRY(patch::AbortRefresh(**cfg));
      ::unlink(recordPath().c_str());
      fmt::print(
          "💡 The checkout stays at the version it was synced to; `orvo sync` goes back to the "
          "pinned one\n");
      return Ok();
    }
    if (!patch::RefreshUnfinished() && record) {
      // An upgrade stopped between its steps (killed, or a step failed):
      // the step it was at runs again, and those after it.
      lock.reset();  // each step takes it
      return runSteps(upgradeSteps(record->version, record->rebranded), record->step, record->version,
                      record->rebranded, cmd.GetString("config"));
    }
    ORVO_TRY(patch::ContinueRefresh(**cfg));
    ORVO_TRY(checkArrived(record ? record->version : ""));
    ::unlink(recordPath().c_str());
    fmt::print("\n🎉 Upgrade completed!\n");
    return Ok();
  }
  if (args.size() != 1) return Failf("upgrade takes one version (X.Y.Z.W or latest)");
  if (patch::RefreshUnfinished()) {
    return Failf(
        "a patch refresh is unfinished: run `orvo upgrade --continue` or `orvo upgrade --abort` "
        "first");
  }

  ORVO_ASSIGN_OR_RETURN(const bool rebranded, rebrandingRecorded());
  const std::vector<Step> steps = upgradeSteps(args[0], rebranded);
  if (cmd.GetBool("dry-run")) {
    fmt::print("🔍 Dry run - orvo upgrade would:\n");
    for (size_t i = 0; i < steps.size(); ++i) {
      fmt::print("{}. {} ({})\n", i + 1, steps[i].what, commandLine(steps[i]));
    }
    return Ok();
  }

  fmt::print("⬆️  Upgrading Chromium to {}\n", args[0]);
  return runSteps(steps, 0, args[0], rebranded, cmd.GetString("config"));
}

}  // namespace

std::unique_ptr<cli::Command> newUpgradeCmd() {
  auto cmd = cli::NewCommand(
      "upgrade <version>", "Move to a new Chromium version and refresh the patches",
      "Roll back the patches and overrides, sync Chromium to the version (X.Y.Z.W or latest),\n"
      "apply the modifications again and refresh the patches that no longer apply with a\n"
      "three-way merge. A conflict stops the upgrade: resolve it, then run\n"
      "`orvo upgrade --continue` (or `--abort` to put the conflicted files back).",
      // No lock of its own: each step is an orvo run that takes it;
      // --continue and --abort take it themselves.
      runUpgrade);
  cmd->args = cli::MaximumArgs(1);
  cmd->AddBool("continue", 0, false, "Go on after resolving the conflicts");
  cmd->AddBool("abort", 0, false, "Put conflicted files back and stop the upgrade");
  cmd->AddBool("dry-run", 0, false, "List the steps without running them");
  return cmd;
}

}  // namespace orvo::cmd
