#include "cmd/commands.h"
#include "cmd/writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "chromium/chromium.h"
#include "depot/depot.h"
#include "dir/dir.h"
#include "git/git.h"
#include "settings/remotes.h"

namespace orvo::cmd {

namespace {

// What stands at the orvo directory before init touches it.
enum class OrvoDir {
  kMissing,
  kEmpty,          // a folder with nothing in it: what a failed clone leaves
  kOwnRepository,  // the top of a git work tree of its own
};

std::string realPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// Only a folder that is the top of its own work tree is pulled: `git pull`
// in any other folder inside the Chromium checkout would pull the
// Chromium checkout itself.
Result<OrvoDir> lookAtOrvoDir(const std::string& targetDir) {
  struct stat st{};
  if (::stat(targetDir.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return OrvoDir::kMissing;
    return Fail(base::PathError("stat", targetDir, errno));
  }
  if (!S_ISDIR(st.st_mode)) return Failf("refusing to set up {}: it is not a directory", targetDir);
  ORVO_ASSIGN_OR_RETURN(auto names, base::ReadDirNames(targetDir));
  if (names.empty()) return OrvoDir::kEmpty;
  auto top = git::Run({"rev-parse", "--show-toplevel"}, targetDir, git::Streams::kCapture);
  if (!top) return Fail(std::move(top).error());
  if (!top->Success()) {
    return Failf(
        "refusing to update {}: it is not empty and not a git repository (move it away, or empty it "
        "to clone into it)",
        targetDir);
  }
  std::string topDir(base::TrimSpace(top->out));
  if (realPath(topDir) != realPath(targetDir)) {
    return Failf(
        "refusing to update {}: it is not a repository of its own but a folder of the work tree at "
        "{}, which `git pull` would pull (move it away, or empty it to clone into it)",
        targetDir, topDir);
  }
  return OrvoDir::kOwnRepository;
}

// Fills `targetDir` with a clone of the core repository, or brings an
// existing one up to date when `force` allows touching it.
Status setupOrvoDirectory(const std::string& targetDir, bool force) {
  fmt::print("📁 Setting up orvo directory...\n");

  bool existed = dir::PathExists(targetDir);
  if (existed && !force) {
    fmt::print("⚠️  Directory {} already exists. Use --force to overwrite.\n", targetDir);
    return Failf("directory already exists: {}", targetDir);
  }
  ORVO_ASSIGN_OR_RETURN(OrvoDir found, lookAtOrvoDir(targetDir));
  const bool pull = found == OrvoDir::kOwnRepository;

  std::string core = settings::CoreRepoURL();
  // A build without the address could only hand git an empty argument;
  // say so before anything is created.
  if (!pull && core.empty()) {
    return Failf("no core repository address: build with -DORVO_CORE=<address> or set {}",
                 settings::kCoreURLEnv);
  }

  if (found == OrvoDir::kMissing) {
    fmt::print("   Creating directory: {}\n", targetDir);
    ORVO_TRY_WRAP(base::MkdirAll(targetDir), "failed to create directory");
  }

  fmt::print("   Cloning orvo-core repository...\n");
  auto ran =
      git::RunChecked(pull ? std::vector<std::string>{"pull"} : std::vector<std::string>{"clone", core, "."},
                      targetDir, git::Streams::kTerminal);
  if (!ran) return Fail(Wrap(ran.error(), "failed to clone orvo-browser repo"));

  fmt::print("   ✅ Orvo repository cloned successfully\n");
  return Ok();
}

// A .gclient of the user's own (a target_os list, cache settings) is not
// ours to replace without --force; one that says what we would write is.
Status checkGclientReplaceable(const std::string& chromiumDir) {
  const std::string path = base::JoinPath(chromiumDir, ".gclient");
  if (!base::LookAt(path).there) return Ok();
  auto existing = base::ReadRegularFile(path, size_t{1} << 20);
  if (existing && *existing == chromium::GclientFileContent(settings::ChromiumRepoURL())) return Ok();
  return Failf("{} already exists and differs from the one orvo init writes; use --force to overwrite it",
               path);
}

Status runInit(cli::Command& cmd, const cli::Args& args) {
  (void)args;
  bool chromiumOnly = cmd.GetBool("chromium-only");
  bool force = cmd.GetBool("force");
  bool dryRun = cmd.GetBool("dry-run");

  const std::string& targetDir = dir::OrvoDir();
  std::string srcDir = base::Dir(targetDir);
  std::string chromiumDir = base::Dir(srcDir);

  fmt::print("🚀 Initializing Orvo development environment...\n\n");
  fmt::print("🎯 Target directory: {}\n\n", targetDir);

  if (dryRun) {
    // The numbers stay fixed so that a skipped step shows as a gap.
    fmt::print("🔍 Dry run - would perform the following operations:\n");
    if (!dir::PathExists(targetDir)) fmt::print("1. Create directory: {}\n", targetDir);
    if (!chromiumOnly) fmt::print("2. Clone orvo-core repo into: {}\n", targetDir);
    fmt::print("3. Setup depot_tools\n");
    fmt::print("4. Create .gclient file\n");
    fmt::print("5. Fetch Chromium source code\n");
    return Ok();
  }

  // Refuse before anything is written. An existing orvo/ without --force
  // is refused by setupOrvoDirectory, first, as it always was.
  const bool orvoDirRefused = !chromiumOnly && !force && dir::PathExists(targetDir);
  if (!force && !orvoDirRefused) ORVO_TRY(checkGclientReplaceable(chromiumDir));

  if (!chromiumOnly) {
    ORVO_TRY_WRAP(setupOrvoDirectory(targetDir, force), "failed to setup orvo directory");
  }
  ORVO_TRY_WRAP(depot::SetupDepotToolsInOrvo(), "failed to setup depot_tools");
  ORVO_TRY_WRAP(chromium::SetupChromium(chromiumDir), "failed to setup Chromium");

  fmt::print("\n🎉 Orvo development environment initialized successfully!\n");
  fmt::print("\n💡 Next steps:\n");
  fmt::print("   1. cd {}\n", srcDir);
  fmt::print("   2. orvo apply    # Apply Orvo modifications\n");
  fmt::print("   3. orvo build debug  # Build Orvo browser\n");
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newInitCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "init";
  cmd->short_help = "Initialize Orvo development environment";
  cmd->long_help =
      "Initialize Orvo development environment by setting up the directory structure\n"
      "and pulling necessary repositories.\n"
      "\n"
      "This command detects the current directory structure and:\n"
      "- If in src/orvo/: Pull orvo-core repo into current directory\n"
      "- Otherwise: Create src/orvo/ structure and pull orvo-core repo\n"
      "- Setup depot_tools and add to PATH\n"
      "- Fetch Chromium source code based on version in orvo.yaml\n"
      "\n"
      "Examples:\n"
      "  orvo init                    # Auto-detect and setup environment\n"
      "  orvo init --chromium-only    # Only fetch Chromium, skip orvo repo";
  // Init creates the workspace, so it replaces the initialisation gate.
  cmd->pre_run = [](cli::Command&, const cli::Args&) { return Ok(); };
  cmd->run = ExclusiveUnlessDryRun(runInit);
  cmd->AddBool("chromium-only", 0, false, "Only fetch Chromium source, skip orvo repo setup");
  cmd->AddBool("force", 0, false, "Force initialization even if directories exist");
  cmd->AddBool("dry-run", 0, false, "Show what would be done without actually doing it");
  return cmd;
}

}  // namespace orvo::cmd
