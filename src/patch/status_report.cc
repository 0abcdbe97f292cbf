#include "patch/status_report.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/background.h"
#include "base/fs.h"
#include "base/logging.h"
#include "base/output_mode.h"
#include "base/path.h"
#include "base/progress.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "override/override.h"
#include "patch/catalogue.h"
#include "patch/description.h"
#include "patch/engine.h"
#include "patch/rebranded_checker.h"
#include "rebrand/rebrand.h"

namespace orvo::patch {

namespace {

// The record's target relative to src ("." for a record without a
// target), or nothing after a diagnostic line.
std::optional<std::string> relativeTarget(const Info& p) {
  // A clean target below src is its own answer.
  if (base::IsLocalClean(p.File) && base::IsAbs(dir::SrcDir())) return p.File;
  std::string target = p.TargetPath();
  auto rel = base::Rel(dir::SrcDir(), target);
  if (!rel) {
    logging::Logf("Failed to get relative path for {}: {}", target, rel.error().message());
    return std::nullopt;
  }
  return *rel;
}

// What the tool itself puts into the tree: the targets of the overrides,
// and the links of the symlink rules with everything below them. Such
// files are the tool's own work, not changes a patch should hold.
class OwnWork {
 public:
  explicit OwnWork(const config::Config& cfg) {
    if (auto overrides = override::DiscoverOverrides(cfg)) {
      for (const auto& [source, target] : *overrides) files_.insert(base::Clean(target));
    }
    for (const auto& rule : cfg.Symlinks) {
      std::string target = base::Clean(rule.Target);
      if (!base::EndsWith(rule.Source, "/*")) {
        links_.push_back(target);
        continue;
      }
      // A directory rule links each entry of its source folder.
      std::string source = rule.Source.substr(0, rule.Source.size() - 2);
      if (auto names = base::ReadDirNames(dir::GetOrvoPath(source))) {
        for (const auto& name : *names) links_.push_back(base::Clean(target + "/" + name));
      }
    }
  }

  bool Holds(const std::string& name) const {
    if (files_.contains(name)) return true;
    return std::any_of(links_.begin(), links_.end(), [&name](const std::string& link) {
      return name == link || (base::StartsWith(name, link) && name[link.size()] == '/');
    });
  }

