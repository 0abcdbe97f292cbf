/*
 * Sorts the patches git refuses into two lists, those whose file is sound but no longer fits and
 * those whose file is itself at fault, and turns the lists into printed lines, an error or a few
 * words of findings. One chain of checks, problem(), draws that distinction for WhyUnusable,
 * Refusal and Add. Add and Refuse fill the lists and record a step for each patch. Finish and
 * DryRunFindings only read them, so they belong after the last patch has been noted.
 */
#include "patch/not_applied.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "base/output_mode.h"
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
  // With nothing on stderr the exit itself is described, so that the caller's "is not a valid
  // patch: " is still followed by a reason.
  return base::ExitError(run).message();
}

// What is wrong with the patch file ("is a directory"), or nullopt.
Result<std::optional<std::string>> problem(const Info& p, const std::string& patchPath,
                                           std::optional<bool> gitReads) {
  struct stat st{};
  // stat follows symbolic links: a link to a regular file passes, and a dangling one counts as
  // missing.
  if (::stat(patchPath.c_str(), &st) != 0) {
    if (errno == ENOENT) return "is missing";
    return fmt::format("cannot be read: {}", base::ErrnoText(errno));
  }
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  // Both nullopt and false differ from true, so git is asked unless the caller is sure.
  if (gitReads != true) {
    // Reads the patch file alone, not the tree: whether git can make sense
    // of it at all.
    ORVO_ASSIGN_OR_RETURN(auto read, git::Run({"apply", "--numstat", "--", patchPath}, dir::SrcDir(),
                                              git::Streams::kCapture, git::Pinned::kFormatAndMessages));
    // git running and refusing the file is a finding about the patch; git not starting has already
    // left through the macro as an error.
    if (!read.Success()) return fmt::format("is not a valid patch: {}", gitReason(read));
  }
  // Checked even when `gitReads` is true, since a patch git can read may still have no target
  // recorded in `p`.
  if (p.File.empty()) return "names no file";
  return std::nullopt;
}

// Where the lists the closing error counts are: stdout, unless -q hid it.
std::string_view whereListed() {
  return base::CurrentVerbosity() == base::Verbosity::kQuiet ? "run without -q to list them" : "listed above";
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
  // `refusal` survives only when the file has no fault of its own; failing to start git replaces
  // it too.
  auto why = WhyUnusable(p, patchPath, gitReads);
  if (!why) return std::move(why).error();
  return *why ? **why : refusal;
}

Result<std::string> NotApplied::Add(const Info& p, const std::string& patchPath,
                                    std::optional<bool> gitReads) {
  ORVO_ASSIGN_OR_RETURN(auto wrong, problem(p, patchPath, gitReads));
  // The caller has already had the patch refused both ways, so a file without a fault can only be
  // outdated. Nothing here tests the fit again.
  if (!wrong) {
    outdated_.push_back({ShownPatchPath(patchPath), p.File});
    steps::Record(p, "outdated");
    return std::string(steps::kOutdated);
  }
  unusable_.push_back({ShownPatchPath(patchPath), *wrong});
  steps::Record(p, "unusable", fmt::format("patch file {} {}", ShownPatchPath(patchPath), *wrong));
  return fmt::format("    ❌ Patch file {} {}\n", ShownPatchPath(patchPath), *wrong);
}

// Skips problem(): a file refused before git sees it may be well formed, and Add would then count
// it as outdated.
std::string NotApplied::Refuse(const Info& p, const std::string& patchPath, const std::string& why) {
  unusable_.push_back({ShownPatchPath(patchPath), why});
  steps::Record(p, "unusable", fmt::format("patch file {} {}", ShownPatchPath(patchPath), why));
  return fmt::format("    ❌ Patch file {} {}\n", ShownPatchPath(patchPath), why);
}

// Two outdated patches and a missing a.patch fail with "2 outdated patches were not applied
// (listed above); patch file a.patch is missing"; with kAllow only the second half remains, though
// the outdated ones are still printed.
Status NotApplied::Finish(Outdated outdated) const {
  if (!outdated_.empty()) {
    fmt::print("  ⚠️  Outdated patches were not applied:\n");
    for (const Passed& one : outdated_) fmt::print("    {} ({})\n", one.patchFile, one.detail);
    fmt::print("  💡 Run 'orvo patch refresh' to merge them into the code as it is now{}\n",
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
        fmt::format("{} outdated patches were not applied ({})", outdated_.size(), whereListed()));
  }
  // `outdated` plays no part here: an unusable file fails the run even with kAllow.
  if (unusable_.size() == 1) {
    failures.push_back(fmt::format("patch file {} {}", unusable_[0].patchFile, unusable_[0].detail));
  } else if (!unusable_.empty()) {
    failures.push_back(fmt::format("{} patch files cannot be used ({})", unusable_.size(), whereListed()));
  }
  if (failures.empty()) {
    // A run that passes without them says so in a quiet run's last line.
    if (!outdated_.empty()) {
      // Reached only with kAllow, as kFail would have put an entry in `failures`.
      base::SetFindings(outdated_.size() == 1
                            ? std::string("1 outdated patch not applied")
                            : fmt::format("{} outdated patches not applied", outdated_.size()));
    }
    return Ok();
  }
  return Fail(Error(base::JoinStrings(failures, "; ")));
}

// Zero counts are left out: 2 modified, 1 outdated and 0 unusable give "2 targets modified, 1
// patch outdated".
std::string NotApplied::DryRunFindings(int targetsModified) const {
  std::vector<std::string> found;
  if (targetsModified == 1) found.emplace_back("1 target modified");
  if (targetsModified > 1) found.push_back(fmt::format("{} targets modified", targetsModified));
  if (outdated_.size() == 1) found.emplace_back("1 patch outdated");
  if (outdated_.size() > 1) found.push_back(fmt::format("{} patches outdated", outdated_.size()));
  if (unusable_.size() == 1) found.emplace_back("1 patch file unusable");
  if (unusable_.size() > 1) found.push_back(fmt::format("{} patch files unusable", unusable_.size()));
  return base::JoinStrings(found, ", ");
}

}  // namespace orvo::patch
