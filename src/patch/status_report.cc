#include "patch/status_report.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/background.h"
#include "base/logging.h"
#include "base/output_mode.h"
#include "base/path.h"
#include "base/progress.h"
#include "dir/dir.h"
#include "patch/authoring.h"
#include "patch/catalogue.h"
#include "patch/description.h"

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

// Under a patch's line in a verbose report: the first line of its
// description, when it has one.
void printSummary(const PatchVerdict& v, const config::Config* cfg) {
  if (cfg == nullptr || base::CurrentVerbosity() != base::Verbosity::kVerbose) return;
  auto description = ReadDescription(resolvePatchPath(*cfg, v.patch));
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

}  // namespace

std::string_view PatchStateName(PatchState state) {
  switch (state) {
    case PatchState::kApplied: return "applied";
    case PatchState::kTargetModified: return "target_modified";
    case PatchState::kTargetMissing: return "target_missing";
    case PatchState::kOutdated: return "outdated";
    case PatchState::kNotApplied: return "not_applied";
  }
  return "";
}

PatchStatus JudgePatchStatus(const config::Config& cfg, Checker& checker) {
  // The patch files are read, and read by git, while git lists the
  // tree's differences.
  base::Background<std::vector<Info>> reading([&cfg, &checker] {
    std::vector<Info> patches = GetApplicablePatches(cfg);
    // Reading them told what they are: git is handed no FIFO to wait on and
    // no device to read without end.
    std::erase_if(patches, [&cfg](const Info& p) {
      struct stat st{};
      return ::stat(resolvePatchPath(cfg, p).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    });
    checker.Plan(patches);
    checker.Warm();
    return patches;
  });
  auto modified = checker.ListModifiedFiles();
  std::vector<Info> patches = reading.Get();
  PatchStatus status;
  if (!modified) {
    status.unlisted = std::move(modified).error();
    return status;
  }

  base::Progress progress(patches.size());
  for (const Info& p : patches) {
    progress.Step();
    auto rel = relativeTarget(p);
    if (!rel) continue;
    // Every patch covers its target, whatever state it is in.
    if (auto it = std::find(modified->begin(), modified->end(), *rel); it != modified->end()) {
      modified->erase(it);
    }
    PatchState state = PatchState::kNotApplied;
    if (!checker.TargetExists(p)) {
      state = PatchState::kTargetMissing;
    } else if (answerOr(checker.IsTargetDirty(p), true)) {
      state = answerOr(checker.IsApplied(p), false) ? PatchState::kApplied : PatchState::kTargetModified;
    } else if (answerOr(checker.IsOutdated(p), true)) {
      state = PatchState::kOutdated;
    }
    status.verdicts.push_back({p, std::move(*rel), state});
  }
  status.missing = std::move(*modified);
  return status;
}

void PrintPatchStatus(const PatchStatus& status, const config::Config* cfg) {
  if (status.unlisted) {
    fmt::print("Failed to list modified files: {}\n", status.unlisted->message());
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
}

void ShowPatchStatusReportThrough(const config::Config& cfg, Checker& checker) {
  PrintPatchStatus(JudgePatchStatus(cfg, checker), &cfg);
}

void ShowPatchStatusReport(const config::Config& cfg, Engine engine) {
  ShowPatchStatusReportThrough(cfg, *CheckerFor(engine, cfg));
}

}  // namespace orvo::patch
