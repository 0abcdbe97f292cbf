// `orvo upgrade`: what a developer does by hand to move the browser to a
// new Chromium version, one step after another, each as the command of its
// own (so each takes the workspace as that command does, lock included):
// roll back the patches and overrides, sync, apply, refresh what no longer
// applies. A conflict stops it; `--continue` goes on once it is resolved.

#include "cmd/commands.h"

#include <fmt/format.h>

#include "base/logging.h"
#include "base/output_mode.h"
#include "base/process.h"
#include "config/config.h"
#include "install/install.h"
#include "patch/refresh.h"

namespace orvo::cmd {

namespace {

struct Step {
  std::string what;
  std::vector<std::string> args;
};

std::vector<Step> upgradeSteps(const std::string& version) {
  return {
      {"Roll back the catalogue's patches", {"patch", "rollback"}},
      {"Revert the file overrides", {"override", "revert"}},
      {"Sync Chromium to " + version, {"sync", "--version", version}},
      // The patches that no longer apply are the next step's business.
      {"Apply the modifications", {"apply", "--allow-outdated"}},
      {"Refresh the patches that no longer apply", {"patch", "refresh"}},
  };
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
  if (!result.Success()) {
    if (quiet) logging::StderrText(result.out);
    return Fail(Wrapf(base::ExitError(result), "`{}` failed", commandLine(step)));
  }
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
    if (abort) {
      ORVO_TRY(patch::AbortRefresh(**cfg));
      fmt::print(
          "💡 The checkout stays at the version it was synced to; `orvo sync` goes back to the "
          "pinned one\n");
      return Ok();
    }
    ORVO_TRY(patch::ContinueRefresh(**cfg));
    fmt::print("\n🎉 Upgrade completed!\n");
    return Ok();
  }
  if (args.size() != 1) return Failf("upgrade takes one version (X.Y.Z.W or latest)");
  if (patch::RefreshUnfinished()) {
    return Failf(
        "a patch refresh is unfinished: run `orvo upgrade --continue` or `orvo upgrade --abort` "
        "first");
  }

  const std::vector<Step> steps = upgradeSteps(args[0]);
  if (cmd.GetBool("dry-run")) {
    fmt::print("🔍 Dry run - orvo upgrade would:\n");
    for (size_t i = 0; i < steps.size(); ++i) {
      fmt::print("{}. {} ({})\n", i + 1, steps[i].what, commandLine(steps[i]));
    }
    return Ok();
  }

  ORVO_ASSIGN_OR_RETURN(std::string self, install::ExecutablePath());
  const std::string config = cmd.GetString("config");
  fmt::print("⬆️  Upgrading Chromium to {}\n", args[0]);
  for (size_t i = 0; i < steps.size(); ++i) {
    fmt::print("\n▶️  Step {}/{}: {}\n", i + 1, steps.size(), steps[i].what);
    std::fflush(stdout);
    if (auto ran = runStep(self, steps[i], config); !ran) {
      if (patch::RefreshUnfinished()) {
        fmt::print(
            "\n⚠️  Resolve the conflicts named above, then run `orvo upgrade --continue` (or "
            "`orvo upgrade --abort`)\n");
      }
      return ran;
    }
  }
  fmt::print("\n🎉 Upgrade completed!\n");
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newUpgradeCmd() {
  auto cmd = cli::NewCommand(
      "upgrade <version>", "Move to a new Chromium version and refresh the patches",
      "Roll back the patches and overrides, sync Chromium to the version (X.Y.Z.W or latest),\n"
      "apply the modifications again and refresh the patches that no longer apply with a\n"
      "three-way merge. A conflict stops the upgrade: resolve it, then run\n"
      "`orvo upgrade --continue` (or `--abort` to put the conflicted files back).",
      // No lock of its own: each step is an orvo run that takes it.
      runUpgrade);
  cmd->args = cli::MaximumArgs(1);
  cmd->AddBool("continue", 0, false, "Go on after resolving the conflicts");
  cmd->AddBool("abort", 0, false, "Put conflicted files back and stop the upgrade");
  cmd->AddBool("dry-run", 0, false, "List the steps without running them");
  return cmd;
}

}  // namespace orvo::cmd
