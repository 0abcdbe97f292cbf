#include "base/fs.h"
#include "cmd/commands.h"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "config/buildinfo.h"
#include "dir/dir.h"
#include "install/install.h"

namespace orvo::cmd {

namespace {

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

Result<std::string> getOldVersion(const std::string& install_path) {
  ORVO_ASSIGN_OR_RETURN(std::string output, runVersion(install_path));
  return install::ExtractVersion(output);
}

Status checkAndShowPathInstructions(const std::string& install_dir) {
  const char* path = std::getenv("PATH");
  for (const std::string& entry : base::Split(path != nullptr ? path : "", ':')) {
    if (entry == install_dir) {
      fmt::print("✅ {} is already in your PATH\n", install_dir);
      return Ok();
    }
  }
  fmt::print("\n⚠️  {} is not in your PATH\n", install_dir);
  fmt::print("To use 'orvo' from anywhere, add it to your PATH:\n");
  fmt::print("\n📋 macOS Instructions:\n");
  fmt::print("Add this line to your shell profile:\n");
  fmt::print("export PATH=\"$PATH:{}\"\n", install_dir);
  fmt::print("\nFor different shells:\n");
  fmt::print("- Bash: ~/.bash_profile or ~/.bashrc\n");
  fmt::print("- Zsh: ~/.zshrc\n");
  fmt::print("- Fish: ~/.config/fish/config.fish\n");
  fmt::print("\nThen restart your terminal or run: source ~/.zshrc\n");
  return Failf("PATH configuration needed");
}

Status testInstallation(const std::string& install_path) {
  auto output = runVersion(install_path);
  if (!output) return Fail(Wrap(output.error(), "failed to run --version"));
  fmt::print("Version output: {}", *output);
  return Ok();
}

Status checkOrvoInPath() {
  fmt::print("🔍 Checking if orvo is in PATH...\n");
  const char* path = std::getenv("PATH");
  auto found = base::LookPath("orvo", path != nullptr ? path : "");
  if (!found) {
    fmt::print("❌ Orvo CLI is not in your PATH\n");
    ORVO_ASSIGN_OR_RETURN(std::string install_dir, getInstallDir());
    std::string install_path = base::JoinPath(install_dir, "orvo");
    if (!dir::PathExists(install_path)) {
      fmt::print("📦 Orvo CLI is not installed. Run 'orvo install' to install it.\n");
    } else {
      fmt::print("📁 Found orvo at {}\n", install_path);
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
  const bool check_path = cmd.GetBool("check-path");
  const bool move = cmd.GetBool("move");
  if (check_path) return checkOrvoInPath();

  fmt::print("🔧 Installing Orvo CLI...\n");
  auto install_dir = getInstallDir();
  if (!install_dir) return Fail(Wrap(install_dir.error(), "failed to determine install directory"));
  ORVO_TRY_WRAP(base::MkdirAll(*install_dir),
                fmt::format("failed to create install directory {}", *install_dir));
  const std::string install_path = base::JoinPath(*install_dir, "orvo");

  if (!force && dir::PathExists(install_path)) {
    auto old_version = getOldVersion(install_path);
    if (!old_version) return Fail(Wrap(old_version.error(), "failed to get old version"));
    int order = install::CompareVersions(*old_version, config::Version());
    if (order > 0) {
      fmt::print("⚠️  Newer version of Orvo CLI already exists at {}\nVersion: {}\nInstaller Version: {}\n",
                 install_path, *old_version, config::Version());
      fmt::print("Use --force to reinstall\n");
      return Ok();
    }
    if (order == 0) {
      fmt::print("Orvo CLI is already up to date ({})\n", config::Version());
    } else {
      fmt::print("Upgrading Orvo CLI from {} to {}...\n", *old_version, config::Version());
    }
  }

  auto executable = install::ExecutablePath();
  if (!executable) return Fail(Wrap(executable.error(), "failed to get current binary path"));
  // Running the installed copy itself: there is nothing to copy, and
  // copying a file onto itself would only put it at risk.
  if (install::SameFile(*executable, install_path)) {
    fmt::print("✅ Orvo CLI is already installed at {}\n", install_path);
    return Ok();
  }
  if (move) {
    ORVO_TRY_WRAP(install::MoveFile(*executable, install_path),
                  "failed to move current binary to install path");
  } else {
    ORVO_TRY_WRAP(install::InstallFile(*executable, install_path),
                  "failed to copy current binary to install path");
  }
  fmt::print("✅ Orvo CLI installed successfully to {}\n", install_path);

  if (auto on_path = checkAndShowPathInstructions(*install_dir); !on_path) {
    fmt::print("⚠️  Warning: {}\n", on_path.error().message());
  }

  fmt::print("\n🧪 Testing installation...\n");
  if (auto tested = testInstallation(install_path); !tested) {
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
  cmd->run = runInstall;
  cmd->AddBool("force", 'f', false, "Force reinstall even if binary exists");
  cmd->AddBool("check-path", 'p', false, "Only check if orvo is in PATH");
  cmd->AddBool("move", 'm', false, "Move current binary to install path");
  return cmd;
}

}  // namespace orvo::cmd
