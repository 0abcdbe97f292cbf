#include "cmd/commands.h"
#include "cmd/writer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/logging.h"
#include "base/path.h"
#include "config/config.h"
#include "depot/depot.h"
#include "mode/mode.h"
#include "patch/journal.h"
#include "platform/platform.h"
#include "upgrade/in_the_way.h"
#include "version/chromium_version.h"
#include "version/version.h"

namespace orvo::cmd {

namespace {

// The version to sync to: the latest stable release, the version given, or
// (without --version) the pinned one.
Result<std::string> chooseTargetVersion(cli::Command& cmd, const std::string& currentVersion,
                                        const types::OS& os) {
  if (!cmd.Changed("version")) return currentVersion;
  std::string input = cmd.GetString("version");
  std::string target;
  if (input == "latest") {
    fmt::print("🔍 Fetching latest Chromium version...\n");
    auto latest = version::GetLatestChromiumVersion(os);
    if (!latest) return Fail(Wrap(latest.error(), "failed to get latest Chromium version"));
    target = *latest;
    fmt::print("   Latest Version: {}\n", target);
  } else {
    target = input;
    fmt::print("   Target Version: {}\n", target);
  }
  if (!version::IsValidChromiumVersion(target)) {
    return Failf("invalid Chromium version format: {} (expected: X.Y.Z.W)", target);
  }
  return target;
}

// The configuration file as an absolute path, the way a sync record
// names it.
std::string absolutePath(const std::string& path) {
  if (base::IsAbs(path)) return base::Clean(path);
  auto cwd = base::Getwd();
  return cwd ? base::JoinPath(*cwd, path) : path;
}

Status runSync(cli::Command& cmd, const cli::Args& args) {
  (void)args;
  ORVO_ASSIGN_OR_RETURN(mode::WorkingMode mode, mode::DetectWorkingMode());

  auto config = config::Load();
  if (!config) return Fail(Wrap(config.error(), "failed to load configuration"));

  bool versionGiven = cmd.Changed("version");
  bool force = cmd.GetBool("force");
  bool dryRun = cmd.GetBool("dry-run");
  bool setupTools = cmd.GetBool("setup-tools");

  auto os = platform::GetTargetOS();
  if (!os) return Fail(Wrap(os.error(), "failed to get target OS"));
  auto build = config::GetBuildConfig(**config, *os);
  if (!build) return Fail(Wrap(build.error(), "failed to get build configuration"));
  const std::string currentVersion = build->ChromiumVersion;

  // An unreadable checkout version (an interrupted init or sync) stops
  // nothing: it is shown as such and the sync goes on.
  auto checkout = version::GetCurrentChromiumVersion();

  fmt::print("🔄 Chromium Sync\n");
  fmt::print("   Working Mode: {}\n", mode.mode);
  fmt::print("   Config Version: {}\n", currentVersion);
  fmt::print("   Chromium Version: {}\n", checkout ? *checkout : "unknown");

  ORVO_ASSIGN_OR_RETURN(std::string targetVersion, chooseTargetVersion(cmd, currentVersion, *os));
  fmt::print("   Target Version: {}\n", targetVersion);

  // The pin is rewritten in the file that was read, --config's included.
  const std::string configPath = cmd.GetString("config").empty() ? mode.config_path : config::LoadPath();
  // A sync killed midway left its record while the pin is still the one it
  // wrote: the pin to go back to is the one that run found, and the
  // checkout's version file cannot be trusted to be whole.
  std::optional<version::SyncRecord> interrupted = version::ReadSyncRecord();
  if (interrupted && (interrupted->config != absolutePath(configPath) || interrupted->os != *os ||
                      interrupted->target != currentVersion)) {
    interrupted.reset();
  }
  const std::string pinBefore = interrupted ? interrupted->pin : currentVersion;
  const bool pinChanges = targetVersion != currentVersion;

  // What decides whether gclient runs is the checkout, not the pin; only
  // an explicit version can find the work done.
  if (versionGiven && checkout && *checkout == targetVersion && !interrupted) {
    if (pinChanges) {
      if (dryRun) {
        fmt::print("\n🔍 Dry run - would perform the following operations:\n");
        fmt::print("2. Update orvo.yaml: {} → {}\n", currentVersion, targetVersion);
        return Ok();
      }
      fmt::print("📝 Updating orvo.yaml version: {} → {}\n", currentVersion, targetVersion);
      ORVO_TRY_WRAP(version::UpdateChromiumVersionInConfig(configPath, targetVersion, *os),
                    "failed to update orvo.yaml");
    }
    fmt::print("✅ Already at target version {}\n", targetVersion);
    return Ok();
  }

  // An apply killed midway is put right before the tree moves on: its
  // journal could no longer be read against the new version's files.
  if (!dryRun) {
    ORVO_ASSIGN_OR_RETURN(int restored, patch::ApplyJournal::Repair());
    if (restored > 0) fmt::print("{}", patch::RepairedLine(restored));
  }

  if (!force) {
    // What the tool wrote (its folder, links, overrides, rebranded text)
    // is no change of the user's; every other one is named.
    auto inTheWay = upgrade::ChangesInTheWay(**config, *os, upgrade::AppliedPatches::kInTheWay);
    if (!inTheWay) return Fail(Wrap(inTheWay.error(), "failed to check working directory status"));
    if (!inTheWay->empty()) {
      fmt::print("⚠️  Uncommitted changes:\n");
      constexpr size_t kShown = 20;
      for (size_t i = 0; i < inTheWay->size() && i < kShown; ++i) fmt::print("   {}\n", (*inTheWay)[i]);
      if (inTheWay->size() > kShown) fmt::print("   ... and {} more\n", inTheWay->size() - kShown);
      return Failf("working directory has uncommitted changes. Use --force to proceed anyway");
    }
  }

  if (dryRun) {
    fmt::print("\n🔍 Dry run - would perform the following operations:\n");
    if (setupTools) fmt::print("1. Setup depot_tools at orvo/third_party/depot_tools\n");
    if (pinChanges) fmt::print("2. Update orvo.yaml: {} → {}\n", currentVersion, targetVersion);
    fmt::print("3. Run: gclient sync --revision={}\n", targetVersion);
    fmt::print("4. Validate sync completed successfully\n");
    return Ok();
  }

  if (setupTools) {
    fmt::print("🔧 Setting up depot_tools...\n");
    ORVO_TRY_WRAP(depot::SetupDepotToolsInOrvo(), "failed to setup depot_tools");
  }

  // Recorded before the pin or the checkout changes. A record that cannot
  // be written (a full disk) does not stop the pin's own error from being
  // the one reported; a pin written without its record is put back.
  const bool pinToRestore = pinChanges || pinBefore != currentVersion;
  Status recorded = Ok();
  if (pinToRestore)
    recorded = version::WriteSyncRecord({absolutePath(configPath), *os, pinBefore, targetVersion});

  std::optional<version::PinRewrite> pinned;
  if (pinChanges) {
    fmt::print("📝 Updating orvo.yaml version: {} → {}\n", currentVersion, targetVersion);
    auto rewritten = version::RewriteChromiumVersionInConfig(configPath, targetVersion, *os);
    if (!rewritten) {
      if (recorded) ORVO_TRY(version::RemoveSyncRecord());
      return Fail(Wrap(std::move(rewritten).error(), "failed to update orvo.yaml"));
    }
    pinned = std::move(*rewritten);
  }
  if (!recorded) {
    if (pinned) {
      ORVO_TRY_WRAP(version::RollBackChromiumVersionInConfig(*pinned, currentVersion, *os),
                    "failed to rollback orvo.yaml");
    }
    return recorded;
  }

  // A sync that did not bring the checkout to the target leaves the pin
  // where it was before, whether gclient failed or the checkout ended
  // elsewhere.
  auto failSync = [&](const Error& cause) -> Status {
    if (pinToRestore) {
      fmt::print("❌ Sync failed, rolling back orvo.yaml...\n");
      Status rolledBack = pinned ? version::RollBackChromiumVersionInConfig(*pinned, pinBefore, *os)
                                 : version::UpdateChromiumVersionInConfig(configPath, pinBefore, *os);
      ORVO_TRY_WRAP(rolledBack, "failed to rollback orvo.yaml");
      ORVO_TRY(version::RemoveSyncRecord());
    }
    Error failed = Wrap(cause, "failed to sync Chromium");
    // gclient runs in the foreground: a Ctrl-C (or hangup, or kill) meant
    // for the sync ended it. With the pin back where it was, the sync
    // stops as any writer that signal stops: one line, 128 + the signal.
    const std::pair<int, std::string_view> stops[] = {
        {SIGINT, "signal: interrupt"}, {SIGTERM, "signal: terminated"}, {SIGHUP, "signal: hangup"}};
    for (const auto& [sig, how] : stops) {
      if (cause.root().message() == how) {
        std::fflush(stdout);
        logging::Stderrf("Error: {}\n", failed.message());
        std::_Exit(128 + sig);
      }
    }
    return Fail(std::move(failed));
  };

  fmt::print("🔄 Syncing Chromium to version {}...\n", targetVersion);
  if (auto synced = version::SyncChromiumToVersion(targetVersion); !synced) return failSync(synced.error());

  fmt::print("✅ Validating sync...\n");
  if (auto after = version::GetCurrentChromiumVersion(); !after) {
    fmt::print("⚠️  Warning: Could not validate sync version: {}\n", after.error().message());
  } else if (*after != targetVersion) {
    fmt::print("⚠️  Warning: Synced to {} but expected {}\n", *after, targetVersion);
    return failSync(Errorf("checkout is at {} after gclient sync, expected {}", *after, targetVersion));
  }
  ORVO_TRY(version::RemoveSyncRecord());

  fmt::print("\n🎉 Sync completed successfully!\n");
  fmt::print("   Version: {}\n", targetVersion);
  if (versionGiven) {
    fmt::print("\n💡 Next steps:\n");
    fmt::print("   1. Run 'orvo apply' to apply Orvo modifications\n");
    fmt::print("   2. Run 'orvo build <variant>' to build with new version\n");
  }
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newSyncCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "sync";
  cmd->short_help = "Sync Chromium source code";
  cmd->long_help =
      "Sync Chromium source code to current or specified version.\n"
      "\n"
      "By default, syncs to the chromium version specified in orvo.yaml.\n"
      "\n"
      "Examples:\n"
      "  orvo sync                           # Sync to version in orvo.yaml\n"
      "  orvo sync --version=latest          # Upgrade to latest Chromium tag\n"
      "  orvo sync --version=140.0.7245.0    # Upgrade/downgrade to specific version";
  cmd->run = Exclusive(runSync);
  cmd->AddString("version", 0, "latest", "Upgrade to specific version");
  cmd->AddBool("force", 0, false, "Force sync even if working directory is dirty");
  cmd->AddBool("dry-run", 0, false, "Show what would be synced without actually syncing");
  cmd->AddBool("setup-tools", 0, false, "Setup depot_tools before syncing");
  cmd->AddBool("ios", 0, false, "Upgrade Chromium for iOS");
  cmd->AddBool("android", 0, false, "Upgrade Chromium for Android");
  return cmd;
}

}  // namespace orvo::cmd
