#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "build/naming.h"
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

std::vector<std::string> getPossibleExecutableNames(const types::OS& target_os) {
  if (target_os == "linux") return {"orvo"};
  if (target_os == "darwin") return {"Orvo Browser.app/Contents/MacOS/Orvo Browser"};
  if (target_os == "windows") return {"orvo.exe"};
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
Result<Executable> findOrvoExecutable(const types::Variant& variant, const types::OS& target_os) {
  const std::string shown_dir =
      base::JoinPath(std::string_view("out"), build::OutputDirName(variant, target_os));
  const std::string build_dir = dir::GetSrcPath(shown_dir);

  struct stat st{};
  if (::stat(build_dir.c_str(), &st) != 0 && errno == ENOENT) {
    return Failf("build directory not found: {}\nTry running 'orvo build {}' first", shown_dir, variant);
  }
  for (const std::string& name : getPossibleExecutableNames(target_os)) {
    const std::string candidate = base::JoinPath(build_dir, name);
    if (::stat(candidate.c_str(), &st) == 0) return Executable{candidate, base::JoinPath(shown_dir, name)};
  }
  return Failf("Orvo executable not found in {}\nAvailable files: {}\nTry running 'orvo build {}' first",
               shown_dir, listDirectoryContents(build_dir), variant);
}

// The command line split into what orvo reads and what the browser gets.
// Everything after "--" belongs to the browser, so the type is only ever
// taken from before it; the variant too, unless nothing stands there.
struct RunArgs {
  types::Variant variant;
  std::string type;
  std::vector<std::string> passed_on;
};

RunArgs splitRunArgs(const cli::Args& args, int args_before_dash) {
  size_t before_dash = args_before_dash < 0 ? args.size() : static_cast<size_t>(args_before_dash);
  if (before_dash == 0) before_dash = 1;
  RunArgs split;
  split.variant = args.at(0);
  if (before_dash > 1) split.type = args[1];
  // The second word is the type unless it is empty; an empty one is passed
  // on with the rest.
  size_t first_passed = split.type.empty() ? 1 : 2;
  if (args.size() > first_passed) split.passed_on.assign(args.begin() + first_passed, args.end());
  return split;
}

// Debug switches first, then the profile, then what the user passed on.
std::vector<std::string> browserArgs(const std::vector<std::string>& passed_on,
                                     const std::string& user_data_dir, bool debug_logging) {
  std::vector<std::string> browser_args;
  if (debug_logging) {
    browser_args.emplace_back("--enable-logging");
    browser_args.emplace_back("--v=1");
  }
  if (!user_data_dir.empty()) browser_args.push_back("--user-data-dir=" + user_data_dir);
  browser_args.insert(browser_args.end(), passed_on.begin(), passed_on.end());
  return browser_args;
}

Status runRun(cli::Command& cmd, const cli::Args& args) {
  auto config = config::Load();
  if (!config) return Fail(Wrap(config.error(), "failed to load configuration"));

  const RunArgs run_args = splitRunArgs(args, cmd.args_before_dash);
  const types::Variant& variant = run_args.variant;
  const std::string& type = run_args.type;
  const std::string user_data_dir = cmd.GetString("user-data-dir");
  const bool debug_logging = cmd.GetBool("debug-logging");

  auto target_os = platform::GetTargetOS();
  if (!target_os) return Fail(Wrap(target_os.error(), "failed to get target OS"));

  fmt::print("🚀 Running Orvo Browser...\n");
  // The host is always the target in this version.
  fmt::print("📍 Host Platform: {}\n", *target_os);
  fmt::print("🎯 Target Platform: {}\n", *target_os);
  fmt::print("⚙️  Variant: {}\n", variant);
  if (!type.empty()) fmt::print("🔧 Type: {}\n", type);

  auto executable = findOrvoExecutable(variant, *target_os);
  if (!executable) return Fail(Wrap(executable.error(), "failed to find Orvo executable"));
  fmt::print("📱 Executable: {}\n", executable->shown);

  std::vector<std::string> browser_args = browserArgs(run_args.passed_on, user_data_dir, debug_logging);
  if (!browser_args.empty()) fmt::print("🔧 Arguments: {}\n", base::ListText(browser_args));

  fmt::print("\n🌐 Starting Orvo Browser...\n");
  base::ProcessOptions options;
  options.program = executable->path;
  options.args = std::move(browser_args);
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
  cmd->run = runRun;
  cmd->AddString("user-data-dir", 'u', "", "Custom user data directory");
  cmd->AddBool("debug-logging", 0, false, "Enable debug logging");
  return cmd;
}

}  // namespace orvo::cmd
