#include "patch/status_report.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/background.h"
#include "base/logging.h"
#include "base/path.h"
#include "dir/dir.h"
#include "patch/authoring.h"
#include "patch/catalogue.h"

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

// A question git could not be asked gets the answer that keeps the patch
// out of the healthy states: a difference, not applied, outdated.
bool answerOr(const Result<bool>& answer, bool fallback) { return answer ? *answer : fallback; }

void printSection(const char* heading, const std::vector<Info>& records) {
  if (records.empty()) return;
  fmt::print("{}\n", heading);
  for (const Info& p : records) {
    if (auto rel = relativeTarget(p)) fmt::print("  {}\n", *rel);
  }
}

}  // namespace

void ShowPatchStatusReportThrough(const config::Config& cfg, Checker& checker) {
  // The patch files are read, and read by git, while git lists the
  // tree's differences.
  base::Background<std::vector<Info>> reading([&cfg, &checker] {
    std::vector<Info> patches = GetApplicablePatches(cfg);
    checker.Plan(patches);
    checker.Warm();
    return patches;
  });
  auto modified = checker.ListModifiedFiles();
  std::vector<Info> patches = reading.Get();
  if (!modified) {
    fmt::print("Failed to list modified files: {}\n", modified.error().message());
    return;
  }

  fmt::print(" Patch Applied\n");
  std::vector<Info> targetModified, targetMissing, outdated, notApplied;
  for (const Info& p : patches) {
    auto rel = relativeTarget(p);
    if (!rel) continue;
    // Every patch covers its target, whatever state it is in.
    if (auto it = std::find(modified->begin(), modified->end(), *rel); it != modified->end()) {
      modified->erase(it);
    }
    if (!checker.TargetExists(p)) {
      targetMissing.push_back(p);
    } else if (answerOr(checker.IsTargetDirty(p), true)) {
      if (answerOr(checker.IsApplied(p), false)) {
        fmt::print("  ✅ Patch applied to {}\n", *rel);
      } else {
        targetModified.push_back(p);
      }
    } else if (answerOr(checker.IsOutdated(p), true)) {
      outdated.push_back(p);
    } else {
      notApplied.push_back(p);
    }
  }

  printSection(" Target Modified", targetModified);
  printSection(" Target Does Not Exist", targetMissing);
  printSection(" Patch Outdated", outdated);
  printSection(" Patch Not Applied", notApplied);
  if (!modified->empty()) {
    fmt::print(" Patch missing\n");
    for (const std::string& name : *modified) fmt::print("  {}\n", name);
  }
}

void ShowPatchStatusReport(const config::Config& cfg, Engine engine) {
  ShowPatchStatusReportThrough(cfg, *CheckerFor(engine, cfg));
}

}  // namespace orvo::patch
