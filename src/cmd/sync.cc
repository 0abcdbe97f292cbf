#include "cmd/commands.h"
#include "cmd/writer.h"

#include <optional>

#include <fmt/format.h>

#include "config/config.h"
#include "depot/depot.h"
#include "git/git.h"
#include "mode/mode.h"
#include "platform/platform.h"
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

  auto checkout = version::GetCurrentChromiumVersion();
  if (!checkout) return Fail(Wrap(checkout.error(), "failed to get current Chromium version"));

  fmt::print("🔄 Chromium Sync\n");
  fmt::print("   Working Mode: {}\n", mode.mode);
  fmt::print("   Config Version: {}\n", currentVersion);
  fmt::print("   Chromium Version: {}\n", *checkout);

  ORVO_ASSIGN_OR_RETURN(std::string targetVersion, chooseTargetVersion(cmd, currentVersion, *os));
  fmt::print("   Target Version: {}\n", targetVersion);

  // Only an explicit version can match the pin and end here: without one
  // the point is to bring the checkout to the pin.
  if (versionGiven && targetVersion == currentVersion) {
    fmt::print("✅ Already at target version {}\n", targetVersion);
    return Ok();
  }
  const bool pinChanges = targetVersion != currentVersion;

  if (!force) {
    auto dirty = git::IsWorkingDirectoryDirty();
    if (!dirty) return Fail(Wrap(dirty.error(), "failed to check working directory status"));
    if (*dirty) return Failf("working directory has uncommitted changes. Use --force to proceed anyway");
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

  std::optional<version::PinRewrite> pinned;
  if (pinChanges) {
    fmt::print("📝 Updating orvo.yaml version: {} → {}\n", currentVersion, targetVersion);
    ORVO_ASSIGN_OR_WRAP(pinned, version::RewriteChromiumVersionInConfig(mode.config_path, targetVersion, *os),
                        "failed to update orvo.yaml");
  }

  // A sync that did not bring the checkout to the target leaves the pin
  // where it was, whether gclient failed or the checkout ended elsewhere.
  auto failSync = [&](const Error& cause) -> Status {
    if (pinChanges) {
      fmt::print("❌ Sync failed, rolling back orvo.yaml...\n");
      ORVO_TRY_WRAP(version::RollBackChromiumVersionInConfig(*pinned, currentVersion, *os),
                    "failed to rollback orvo.yaml");
    }
    return Fail(Wrap(cause, "failed to sync Chromium"));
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
