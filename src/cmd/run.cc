#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "build/naming.h"
#include "cmd/candidates.h"
#include "cmd/commands.h"
#include "config/config.h"
#include "dir/dir.h"
#include "platform/platform.h"

namespace orvo::cmd {

namespace {

// The browser binary of one build: where it is, and how messages show it
// (relative to the source directory, as "out/<Name>/...").
struct Executable {
  std::string path;
  std::string shown;
};

std::vector<std::string> getPossibleExecutableNames(const types::OS& targetOS) {
  if (targetOS == "linux") return {"orvo"};
  if (targetOS == "darwin") return {"Orvo Browser.app/Contents/MacOS/Orvo Browser"};
  if (targetOS == "windows") return {"orvo.exe"};
  return {};
}

std::string listDirectoryContents(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return "unable to list contents";
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  bool failed = errno != 0;
  ::closedir(dir);
  if (failed) return "unable to list contents";
  if (names.empty()) return "empty directory";
  std::sort(names.begin(), names.end());
  return base::JoinStrings(names, ", ");
}

// Looks in the build directory under the source directory, wherever in the
// workspace the command was started.
Result<Executable> findOrvoExecutable(const types::Variant& variant, const types::OS& targetOS) {
  const std::string shownDir =
      base::JoinPath(std::string_view("out"), build::OutputDirName(variant, targetOS));
  const std::string buildDir = dir::GetSrcPath(shownDir);

  struct stat st{};
  if (::stat(buildDir.c_str(), &st) != 0 && errno == ENOENT) {
    return Failf("build directory not found: {}\nTry running 'orvo build {}' first", shownDir, variant);
  }
  for (const std::string& name : getPossibleExecutableNames(targetOS)) {
    const std::string candidate = base::JoinPath(buildDir, name);
    if (::stat(candidate.c_str(), &st) == 0) return Executable{candidate, base::JoinPath(shownDir, name)};
  }
  return Failf("Orvo executable not found in {}\nAvailable files: {}\nTry running 'orvo build {}' first",
               shownDir, listDirectoryContents(buildDir), variant);
}

// The command line split into what orvo reads and what the browser gets.
// Everything after "--" belongs to the browser, so the type is only ever
// taken from before it; the variant too, unless nothing stands there.
struct RunArgs {
  types::Variant variant;
  std::string type;
  std::vector<std::string> passed_on;
};

RunArgs splitRunArgs(const cli::Args& args, int argsBeforeDash) {
  size_t beforeDash = argsBeforeDash < 0 ? args.size() : static_cast<size_t>(argsBeforeDash);
  if (beforeDash == 0) beforeDash = 1;
  RunArgs split;
  split.variant = args.at(0);
  if (beforeDash > 1) split.type = args[1];
  // The second word is the type unless it is empty; an empty one is passed
  // on with the rest.
  size_t firstPassed = split.type.empty() ? 1 : 2;
  if (args.size() > firstPassed) split.passed_on.assign(args.begin() + firstPassed, args.end());
  return split;
}

// Debug switches first, then the profile, then what the user passed on.
std::vector<std::string> browserArgs(const std::vector<std::string>& passedOn, const std::string& userDataDir,
                                     bool debugLogging) {
  std::vector<std::string> result;
  if (debugLogging) {
    result.emplace_back("--enable-logging");
    result.emplace_back("--v=1");
  }
  if (!userDataDir.empty()) result.push_back("--user-data-dir=" + userDataDir);
  result.insert(result.end(), passedOn.begin(), passedOn.end());
  return result;
}

Status runRun(cli::Command& cmd, const cli::Args& args) {
  ORVO_TRY_WRAP(config::Load(), "failed to load configuration");

  const RunArgs runArgs = splitRunArgs(args, cmd.args_before_dash);
  const types::Variant& variant = runArgs.variant;
  // The variant names the folder the browser is started from, as it names
  // the one a build writes: one plain name, never a way out of src/out.
  ORVO_TRY(build::CheckVariant(variant));
  const std::string& type = runArgs.type;
  const std::string userDataDir = cmd.GetString("user-data-dir");
  const bool debugLogging = cmd.GetBool("debug-logging");

  ORVO_ASSIGN_OR_WRAP(auto targetOS, platform::GetTargetOS(), "failed to get target OS");

  fmt::print("🚀 Running Orvo Browser...\n");
  // The host is always the target in this version.
  fmt::print("📍 Host Platform: {}\n", targetOS);
  fmt::print("🎯 Target Platform: {}\n", targetOS);
  fmt::print("⚙️  Variant: {}\n", variant);
  if (!type.empty()) fmt::print("🔧 Type: {}\n", type);

  ORVO_ASSIGN_OR_WRAP(auto executable, findOrvoExecutable(variant, targetOS),
                      "failed to find Orvo executable");
  fmt::print("📱 Executable: {}\n", executable.shown);

  std::vector<std::string> launchArgs = browserArgs(runArgs.passed_on, userDataDir, debugLogging);
  if (!launchArgs.empty()) fmt::print("🔧 Arguments: {}\n", base::ListText(launchArgs));

  fmt::print("\n🌐 Starting Orvo Browser...\n");
  base::ProcessOptions options;
  options.program = executable.path;
  options.args = std::move(launchArgs);
  options.in = base::Input::kInherit;
  options.out = base::Output::kInherit;
  options.err = base::Output::kInherit;
  ORVO_TRY_WRAP(base::RunChecked(options), "orvo Browser exited with error");

  fmt::print("✅ Orvo Browser exited successfully\n");
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newRunCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "run [variant] [type] [-- browser-flags...]";
  cmd->short_help = "Run built Orvo Browser";
  cmd->long_help =
      "Run the built Orvo Browser executable with specified variant and type.\n"
      "Automatically detects the correct executable based on platform and build configuration.\n"
      "\n"
      "Variants: component, debug, release, official\n"
      "\n"
      "Additional browser flags can be passed after -- separator.";
  cmd->example =
      "  # Run release build\n"
      "  orvo run release\n"
      "\n"
      "  # Run debug build with custom flags\n"
      "  orvo run debug -- --enable-logging --v=1\n"
      "\n"
      "  # Run with custom user data directory\n"
      "  orvo run release -- --user-data-dir=/tmp/orvo-profile";
  cmd->args = cli::MinimumArgs(1);
  cmd->arg_candidates = VariantCandidates;
  cmd->run = runRun;
  cmd->AddString("user-data-dir", 'u', "", "Custom user data directory");
  cmd->AddBool("debug-logging", 0, false, "Enable debug logging");
  return cmd;
}

}  // namespace orvo::cmd
