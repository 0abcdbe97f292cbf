#include "cmd/commands.h"

namespace orvo::cmd {

namespace {

Status runBuild(cli::Command& cmd, const cli::Args& args) {
  (void)cmd;
  (void)args;
  return cli::NotAvailable("build");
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
