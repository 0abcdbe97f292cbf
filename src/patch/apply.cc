#include "patch/apply.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/fs.h"
#include "dir/dir.h"
#include "git/git.h"

namespace orvo::patch {

Status Validate(const config::Config& cfg, const Info& p, Checker& checker) {
  std::string patchPath = resolvePatchPath(cfg, p);
  std::string target = p.TargetPath();
  struct stat st {};
  if (::stat(patchPath.c_str(), &st) != 0) {
    return Fail(Wrap(base::PathError("stat", patchPath, errno), "patch file not found"));
  }
  ORVO_ASSIGN_OR_RETURN(bool dirty, checker.IsTargetDirty(p));
  if (!dirty) {
    fmt::print("    Validating patch {}\n", patchPath);
    ORVO_ASSIGN_OR_RETURN(bool outdated, checker.IsOutdated(p));
    if (outdated) {
      return Failf("the patch {} is outdated and no longer applies on {}", patchPath, target);
    }
    return Ok();
  }
  // A changed target is fine only when the change is this very patch.
  ORVO_ASSIGN_OR_RETURN(bool applied, checker.IsApplied(p));
  if (!applied) return Failf("the patch {} is no longer applicable on {}", patchPath, target);
  return Ok();
}

Status Validate(const config::Config& cfg, const Info& p) {
  GitChecker checker(cfg);
  return Validate(cfg, p, checker);
}

Status Apply(const config::Config& cfg, const Info& p, Checker& checker) {
  ORVO_TRY(Validate(cfg, p, checker));
  fmt::print("    Applying patch {} to {}\n", p.Patch, p.File);
  auto applied =
      git::RunChecked({"apply", resolvePatchPath(cfg, p)}, dir::SrcDir(), git::Streams::kTerminal);
  if (!applied) return Fail(Wrap(std::move(applied).error(), "failed to apply patch"));
  return Ok();
}

Status Apply(const config::Config& cfg, const Info& p) {
  GitChecker checker(cfg);
  return Apply(cfg, p, checker);
}

Status ApplyPatches(const config::Config& cfg, const types::OS& platform, bool /*force*/,
                    bool dryRun, Checker& checker) {
  int count = 0;
  for (const Info& p : GetApplicablePatches(cfg)) {
    if (!AppliesTo(p, platform)) continue;
    fmt::print("  🩹 {}\n", p.File);
    if (dryRun) {
      ++count;
      continue;
    }
    auto failed = [&](Error cause) {
      return Fail(Wrapf(std::move(cause), "failed to apply patch {}", p.Patch));
    };
    auto applied = checker.IsApplied(p);
    if (!applied) return failed(std::move(applied).error());
    if (*applied) {
      fmt::print("    Patch already applied\n");
      continue;
    }
    auto outdated = checker.IsOutdated(p);
    if (!outdated) return failed(std::move(outdated).error());
    if (*outdated) {
      fmt::print("    Patch is outdated\n");
      continue;
    }
    if (auto status = Apply(cfg, p, checker); !status) return failed(std::move(status).error());
    ++count;
  }
  if (dryRun) {
    fmt::print("  🔍 Would apply {} patches\n", count);
  } else {
    fmt::print("  ✅ Applied {} patches\n", count);
  }
  return Ok();
}

Status ApplyPatches(const config::Config& cfg, const types::OS& platform, bool force,
                    bool dryRun) {
  GitChecker checker(cfg);
  return ApplyPatches(cfg, platform, force, dryRun, checker);
}

}  // namespace orvo::patch
