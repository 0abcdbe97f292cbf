/*
 * Puts the running binary at bin/orvo under the home directory, then gives advice on PATH and runs
 * the installed copy once as a test. With --check-path it just reports where orvo is found and
 * writes nothing. Otherwise an existing copy is asked for its version first, by running it, and
 * that answer decides whether the install goes on. Once the file is in place, trouble with PATH or
 * with the test run is shown as a warning and the command still succeeds.
 */
#include "base/fs.h"
#include "cmd/commands.h"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "install/install.h"
#include "settings/buildinfo.h"

namespace orvo::cmd {

namespace {

// An empty HOME is refused like an unset one, since there would be no home to put the directory
// in. HOME=/home/u gives /home/u/bin.
Result<std::string> getInstallDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Failf("$HOME is not defined");
  return base::JoinPath(home, "bin");
}

// Runs `program` with "--version", both output streams captured together.
Result<std::string> runVersion(const std::string& program) {
  base::ProcessOptions run;
  run.program = program;
  run.args = {"--version"};
  run.out = base::Output::kCapture;
  run.err = base::Output::kWithOut;
  ORVO_ASSIGN_OR_RETURN(base::ProcessResult result, base::RunChecked(run));
  return std::move(result.out);
}

// Executes the copy at the given path and looks for the version in what it prints, stderr
// included. A failed run comes back as the error, which runInstall turns into the advice to use
// --force.
Result<std::string> getOldVersion(const std::string& installPath) {
  ORVO_ASSIGN_OR_RETURN(std::string output, runVersion(installPath));
  return install::ExtractVersion(output);
}

// Compares the cleaned PATH entries with installDir and fails when none matches, after printing
// how to add it. The failure is how the caller learns that PATH needs a change.
Status checkAndShowPathInstructions(const std::string& installDir) {
  const char* path = std::getenv("PATH");
  // An unset PATH is treated as an empty one and so ends in the instructions. Empty entries, such
  // as the middle one of "/bin::/usr/bin", are skipped.
  for (const std::string& entry : base::Split(path != nullptr ? path : "", ':')) {
    // "~/bin/" finds programs as "~/bin" does.
    if (!entry.empty() && base::Clean(entry) == base::Clean(installDir)) {
      fmt::print("✅ {} is already in your PATH\n", installDir);
      return Ok();
    }
  }
  fmt::print("\n⚠️  {} is not in your PATH\n", installDir);
  fmt::print("To use 'orvo' from anywhere, add it to your PATH:\n");
  fmt::print("\n📋 macOS Instructions:\n");
  fmt::print("Add this line to your shell profile:\n");
  fmt::print("export PATH=\"$PATH:{}\"\n", installDir);
  fmt::print("\nFor different shells:\n");
  fmt::print("- Bash: ~/.bash_profile or ~/.bashrc\n");
  fmt::print("- Zsh: ~/.zshrc\n");
  fmt::print("- Fish: ~/.config/fish/config.fish\n");
  fmt::print("\nThen restart your terminal or run: source ~/.zshrc\n");
  return Failf("PATH configuration needed");
}

Status testInstallation(const std::string& installPath) {
  ORVO_ASSIGN_OR_WRAP(auto output, runVersion(installPath), "failed to run --version");
  // No newline is added because the captured text is passed on as it came, with its own line end
  // if it has one.
  fmt::print("Version output: {}", output);
  return Ok();
}

// The answer is the printed text and not the status: an orvo that is not found, or that cannot
// tell its version, still returns Ok. The one error comes from getInstallDir, when PATH gave no
// result and HOME is missing too.
Status checkOrvoInPath() {
  fmt::print("🔍 Checking if orvo is in PATH...\n");
  const char* path = std::getenv("PATH");
  auto found = base::LookPath("orvo", path != nullptr ? path : "");
  if (!found) {
    fmt::print("❌ Orvo CLI is not in your PATH\n");
    ORVO_ASSIGN_OR_RETURN(std::string installDir, getInstallDir());
    std::string installPath = base::JoinPath(installDir, "orvo");
    // Tells two cases apart: no copy at the install path, or a copy that is there but that the
    // PATH lookup did not reach.
    if (!dir::PathExists(installPath)) {
      fmt::print("📦 Orvo CLI is not installed. Run 'orvo install' to install it.\n");
    } else {
      fmt::print("📁 Found orvo at {}\n", installPath);
      fmt::print("Run 'orvo install' to get PATH setup instructions\n");
    }
    return Ok();
  }
  fmt::print("✅ Orvo CLI found in PATH at: {}\n", *found);
  auto output = runVersion("orvo");
  if (!output) {
    fmt::print("⚠️  Warning: Failed to get version: {}\n", output.error().message());
  } else {
    fmt::print("Version: {}", *output);
  }
  return Ok();
}

Status runInstall(cli::Command& cmd, const cli::Args&) {
  const bool force = cmd.GetBool("force");
  const bool checkPath = cmd.GetBool("check-path");
  const bool move = cmd.GetBool("move");
  // Comes before the directory is created, so --check-path leaves the disk as it is, and --force
  // and --move have no effect beside it.
  if (checkPath) return checkOrvoInPath();

  fmt::print("🔧 Installing Orvo CLI...\n");
  ORVO_ASSIGN_OR_WRAP(auto installDir, getInstallDir(), "failed to determine install directory");
  ORVO_TRY_WRAP(base::MkdirAll(installDir), fmt::format("failed to create install directory {}", installDir));
  const std::string installPath = base::JoinPath(installDir, "orvo");

  // --force skips this whole block: the old copy is not run, and neither a newer version nor a
  // broken one holds up the install.
  if (!force && dir::PathExists(installPath)) {
    auto oldVersion = getOldVersion(installPath);
    if (!oldVersion) {
      // A copy that does not run or tell its version would otherwise block
      // every install with no way out in sight.
      return Failf("failed to get old version: {} (the copy at {} does not work; use --force to replace it)",
                   base::TrimSpace(oldVersion.error().message()), installPath);
    }
    // Above zero means that the installed copy is newer: 1.5.0 there and 1.4.0 running ends here
    // with success and nothing copied. An equal or older copy goes on to the steps below.
    int order = install::CompareVersions(*oldVersion, settings::Version());
    if (order > 0) {
      fmt::print("⚠️  Newer version of Orvo CLI already exists at {}\nVersion: {}\nInstaller Version: {}\n",
                 installPath, *oldVersion, settings::Version());
      fmt::print("Use --force to reinstall\n");
      return Ok();
    }
    if (order == 0) {
      fmt::print("Orvo CLI is already up to date ({})\n", settings::Version());
    } else {
      fmt::print("Upgrading Orvo CLI from {} to {}...\n", *oldVersion, settings::Version());
    }
  }

  ORVO_ASSIGN_OR_WRAP(auto executable, install::ExecutablePath(), "failed to get current binary path");
  // Running the installed copy itself: there is nothing to copy, and
  // copying a file onto itself would only put it at risk.
  if (install::SameFile(executable, installPath)) {
    fmt::print("✅ Orvo CLI is already installed at {}\n", installPath);
    return Ok();
  }
  if (move) {
    ORVO_TRY_WRAP(install::MoveFile(executable, installPath),
                  "failed to move current binary to install path");
  } else {
    ORVO_TRY_WRAP(install::InstallFile(executable, installPath),
                  "failed to copy current binary to install path");
  }
  fmt::print("✅ Orvo CLI installed successfully to {}\n", installPath);

  if (auto onPath = checkAndShowPathInstructions(installDir); !onPath) {
    fmt::print("⚠️  Warning: {}\n", onPath.error().message());
  }

  fmt::print("\n🧪 Testing installation...\n");
  if (auto tested = testInstallation(installPath); !tested) {
    fmt::print("⚠️  Installation test failed: {}\n", tested.error().message());
    fmt::print("The binary was installed but may not work correctly.\n");
  } else {
    fmt::print("✅ Installation test passed!\n");
  }
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newInstallCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "install";
  cmd->short_help = "Install orvo CLI binary to PATH";
  cmd->long_help =
      "Install the orvo CLI binary to your local bin directory.\n"
      "\n"
      "This command will:\n"
      "1. Compile the orvo CLI binary for your platform\n"
      "2. Install it to ~/bin/orvo (or %USERPROFILE%\\bin\\orvo.exe on Windows)\n"
      "3. Provide instructions for adding the bin directory to your PATH if needed\n"
      "\n"
      "The installation directory will be:\n"
      "- Linux/macOS: ~/bin/\n"
      "- Windows: %USERPROFILE%\\bin\\\n"
      "\n"
      "If the bin directory is not in your PATH, you'll receive instructions on how to add it.";
  // Installing works outside any workspace, so it replaces the gate.
  cmd->pre_run = [](cli::Command&, const cli::Args&) { return Ok(); };
  // The handler takes no workspace lock: it writes to the bin directory under the home and has to
  // work where there is no workspace.
  cmd->run = runInstall;
  cmd->AddBool("force", 'f', false, "Force reinstall even if binary exists");
  cmd->AddBool("check-path", 'p', false, "Only check if orvo is in PATH");
  cmd->AddBool("move", 'm', false, "Move current binary to install path");
  return cmd;
}

}  // namespace orvo::cmd
