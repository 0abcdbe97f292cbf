#include "patch/checks.h"

#include "base/fs.h"
#include "base/process.h"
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

Result<std::vector<std::string>> ListChangedSrcFiles() {
  ORVO_ASSIGN_OR_WRAP(auto run,
                      git::Run({"diff", "--name-only", "--diff-filter=MD"}, dir::SrcDir(),
                               git::Streams::kCapture, git::Pinned::kFormat),
                      "failed to get modified files");
  if (!run.Success()) return Fail(Wrap(base::ExitError(run), "failed to get modified files"));
  return ParseModifiedFiles(run.out);
}

Result<std::vector<std::string>> Checker::ListModifiedFiles() { return ListChangedSrcFiles(); }

bool Checker::TargetExists(const Info& p) { return dir::PathExists(p.TargetPath()); }

Result<bool> GitChecker::IsApplied(const Info& p) { return IsPatchApplied(cfg_, p); }

Result<bool> GitChecker::IsOutdated(const Info& p) { return IsPatchOutdated(cfg_, p); }

Result<bool> GitChecker::IsTargetDirty(const Info& p) { return patch::IsTargetDirty(p); }

Result<bool> IsPatchApplied(const config::Config& cfg, const Info& p) {
  return gitSucceeds({"apply", "--check", "--reverse", "--", PatchPath(cfg, p)});
}

Result<bool> IsPatchOutdated(const config::Config& cfg, const Info& p) {
  ORVO_ASSIGN_OR_RETURN(bool applies, gitSucceeds({"apply", "--check", "--", PatchPath(cfg, p)}));
  return !applies;
}

Result<bool> TargetDiffers(const std::string& targetPath) {
  // Nothing there: a patch that would create it is not ready to apply
  // (and git takes a path with nothing on disk for one without changes).
  if (!base::LookAt(targetPath).there) return true;
  ORVO_ASSIGN_OR_RETURN(auto run,
                        git::Run({"diff", "--quiet", "--no-ext-diff", "--no-textconv", "--", targetPath},
                                 dir::SrcDir(), git::Streams::kDiscard, git::Pinned::kFormat));
  if (run.exit_code == 0 || run.exit_code == 1) return run.exit_code == 1;
  // Not an answer: git could not read the tree (not a work tree, a
  // repository it refuses).
  return Fail(Wrapf(base::ExitError(run), "failed to compare {} with git's index", targetPath));
}

Result<bool> IsTargetDirty(const Info& p) { return TargetDiffers(p.TargetPath()); }

}  // namespace orvo::patch
