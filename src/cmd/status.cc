/*
 * Prints a report on the workspace, either as one document or as text sections for the project,
 * symlinks, patches, replacements, build and workflow. runStatus loads the configuration once and
 * hands it to the section printers that need it. A missing target OS or build configuration only
 * shortens the project and build sections, while a patch section that cannot judge makes the whole
 * command fail after the remaining sections have been printed.
 */
#include "cmd/commands.h"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "build/args_file.h"
#include "config/config.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/status_report.h"
#include "platform/platform.h"
#include "report/format.h"
#include "report/status_json.h"
#include "symlink/symlink.h"
#include "types/types.h"

namespace orvo::cmd {

namespace {

// A line of `count` copies of one box-drawing character.
std::string rule(std::string_view piece, int count) {
  // The piece is a string, not a char, because a box-drawing character takes several bytes in
  // UTF-8. The count is therefore in characters, and a count of zero gives just the newline.
  std::string line;
  for (int i = 0; i < count; ++i) line += piece;
  return line + "\n";
}

// The build settings of the target OS, or the line that says why there
// are none.
std::optional<config::BuildConfig> buildConfigOrReport(const config::Config& cfg, const types::OS& os) {
  // The error is printed here and not passed on, so callers simply stop their own section on
  // nullopt and the report continues.
  auto build = config::GetBuildConfig(cfg, os);
  if (!build) {
    fmt::print("Build Configuration: {}\n", build.error().message());
    return std::nullopt;
  }
  return *build;
}

void showProjectStatus(const config::Config& cfg) {
  // The name is printed before the target OS is looked up, so it appears even when the version
  // lines cannot.
  fmt::print("📋 Project Information\n");
  fmt::print("Name: {}\n", cfg.Project.Name);
  auto os = platform::GetTargetOS();
  if (!os) {
    fmt::print("Build Configuration: {}\n", os.error().message());
    return;
  }
  auto build = buildConfigOrReport(cfg, *os);
  if (!build) return;
  fmt::print("Version: {}\n", build->OrvoVersion);
  fmt::print("Chromium Version: {}\n", build->ChromiumVersion);
  fmt::print("Target Platforms: All supported platforms\n");
}

void showTextReplacementStatus(const config::Config& cfg, bool verbose) {
  if (cfg.Replacements.empty()) {
    fmt::print("No text replacement rules configured\n");
    return;
  }
  fmt::print("Replacement Rules: {} configured\n", cfg.Replacements.size());
  fmt::print("Target Files: .xtb, .grd, .grdp files\n");
  if (!verbose) return;
  fmt::print("\nReplacement Rules:\n");
  // Incremented before it is printed, so the list is numbered from 1.
  int position = 0;
  for (const auto& r : cfg.Replacements) {
    fmt::print("  {}. {} → {} ({})\n", ++position, r.Find, r.Replace,
               r.CaseSensitive ? "case-sensitive" : "case-insensitive");
  }
}

void showBuildStatus(const config::Config& cfg, bool verbose) {
  auto os = platform::GetTargetOS();
  if (!os) {
    fmt::print("Build Configuration: {}\n", os.error().message());
    return;
  }
  fmt::print("Current Platform: {}\n", *os);
  auto build = buildConfigOrReport(cfg, *os);
  if (!build) return;
  // The platform's own arguments as written, before layering or expansion.
  fmt::print("Platform Build Args: {} configured\n", build->GNArgs.size());
  if (verbose) {
    fmt::print("\nBuild Arguments:\n");
    for (const auto& [name, value] : build->GNArgs) {
      fmt::print("  {} = {}\n", name, build::GNValueText(value));
    }
  }
  int existing = 0;
  // Only these four fixed names are counted, so a build directory with another name does not show
  // up. With just out/Debug and out/Release present the line reads "2 exist".
  for (const char* out : {"out/Default", "out/Debug", "out/Component", "out/Release"}) {
    if (dir::PathExists(dir::GetSrcPath(out))) ++existing;
  }
  fmt::print("Build Directories: {} exist\n", existing);
}

void showWorkflowStatus() {
  fmt::print("\n🔄 Workflow Status\n{}", rule("─", 19));
  fmt::print("Workflow system: Not configured (simplified config)\n");
}

// Format, configuration and repository are all checked before the first line is printed, so a
// failure in any of them leaves no half-written report.
Status runStatus(cli::Command& cmd, const cli::Args&) {
  ORVO_ASSIGN_OR_RETURN(report::Format format, report::ReadFormat(cmd));
  ORVO_ASSIGN_OR_WRAP(auto cfg, config::Load(),
                      "orvo.yaml config is required. Run 'orvo init' first or check config path");
  // The patch section asks git about every patch.
  ORVO_TRY(git::CheckRepository());
  if (format == report::Format::kJson) {
    // The status is passed along with the configuration and returned only after printing, so a
    // failed judgement still comes with its document.
    Status judged = Ok();
    report::PrintDocument(report::StatusDocument(*cfg, judged));
    return judged;
  }
  const bool verbose = cmd.GetBool("verbose");

  // rule() already ends its line, so the extra newline here leaves a blank line under the title;
  // the section headings do without it.
  fmt::print("📊 Orvo Browser Status Report\n{}\n", rule("═", 39));
  showProjectStatus(*cfg);

  fmt::print("\n🔗 Symlink Status\n{}", rule("─", 17));
  symlink::ShowStatus(*cfg);

  fmt::print("\n🩹 Patch Status\n{}", rule("─", 17));
  // A patch section that could not judge fails the report, at its end.
  Status judged = patch::ShowPatchStatusReport(*cfg);

  fmt::print("\n✏️  Text Replacement Status\n{}", rule("─", 29));
  showTextReplacementStatus(*cfg, verbose);

  fmt::print("\n🔨 Build Configuration Status\n{}", rule("─", 29));
  showBuildStatus(*cfg, verbose);

  showWorkflowStatus();
  // The patch result is held back until here so that the later sections still print; a failed one
  // also suppresses the completion line.
  if (!judged) return judged;
  fmt::print("\n✅ Status report complete\n");
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newStatusCmd() {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = "status";
  cmd->short_help = "Show comprehensive status of all orvo.yaml configurations";
  cmd->long_help =
      "Show comprehensive status of all operations configured in orvo.yaml.\n"
      "\t\n"
      "Displays:\n"
      "- Project metadata and compatibility\n"
      "- Symlink status (created/missing/broken)\n"
      "- Patch status (applied/ready/missing)\n"
      "- Text replacement status\n"
      "- Build configuration status\n"
      "- Component status\n"
      "- Workflow status\n"
      "\n"
      "Examples:\n"
      "  orvo status              # Show all status information\n"
      "  orvo status --verbose    # Show detailed status information\n"
      "  orvo status --format=json # Output status as JSON";
  cmd->run = runStatus;
  cmd->AddBool("verbose", 0, false, "Show detailed status information");
  report::AddFormatFlag(*cmd);
  return cmd;
}

}  // namespace orvo::cmd
