#pragma once

// The lines and errors of applying catalogue patches, shared by the loop
// that asks git one question per run and the batched one, so that the two
// cannot drift apart.

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/regular_file.h"
#include "outcomes/outcomes.h"
#include "patch/catalogue.h"

namespace orvo::patch::steps {

// Each line that tells a patch's fate also records it for a caller that
// reports the run in another form (base::outcomes).
inline void Record(const Info& p, std::string_view result, std::string error = "") {
  outcomes::Record({"patch", p.Patch, p.File, p.Platform, std::string(result), std::move(error)});
}

inline std::string Bandage(const Info& p) {
  Record(p, outcomes::DryRun() ? "would_apply" : "started");
  return fmt::format("  🩹 {}\n", p.File);
}
inline constexpr std::string_view kAlreadyApplied = "    Patch already applied\n";
inline constexpr std::string_view kOutdated = "    Patch is outdated\n";
inline std::string_view AlreadyApplied(const Info& p) {
  Record(p, "already_applied");
  return kAlreadyApplied;
}
// A dry run's line for a patch whose target carries other changes: the
// real run ends there.
inline std::string_view TargetModified(const Info& p) {
  Record(p, "target_modified");
  return "    Target modified: the run would stop here\n";
}
inline std::string Validating(const std::string& patchPath) {
  return fmt::format("    Validating patch {}\n", patchPath);
}
inline std::string Applying(const Info& p) {
  Record(p, "applied");
  return fmt::format("    Applying patch {} to {}\n", p.Patch, p.File);
}
inline std::string Summary(int count, bool dryRun) {
  return dryRun ? fmt::format("  🔍 Would apply {} patches\n", count)
                : fmt::format("  ✅ Applied {} patches\n", count);
}

// Validation's first step: the patch file must be there.
inline Status PatchFileExists(const std::string& patchPath) {
  struct stat st{};
  if (::stat(patchPath.c_str(), &st) != 0) {
    return Fail(Wrap(base::PathError("stat", patchPath, errno), "patch file not found"));
  }
  // A directory is git's to refuse; a FIFO or a device would hold git up.
  if (S_ISDIR(st.st_mode)) return Ok();
  return base::CheckRegularFile(patchPath);
}
inline Error OutdatedOn(const std::string& patchPath, const std::string& target) {
  return Errorf("the patch {} is outdated and no longer applies on {}", patchPath, target);
}
inline Error NoLongerApplicable(const std::string& patchPath, const std::string& target) {
  return Errorf("the patch {} is no longer applicable on {}", patchPath, target);
}
// What `git apply` failing reads as.
inline Error ApplyRunFailed(Error cause) { return Wrap(std::move(cause), "failed to apply patch"); }
// What ApplyPatches makes of any failure while handling `p`.
inline Error PatchFailed(const Info& p, Error cause) {
  Error failed = Wrapf(std::move(cause), "failed to apply patch {}", p.Patch);
  outcomes::RecordFailure({"patch", p.Patch, p.File, p.Platform, "", ""}, failed.message());
  return failed;
}

}  // namespace orvo::patch::steps
