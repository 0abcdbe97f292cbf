#include "patch/checks.h"

#include "dir/dir.h"
#include "git/git.h"
#include "patch/authoring.h"

namespace orvo::patch {

namespace {

// Whether `git <args>` succeeds in the source directory.
Result<bool> gitSucceeds(const std::vector<std::string>& args) {
  ORVO_ASSIGN_OR_RETURN(auto result, git::Run(args, dir::SrcDir(), git::Streams::kDiscard));
  return result.Success();
}

}  // namespace

Result<std::vector<std::string>> Checker::ListModifiedFiles() { return ListModifiedSrcFiles(); }

bool Checker::TargetExists(const Info& p) { return dir::PathExists(p.TargetPath()); }

Result<bool> GitChecker::IsApplied(const Info& p) { return IsPatchApplied(cfg_, p); }

Result<bool> GitChecker::IsOutdated(const Info& p) { return IsPatchOutdated(cfg_, p); }

Result<bool> GitChecker::IsTargetDirty(const Info& p) { return patch::IsTargetDirty(p); }

Result<bool> IsPatchApplied(const config::Config& cfg, const Info& p) {
  return gitSucceeds({"apply", "--check", "--reverse", "--", resolvePatchPath(cfg, p)});
}

Result<bool> IsPatchOutdated(const config::Config& cfg, const Info& p) {
  ORVO_ASSIGN_OR_RETURN(bool applies, gitSucceeds({"apply", "--check", "--", resolvePatchPath(cfg, p)}));
  return !applies;
}

Result<bool> IsTargetDirty(const Info& p) { return git::HasModifications(p.TargetPath()); }

}  // namespace orvo::patch
