#include "patch/not_applied.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/apply_steps.h"
#include "patch/catalogue.h"

namespace orvo::patch {

namespace {

// The first thing git says, without its "error: " or "fatal: ".
std::string gitReason(const base::ProcessResult& run) {
  for (std::string_view line : base::Split(run.err, '\n')) {
    line = base::TrimSpace(line);
    for (std::string_view tag : {"error: ", "fatal: "}) {
      if (base::StartsWith(line, tag)) line.remove_prefix(tag.size());
    }
    if (!line.empty()) return std::string(line);
  }
  return base::ExitError(run).message();
}

// The first name of the patch file that no patch may change, with why:
// a path that leads out of the source tree, into a git folder or into the
// tool's own folder. git refuses the first two itself, but a patch that
// names one is no outdated patch.
std::optional<std::string> unsafeName(const std::string& patchPath) {
  auto names = ExtractFilesFromPatch(patchPath);
  if (!names) return std::nullopt;
  std::string orvo = base::Rel(dir::SrcDir(), dir::OrvoDir()).value_or("..");
  bool orvoInside = orvo != "." && !base::StartsWith(orvo, "..");
  for (const std::string& name : *names) {
    std::string clean = base::Clean(name);
    if (!base::IsLocalClean(clean)) return fmt::format("{} (outside the source tree)", name);
    for (const std::string& element : base::Split(clean, '/')) {
      if (base::ToLower(element) == ".git") return fmt::format("{} (inside a git folder)", name);
    }
    if (orvoInside && (clean == orvo || base::StartsWith(clean, orvo + "/"))) {
      return fmt::format("{} (inside orvo's own folder)", name);
    }
  }
  return std::nullopt;
}

// What is wrong with the patch file ("is a directory"), or nullopt.
Result<std::optional<std::string>> problem(const Info& p, const std::string& patchPath,
                                           std::optional<bool> gitReads) {
  struct stat st{};
  if (::stat(patchPath.c_str(), &st) != 0) {
    if (errno == ENOENT) return "is missing";
    return fmt::format("cannot be read: {}", base::ErrnoText(errno));
  }
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (gitReads != true) {
    // Reads the patch file alone, not the tree: whether git can make sense
    // of it at all.
    ORVO_ASSIGN_OR_RETURN(auto read, git::Run({"apply", "--numstat", "--", patchPath}, dir::SrcDir(),
                                              git::Streams::kCapture, git::Pinned::kFormatAndMessages));
    if (!read.Success()) return fmt::format("is not a valid patch: {}", gitReason(read));
  }
  if (p.File.empty()) return "names no file in a '--- ' or '+++ ' line";
  if (auto unsafe = unsafeName(patchPath)) return "names an unsafe path: " + *unsafe;
  return std::nullopt;
}

std::string names(const auto& passed) {
  std::vector<std::string> files;
  files.reserve(passed.size());
  for (const auto& one : passed) files.push_back(one.patchFile);
  return base::JoinStrings(files, ", ");
}

}  // namespace

Result<std::optional<Error>> WhyUnusable(const Info& p, const std::string& patchPath,
                                         std::optional<bool> gitReads) {
  ORVO_ASSIGN_OR_RETURN(auto wrong, problem(p, patchPath, gitReads));
  if (!wrong) return std::nullopt;
  return Errorf("patch file {} {}", ShownPatchPath(patchPath), *wrong);
}

Error Refusal(const Info& p, const std::string& patchPath, const Error& refusal,
              std::optional<bool> gitReads) {
  auto why = WhyUnusable(p, patchPath, gitReads);
  if (!why) return std::move(why).error();
  return *why ? **why : refusal;
}

Result<std::string> NotApplied::Add(const Info& p, const std::string& patchPath,
                                    std::optional<bool> gitReads) {
  ORVO_ASSIGN_OR_RETURN(auto wrong, problem(p, patchPath, gitReads));
  if (!wrong) {
    outdated_.push_back({ShownPatchPath(patchPath), p.File});
    steps::Record(p, "outdated");
    return std::string(steps::kOutdated);
  }
  unusable_.push_back({ShownPatchPath(patchPath), *wrong});
  steps::Record(p, "unusable", fmt::format("patch file {} {}", ShownPatchPath(patchPath), *wrong));
  return fmt::format("    ❌ Patch file {} {}\n", ShownPatchPath(patchPath), *wrong);
}

Status NotApplied::Finish(Outdated outdated) const {
  if (!outdated_.empty()) {
    fmt::print("  ⚠️  Outdated patches were not applied:\n");
    for (const Passed& one : outdated_) fmt::print("    {} ({})\n", one.patchFile, one.detail);
    fmt::print(
        "  💡 Bring each change into its file by hand, then refresh the patch with "
        "'orvo patch create <file>'{}\n",
        outdated == Outdated::kFail ? " (--allow-outdated lets a run pass without them)" : "");
  }
  if (!unusable_.empty()) {
    fmt::print("  ❌ Patch files that cannot be used:\n");
    for (const Passed& one : unusable_) fmt::print("    {} {}\n", one.patchFile, one.detail);
    fmt::print("  💡 Make each again with 'orvo patch create <file>', or remove it\n");
  }
  std::vector<std::string> failures;
  if (outdated_.size() == 1 && outdated == Outdated::kFail) {
    failures.push_back(fmt::format("outdated patch {} was not applied", outdated_[0].patchFile));
  } else if (!outdated_.empty() && outdated == Outdated::kFail) {
    failures.push_back(
        fmt::format("{} outdated patches were not applied: {}", outdated_.size(), names(outdated_)));
  }
  if (unusable_.size() == 1) {
    failures.push_back(fmt::format("patch file {} {}", unusable_[0].patchFile, unusable_[0].detail));
  } else if (!unusable_.empty()) {
    failures.push_back(fmt::format("{} patch files cannot be used: {}", unusable_.size(), names(unusable_)));
  }
  if (failures.empty()) return Ok();
  return Fail(Error(base::JoinStrings(failures, "; ")));
}

}  // namespace orvo::patch
