/*
 * Turns the words and flags of the build command into a BuildRequest and carries it out. runBuild
 * separates its own words from ninja's, checks them and, for a dry run, prints the plan and
 * returns. Otherwise prepare computes the version file and GN arguments in memory, and build
 * writes them, runs gn when needed and then ninja. That order matters: a configuration error has
 * to surface before the output directory is touched, and gn has to see the new settings before
 * ninja starts.
 */
#include <chrono>

#include <fmt/format.h>

#include "base/strings.h"
#include "build/args_file.h"
#include "build/duration.h"
#include "build/naming.h"
#include "build/settings.h"
#include "build/tools.h"
#include "build/version_file.h"
#include "clean/advice.h"
#include "cmd/candidates.h"
#include "cmd/commands.h"
#include "cmd/writer.h"
#include "config/config.h"
#include "dir/dir.h"
#include "platform/platform.h"

namespace orvo::cmd {

namespace {

// One invocation's choices. `variant` goes through CheckVariant before it is used to name the
// output directory or look up GN arguments.
struct BuildRequest {
  types::Variant variant;
  std::string type;  // only printed
  build::ToolOptions tools;
  bool dry_run = false;
  bool clean = false;
  bool gen = false;  // run gn gen even when its files are up to date
};

// What a build writes, worked out before anything is touched: a setting
// that cannot be written stops the build with the workspace as it was.
struct BuildFiles {
  build::Settings settings;
  // Kept next to the rendered lines because the remote execution notice and the clean build facts
  // are worked out from the map, not from the text.
  config::GNArgMap gn_args;
};

// Prints a fixed list from the request alone, without looking at the disk. Step 1 appears with or
// without --clean; the branding step depends on the variant.
void printPlan(const BuildRequest& request, const std::string& outDir) {
  fmt::print("\n🔍 Dry run - would execute the following steps:\n");
  fmt::print("1. Clean build directory (if --clean specified)\n");
  fmt::print("2. Create output directory: {}\n", outDir);
  fmt::print("3. Generate GN args for {} variant\n", request.variant);
  fmt::print("4. Run 'gn gen {}'\n", outDir);
  // The words autoninja would get, jobs, target and what follows "--"
  // included.
  std::vector<std::string> words;
  for (const std::string& arg : build::NinjaArgs(outDir, request.tools)) {
    // An empty word, or one with blanks, quotes or a backslash, is quoted so that word boundaries
    // stay visible: "-k 0" passed as a single word prints in quotes, while -k and 0 passed
    // separately print bare.
    bool plain = !arg.empty() && arg.find_first_of(" \t\n'\"\\") == std::string::npos;
    words.push_back(plain ? arg : base::Quote(arg));
  }
  fmt::print("5. Run 'ninja {}' (or platform equivalent)\n", base::JoinStrings(words, " "));
  if (request.variant == "official") fmt::print("6. Apply Orvo branding (official variant)\n");
}

// The errors keep the wording and order of the steps that used to find
// them while writing.
Result<BuildFiles> prepare(const config::Config& config, const BuildRequest& request,
                           const types::OS& targetOS) {
  BuildFiles files;
  ORVO_ASSIGN_OR_WRAP(files.settings.version, build::VersionFileFor(config, targetOS),
                      "failed to write VERSION file");
  ORVO_ASSIGN_OR_WRAP(auto gnArgs, config::GetGNArgs(config, targetOS, request.variant),
                      "failed to generate GN args");
  files.gn_args = std::move(gnArgs);
  // Rendered from `files.gn_args`, so the move above has to come first; `gnArgs` itself is no
  // longer usable here.
  ORVO_ASSIGN_OR_WRAP(files.settings.gnArgLines, build::GNArgLines(files.gn_args), "failed to write GN args");
  return files;
}

void printRemoteExecution(const config::GNArgMap& gnArgs) {
  auto on = build::RemoteExecutionArgs(gnArgs);
  if (on.empty()) return;
  fmt::print("   Remote execution: on ({})\n", base::JoinStrings(on, ", "));
}

// Said before a build that had better start from a clean directory.
void printCleanAdvice(const BuildRequest& request, const std::string& outDir,
                      const clean::BuildFacts& facts) {
  // With --clean the advice would recommend what is already being done.
  if (request.clean) return;
  auto reasons = clean::CleanBuildReasons(outDir, facts);
  if (reasons.empty()) return;
  fmt::print("💡 A clean build is advisable: {} (build with --clean, or run 'orvo clean' first)\n",
             base::JoinStrings(reasons, "; "));
}

// How the compile ended, as the next build's advice needs it.
clean::BuildEnd endOf(const Status& ran) {
  if (ran) return clean::BuildEnd::kFinished;
  // Looks at the innermost error, because layers above may have put their own text in front. The
  // "signal: " prefix is the sole mark of an interruption here: if the wording of that root
  // message changes, an interrupted build is recorded as failed.
  return ran.error().root().message().starts_with("signal: ") ? clean::BuildEnd::kInterrupted
                                                              : clean::BuildEnd::kFailed;
}

Status build(const config::Config& /*config*/, const BuildRequest& request, const types::OS& targetOS,
             const std::string& outDir, const BuildFiles& files, const clean::BuildFacts& facts) {
  // Settings are written first because their result, whether the arguments changed, helps decide
  // if gn has to run again.
  ORVO_ASSIGN_OR_RETURN(bool argsChanged,
                        build::WriteSettings(outDir, files.settings, request.clean, facts, LockWorkspace));
  if (build::GNGenNeeded(outDir, argsChanged, request.gen)) {
    fmt::print("🔧 Running GN gen...\n");
    ORVO_TRY_WRAP(build::RunGNGen(outDir, request.tools), "GN gen failed");
  } else {
    fmt::print("🔧 GN files up to date\n");
  }

  fmt::print("🏗️  Building with Ninja...\n");
  // The reported time is the compile alone; gn's share is small and known.
  auto started = std::chrono::steady_clock::now();
  // A second clock on purpose: the steady clock suits measuring `elapsed`, but its zero point is
  // arbitrary, so the start time that is recorded comes from the system clock, in nanoseconds
  // since its epoch.
  const long long startedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  // The status is held, not returned at once, so that a failed or interrupted compile is recorded
  // too. ORVO_TRY_WRAP passes the error on after that.
  Status compiled = build::RunNinjaBuildForPlatform(outDir, targetOS, request.tools);
  auto elapsed = std::chrono::steady_clock::now() - started;
  // Advice only, as above.
  [[maybe_unused]] Status ended = clean::RecordBuildEnd(outDir, endOf(compiled), startedNs);
  ORVO_TRY_WRAP(compiled, "ninja build failed");

  fmt::print("\n✅ Build completed successfully in {}\n", build::FormatSeconds(elapsed));
  fmt::print("   Output: {}\n", outDir);
  return Ok();
}

Status runBuild(cli::Command& cmd, const cli::Args& args) {
  ORVO_ASSIGN_OR_WRAP(auto config, config::Load(),
                      "orvo.yaml config is required for builds. Run 'orvo init' first or check config path");

  // Words after "--" belong to ninja, not to us.
  size_t ours = cmd.args_before_dash < 0 ? args.size() : static_cast<size_t>(cmd.args_before_dash);
  // A negative args_before_dash means there was no "--", and every word is ours. For `orvo build
  // release -- -k 0`, `args` is release, -k, 0 and `ours` is 1: `positional` gets release, and
  // ninja_args below gets -k and 0.
  cli::Args positional(args.begin(), args.begin() + static_cast<long>(ours));
  // Counted over our own words: for `orvo build -- foo` the full list has one entry and would
  // pass, though no variant was given and at(0) below would throw.
  ORVO_TRY(cli::MinimumArgs(1)(positional));

  BuildRequest request;
  request.variant = positional.at(0);
  if (positional.size() > 1) request.type = positional[1];
  ORVO_TRY(build::CheckVariant(request.variant));
  request.tools.verbose = cmd.GetBool("verbose");
  request.tools.jobs = cmd.GetInt("jobs");
  if (request.tools.jobs < 0) {
    return Failf(
        "invalid value {} for --jobs: the number of parallel jobs must be positive (0, the default, lets "
        "autoninja choose)",
        request.tools.jobs);
  }
  request.tools.target = cmd.GetString("target");
  request.tools.ninja_args.assign(args.begin() + static_cast<long>(ours), args.end());
  request.dry_run = cmd.GetBool("dry-run");
  request.clean = cmd.GetBool("clean");
  request.gen = cmd.GetBool("gen");

  ORVO_ASSIGN_OR_WRAP(auto targetOS, platform::GetTargetOS(), "failed to get target OS");
  const std::string outDir = dir::GetSrcPath("out", build::OutputDirName(request.variant, targetOS));

  fmt::print("🔨 Building Orvo Browser\n");
  // The host is always the target in this version.
  fmt::print("   Host Platform: {}\n", targetOS);
  fmt::print("   Target Platform: {}\n", targetOS);
  fmt::print("   Variant: {}\n", request.variant);
  if (!request.type.empty()) fmt::print("   Type: {}\n", request.type);
  fmt::print("   Output: {}\n", outDir);

  if (request.dry_run) {
    // The plan reads no settings that could stop it; the remote line is
    // shown when the arguments resolve.
    config::GNArgMap planned;
    // If the arguments do not resolve, `planned` stays empty and the dry run goes on with that
    // instead of failing.
    if (auto gnArgs = config::GetGNArgs(*config, targetOS, request.variant)) planned = *gnArgs;
    printRemoteExecution(planned);
    printCleanAdvice(request, outDir, clean::CurrentFacts(planned));
    printPlan(request, outDir);
    return Ok();
  }
  ORVO_ASSIGN_OR_RETURN(BuildFiles files, prepare(*config, request, targetOS));
  printRemoteExecution(files.gn_args);
  // The same facts serve the advice and the settings write in build. The advice comes first, while
  // the output directory is still as it was found.
  const clean::BuildFacts facts = clean::CurrentFacts(files.gn_args);
  printCleanAdvice(request, outDir, facts);
  return build(*config, request, targetOS, outDir, files, facts);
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
  cmd->arg_candidates = VariantCandidates;
  // Not wrapped in ExclusiveUnlessDryRun as the clean command is; build hands LockWorkspace to
  // WriteSettings instead.
  cmd->run = runBuild;
  cmd->AddInt("jobs", 'j', 0, "Number of parallel jobs (0 = auto-detect)");
  cmd->AddBool("verbose", 'v', false, "Verbose output");
  cmd->AddBool("dry-run", 0, false, "Show what would be built without building");
  cmd->AddBool("clean", 0, false, "Clean build (remove out directory first)");
  cmd->AddBool("gen", 0, false, "Run gn gen even when the GN files are up to date");
  cmd->AddString("target", 0, "chrome", "Ninja target to build; words after -- go to autoninja unchanged");
  return cmd;
}

}  // namespace orvo::cmd