 private:
  std::set<std::string> files_;
  std::vector<std::string> links_;
};

// Under a patch's line in a verbose report: the first line of its
// description, when it has one.
void printSummary(const PatchVerdict& v, const config::Config* cfg) {
  if (cfg == nullptr || base::CurrentVerbosity() != base::Verbosity::kVerbose) return;
  auto description = ReadDescription(PatchPath(*cfg, v.patch));
  if (!description) return;
  if (std::string first = FirstLine(*description); !first.empty()) fmt::print("    {}\n", first);
}

// A section's lines take the target afresh, as the diagnostics of a target
// that cannot be told come once per look.
void printSection(const char* heading, const std::vector<PatchVerdict>& verdicts, PatchState state,
                  const config::Config* cfg) {
  auto in = [state](const PatchVerdict& v) { return v.state == state; };
  if (std::none_of(verdicts.begin(), verdicts.end(), in)) return;
  fmt::print("{}\n", heading);
  for (const PatchVerdict& v : verdicts) {
    if (!in(v)) continue;
    if (auto rel = relativeTarget(v.patch)) {
      fmt::print("  {}\n", *rel);
      printSummary(v, cfg);
    }
  }
}

// "1 target modified", "2 targets modified".
std::string counted(size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

PatchStatus JudgePatchStatus(const config::Config& cfg, Checker& checker) {
  // The patch files are read, and read by git, while git lists the
  // tree's differences.
  base::Background<std::vector<Info>> reading([&cfg, &checker] {
    std::vector<Info> patches = GetApplicablePatches(cfg);
    checker.Plan(patches);
    checker.Warm();
    return patches;
  });
  auto changed = checker.ListModifiedFiles();
  std::vector<Info> patches = reading.Get();
  PatchStatus status;
  if (!changed) {
    status.error = Wrap(std::move(changed).error(), "failed to list modified files");
    return status;
  }

  base::Progress progress(patches.size());
  // A target the rebranding also changed is judged on its text before it.
  RebrandedChecker judged(cfg, checker);
  for (const Info& p : patches) {
    progress.Step();
    auto rel = relativeTarget(p);
    if (!rel) continue;
    // Every patch covers its target, whatever state it is in.
    if (auto it = std::find(changed->begin(), changed->end(), *rel); it != changed->end()) {
      changed->erase(it);
    }
    auto verdict = Judge(cfg, p, judged);
    if (!verdict) {
      // A report with holes would pass for a whole one.
      status.error = Wrapf(std::move(verdict).error(), "failed to judge patch {}", p.Patch);
      status.verdicts.clear();
      return status;
    }
    std::string why;
    if (verdict->state == PatchState::kUnusable) {
      why = fmt::format("patch file {} {}", ShownPatchPath(PatchPath(cfg, p)), verdict->refusal);
    }
    status.verdicts.push_back({p, std::move(*rel), verdict->state, std::move(why)});
  }
  // The one place where changed files are told apart from work a patch
  // should hold.
  OwnWork own(cfg);
  std::erase_if(*changed, [&own](const std::string& name) { return own.Holds(name); });
  rebrand::DropOwnFiles(*changed);
  status.missing = std::move(*changed);
  return status;
}

void PrintPatchStatus(const PatchStatus& status, const config::Config* cfg) {
  if (status.error) {
    std::string line = status.error->message();
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    fmt::print("{}\n", line);
    return;
  }
  fmt::print(" Patch Applied\n");
  for (const PatchVerdict& v : status.verdicts) {
    if (v.state != PatchState::kApplied) continue;
    fmt::print("  ✅ Patch applied to {}\n", v.target);
    printSummary(v, cfg);
  }
  for (auto [state, heading] : {std::pair{PatchState::kTargetModified, " Target Modified"},
                                {PatchState::kTargetMissing, " Target Does Not Exist"},
                                {PatchState::kOutdated, " Patch Outdated"},
                                {PatchState::kNotApplied, " Patch Not Applied"}}) {
    printSection(heading, status.verdicts, state, cfg);
  }
  if (!status.missing.empty()) {
    fmt::print(" Patch missing\n");
    for (const std::string& name : status.missing) fmt::print("  {}\n", name);
  }
  // A patch file git is never handed has no section: the log says why.
  for (const PatchVerdict& v : status.verdicts) {
    if (v.state != PatchState::kUnusable) continue;
    std::string line = v.error;
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    logging::Logf("{}", line);
  }
}

std::string Findings(const PatchStatus& status) {
  if (status.error) return "";
  size_t modified = 0, missingTargets = 0, outdated = 0, unusable = 0;
  for (const PatchVerdict& v : status.verdicts) {
    modified += v.state == PatchState::kTargetModified;
    missingTargets += v.state == PatchState::kTargetMissing;
    outdated += v.state == PatchState::kOutdated;
    unusable += v.state == PatchState::kUnusable;
  }
  std::vector<std::string> found;
  if (modified > 0) found.push_back(counted(modified, "target modified", "targets modified"));
  if (missingTargets > 0) found.push_back(counted(missingTargets, "target missing", "targets missing"));
  if (outdated > 0) found.push_back(counted(outdated, "patch outdated", "patches outdated"));
  if (unusable > 0) found.push_back(counted(unusable, "patch file unusable", "patch files unusable"));
  if (!status.missing.empty()) {
    found.push_back(
        counted(status.missing.size(), "changed file without a patch", "changed files without a patch"));
  }
  return base::JoinStrings(found, ", ");
}

Status ShowPatchStatusReportThrough(const config::Config& cfg, Checker& checker) {
  PatchStatus status = JudgePatchStatus(cfg, checker);
  PrintPatchStatus(status, &cfg);
  base::SetFindings(Findings(status));
  if (status.error) return Fail(*status.error);
  return Ok();
}

Status ShowPatchStatusReport(const config::Config& cfg) {
  return ShowPatchStatusReportThrough(cfg, *CheckerFor(kCommandEngine, cfg));
}

}  // namespace orvo::patch
