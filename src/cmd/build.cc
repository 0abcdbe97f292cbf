#include <chrono>

#include <fmt/format.h>

#include "build/duration.h"
#include "build/gn_args.h"
#include "build/naming.h"
#include "build/output_dir.h"
#include "build/tools.h"
#include "build/version_file.h"
#include "cmd/commands.h"
#include "cmd/writer.h"
#include "config/config.h"
#include "dir/dir.h"
#include "platform/platform.h"

namespace orvo::cmd {

namespace {

struct BuildRequest {
  types::Variant variant;
  std::string type;  // only printed
  build::ToolOptions tools;
  bool dry_run = false;
  bool clean = false;
};

void printPlan(const BuildRequest& request, const std::string& out_dir) {
  fmt::print("\n🔍 Dry run - would execute the following steps:\n");
  fmt::print("1. Clean build directory (if --clean specified)\n");
  fmt::print("2. Create output directory: {}\n", out_dir);
  fmt::print("3. Generate GN args for {} variant\n", request.variant);
  fmt::print("4. Run 'gn gen {}'\n", out_dir);
  fmt::print("5. Run 'ninja -C {} chrome' (or platform equivalent)\n", out_dir);
  if (request.variant == "official") fmt::print("6. Apply Orvo branding (official variant)\n");
}

Status build(const config::Config& config, const BuildRequest& request, const types::OS& target_os,
             const std::string& out_dir) {
  {
    // Only the files written here are the workspace's; the tool runs after
    // them may take as long as they need without holding others off.
    ORVO_ASSIGN_OR_RETURN(base::DirectoryLock lock, LockWorkspace());
    if (request.clean) {
      fmt::print("\n🧹 Cleaning build directory...\n");
      ORVO_TRY_WRAP(build::RemoveOutputDir(out_dir), "failed to clean build directory");
    }
    ORVO_TRY_WRAP(build::CreateOutputDir(out_dir), "failed to create output directory");
    ORVO_TRY_WRAP(build::writeVersionFile(config, request.variant, target_os),
                  "failed to write VERSION file");

    fmt::print("\n📝 Generating build configuration...\n");
    auto gn_args = config::GetGNArgs(config, target_os, request.variant);
    if (!gn_args) return Fail(Wrap(gn_args.error(), "failed to generate GN args"));
    ORVO_TRY_WRAP(build::writeGNArgs(base::JoinPath(out_dir, std::string_view("args.gn")), *gn_args),
                  "failed to write GN args");
  }

  fmt::print("🔧 Running GN gen...\n");
  ORVO_TRY_WRAP(build::runGNGen(out_dir, request.tools), "GN gen failed");

  fmt::print("🏗️  Building with Ninja...\n");
  // The reported time is the compile alone; gn's share is small and known.
  auto started = std::chrono::steady_clock::now();
  ORVO_TRY_WRAP(build::runNinjaBuildForPlatform(out_dir, target_os, request.tools),
                "ninja build failed");
  auto elapsed = std::chrono::steady_clock::now() - started;

  fmt::print("\n✅ Build completed successfully in {}\n", build::FormatSeconds(elapsed));
  fmt::print("   Output: {}\n", out_dir);
  return Ok();
}

Status runBuild(cli::Command& cmd, const cli::Args& args) {
  auto config = config::Load();
  if (!config) {
    return Fail(Wrap(config.error(),
                     "orvo.yaml config is required for builds. Run 'orvo init' first or check "
                     "config path"));
  }

  BuildRequest request;
  request.variant = args.at(0);
  if (args.size() > 1) request.type = args[1];
  request.tools.verbose = cmd.GetBool("verbose");
  request.tools.jobs = cmd.GetInt("jobs");
  request.dry_run = cmd.GetBool("dry-run");
  request.clean = cmd.GetBool("clean");

  auto target_os = platform::GetTargetOS();
  if (!target_os) return Fail(Wrap(target_os.error(), "failed to get target OS"));
  const std::string out_dir = dir::GetSrcPath("out", build::OutputDirName(request.variant, *target_os));

  fmt::print("🔨 Building Orvo Browser\n");
  // The host is always the target in this version.
  fmt::print("   Host Platform: {}\n", *target_os);
  fmt::print("   Target Platform: {}\n", *target_os);
  fmt::print("   Variant: {}\n", request.variant);
  if (!request.type.empty()) fmt::print("   Type: {}\n", request.type);
  fmt::print("   Output: {}\n", out_dir);

  if (request.dry_run) {
    printPlan(request, out_dir);
    return Ok();
  }
  return build(**config, request, *target_os, out_dir);
}

}  // namespace

std::unique_ptr<cli::Command> newBuildCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "build [variant] [type]";
  cmd->short_help = "Build Orvo Browser with streamlined variant system";
  cmd->long_help =
      "Build Orvo Browser with specified variant and optional type.\n"
      "\n"
      "Variants:\n"
      "- component: Fast builds with separate DLLs\n"
      "- debug: Debug symbols and assertions  \n"
      "- release: Optimized without debug info\n"
      "- official: Fully optimized with Orvo branding (not Chromium)\n"
      "\n"
      "Platform flags:\n"
      "- --android: Build for Android (available on all platforms)\n"
      "- --ios: Build for iOS (macOS only)\n"
      "\n"
      "Examples:\n"
      "  orvo build component                 # Build component variant for current OS\n"
      "  orvo build release                   # Build release variant for current OS\n"
      "  orvo build official                  # Build official variant with Orvo branding\n"
      "  orvo build debug --android           # Build debug variant for Android\n"
      "  orvo build release --ios             # Build release variant for iOS (macOS only)";
  cmd->args = cli::MinimumArgs(1);
  cmd->run = runBuild;
  cmd->AddInt("jobs", 'j', 0, "Number of parallel jobs (0 = auto-detect)");
  cmd->AddBool("verbose", 'v', false, "Verbose output");
  cmd->AddBool("dry-run", 0, false, "Show what would be built without building");
  cmd->AddBool("clean", 0, false, "Clean build (remove out directory first)");
  return cmd;
}

}  // namespace orvo::cmd
