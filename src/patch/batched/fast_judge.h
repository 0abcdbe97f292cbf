#pragma once

// Judging a whole list of patches with a handful of git runs instead of
// one or more per patch, with the very answers those runs would give.
//
// BatchJudge holds what batching needs: every patch's footprint (which
// paths it touches, read by git itself) and `git apply --check` answers for
// many patches at once, put into batches of patches that share no path.
// FastChecker answers the Checker questions from it for a tree that does
// not change (the reports, validation, dry runs); the batched apply walk
// (fast_apply.h) uses it while the tree changes under it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "patch/batched/footprint.h"
#include "patch/batched/git_batch.h"
#include "patch/batched/tree_diff.h"
#include "patch/catalogue.h"
#include "patch/checks.h"

namespace orvo::patch {

class BatchJudge {
 public:
  BatchJudge(const config::Config& cfg, std::vector<Info> patches);

  // Readies batching: the source directory must be the top of a git work
  // tree, since the paths patches name are relative to it. false when
  // batching cannot stand in for per-patch runs here; the error only that
  // git cannot start. Footprints are then made for every patch (Extend).
  Result<bool> Prepare();
  // Prepare in two halves: Start asks git (it needs only where the files
  // lie), Finish readies the footprints. Neither makes any: Extend does,
  // as far as the caller needs them. With `first`, git reads the paths of
  // the first patches meanwhile, for Extend(first).
  Result<bool> Start(size_t first = 0);
  void Finish();
  // The patches were given as listed, their files unread: Extend takes
  // each as read from `read` (given its position, it may wait for it)
  // when it judges it.
  void ReadThrough(std::function<const Info&(size_t)> read) { read_ = std::move(read); }
  // Makes the footprints of the patches before `end` (one git run reads
  // the paths of those not yet done, while the unread ones are read) and
  // indexes them. Nothing about a patch past judged() may be asked. The
  // error only that git cannot start.
  Status Extend(size_t end);
  size_t judged() const { return footprints_.size(); }

  size_t size() const { return patches_.size(); }
  const Info& patch(size_t i) const { return patches_[i]; }
  // Patch `i` as read (ReadThrough), whether judged yet or not.
  const Info& Read(size_t i) const { return read_ ? read_(i) : patches_[i]; }
  // Where the file of patch `i` (judged, or read by Start) lies.
  const std::string& patchPath(size_t i) const { return paths_[i]; }
  const Footprint& footprint(size_t i) const { return footprints_[i]; }
  const FootprintIndex& index() const { return index_; }
  // How many file sections git reads in the patch (0 when it cannot read it).
  size_t sections(size_t i) const { return sections_[i]; }

  // Whether `git apply --check [--reverse]` passes for each of `which`
  // (all judged), in the tree as it is now. The answers are kept (Known) until Forget.
  Result<std::vector<bool>> Check(Direction direction, const std::vector<size_t>& which);
  // The answer a Check gave for patch `i`, if it still holds.
  std::optional<bool> Known(Direction direction, size_t i) const;
  // Drops the answers for patch `i`: the tree changed where it looks.
  void Forget(size_t i);

 private:
  // Makes the paths of the patches before `end` known.
  void pathsUpTo(size_t end);

  const config::Config& cfg_;
  std::vector<Info> patches_;
  std::vector<std::string> paths_;
  std::vector<Footprint> footprints_;
  FootprintIndex index_;  // of footprints_
  std::vector<size_t> sections_;
  std::vector<size_t> sizes_;                // bytes of each patch file
  std::function<const Info&(size_t)> read_;  // the patches as read, if not given so
  // What git read of the first patches while Start asked it the rest.
  std::optional<Result<std::vector<std::optional<Numstat>>>> early_;
  std::unique_ptr<Markers> markers_;
  std::vector<std::optional<bool>> verdicts_[2];  // by Direction
};

// A Checker for a tree that does not change while it is asked (the
// listing of differences, once taken, stays). Given a Plan, the first
// question of a kind is answered for every planned patch that is likely to
// be asked it; questions about patches outside the plan, or where
// batching is not possible, go to git one by one.
class FastChecker final : public Checker {
 public:
  explicit FastChecker(const config::Config& cfg);
  ~FastChecker() override;

  void Plan(const std::vector<Info>& patches) override;
  // Readies the batched judgement (git reads the planned patch files).
  void Warm() override;
  Result<bool> IsApplied(const Info& p) override;
  Result<bool> IsOutdated(const Info& p) override;
  Result<bool> IsTargetDirty(const Info& p) override;
  // From the listing the target questions are answered from: one
  // listing of the tree serves both.
  Result<std::vector<std::string>> ListModifiedFiles() override;
  // From the look taken at every planned target, once questions began.
  bool TargetExists(const Info& p) override;

 private:
  // Readies the batched judgement once; the error only that git cannot
  // start.
  Status prepare();
  // The planned index of `p`, or nullopt (also when batching is off).
  Result<std::optional<size_t>> find(const Info& p);
  // find, once prepared.
  std::optional<size_t> lookUp(const Info& p);
  Result<bool> check(Direction direction, size_t i);

  const config::Config& cfg_;
  GitChecker oneByOne_;
  std::unique_ptr<BatchJudge> judge_;
  std::optional<bool> prepared_;
  TreeDiff diff_;
  std::vector<std::optional<bool>> dirty_;
  bool dirtyFilled_ = false;          // dirty_ holds what the listing tells
  std::vector<base::Entry> targets_;  // what lstat saw at each target
  std::unordered_map<std::string, size_t> index_;
  size_t last_ = 0;  // the patch asked about last
};

}  // namespace orvo::patch
