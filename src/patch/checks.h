#pragma once

// Judging one patch's state in the source tree. Everything that judges
// patches asks through a Checker, so that a checker answering for many
// patches at once can stand in for one git run per question and be compared
// with it.

#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/catalogue.h"

namespace orvo::patch {

// Each answer is an error only when the question could not be asked at all
// (git cannot be started); any failing git run is an answer.
class Checker {
 public:
  virtual ~Checker() = default;
  // Says which patches questions will be asked about, in the order they
  // will most likely come; a checker may answer for all of them at once.
  // The tree must not change while its answers are in use.
  virtual void Plan(const std::vector<Info>& /*patches*/) {}
  // After Plan: does ahead what the planned questions need from the patch
  // files alone, not from the tree's state. It may run on another thread
  // while ListModifiedFiles runs, and touches nothing that one uses.
  virtual void Warm() {}
  // Is the patch already in the tree (it applies in reverse)?
  virtual Result<bool> IsApplied(const Info& p) = 0;
  // Can the patch no longer be applied forwards?
  virtual Result<bool> IsOutdated(const Info& p) = 0;
  // Does the patch's target differ from git's index?
  virtual Result<bool> IsTargetDirty(const Info& p) = 0;
  // The changed files of the tree, as ListChangedSrcFiles gives them; a
  // checker that lists the tree's differences anyway may take them from
  // its own listing.
  virtual Result<std::vector<std::string>> ListModifiedFiles();
  // Whether the patch's target is there, a symbolic link followed
  // (dir::PathExists); a checker that has looked already may answer from
  // what it saw.
  virtual bool TargetExists(const Info& p);
};

// One git run per question, in the source directory, its output dropped.
class GitChecker final : public Checker {
 public:
  explicit GitChecker(const config::Config& cfg) : cfg_(cfg) {}
  Result<bool> IsApplied(const Info& p) override;
  Result<bool> IsOutdated(const Info& p) override;
  Result<bool> IsTargetDirty(const Info& p) override;

 private:
  const config::Config& cfg_;
};

// The files whose working-tree content differs from git's index or that
// are gone from the tree (git's modified and deleted files), relative to
// src, named as ListModifiedSrcFiles names them (orvo/ left out); fails
// with "failed to get modified files: <cause>".
Result<std::vector<std::string>> ListChangedSrcFiles();

// The single questions, asked of git directly.
Result<bool> IsPatchApplied(const config::Config& cfg, const Info& p);
Result<bool> IsPatchOutdated(const config::Config& cfg, const Info& p);
Result<bool> IsTargetDirty(const Info& p);

// Whether `git diff --quiet -- <targetPath>` reports a difference; a path
// with nothing on disk counts as one. Fails when git answers neither yes
// nor no (it cannot read the tree) or cannot start.
Result<bool> TargetDiffers(const std::string& targetPath);

}  // namespace orvo::patch
