#include "patch/rollback.h"

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/output_mode.h"
#include "base/path.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/apply.h"
#include "patch/catalogue.h"
#include "patch/engine.h"
#include "patch/journal.h"
#include "patch/judgement.h"

namespace orvo::patch {

namespace {

// The paths a patch's header names, as keys that compare case-blind.
std::vector<std::string> pathsOf(const config::Config& cfg, const Info& p) {
  std::vector<std::string> keys;
  auto scan = ScanOf(cfg, p);
  for (const auto* names : {&scan->header.names, &scan->header.paths}) {
    for (const std::string& name : *names) keys.push_back(base::ToLower(base::Clean(name)));
  }
  return keys;
}

// The paths of the patches rolled back so far: a patch that shares one
// with them (the same file, or one inside the other) is judged again.
class Touched {
 public:
  void Add(const std::vector<std::string>& paths) { paths_.insert(paths.begin(), paths.end()); }
  bool Overlaps(const std::vector<std::string>& paths) const {
    for (const std::string& path : paths) {
      for (const std::string& held : paths_) {
        if (path == held || within(path, held) || within(held, path)) return true;
      }
    }
    return false;
  }

 private:
  static bool within(const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && base::StartsWith(inner, outer) && inner[outer.size()] == '/';
  }
  std::set<std::string> paths_;
};

class Rollback {
 public:
  Rollback(const config::Config& cfg, std::vector<Info> records)
      : cfg_(cfg), records_(std::move(records)), oneByOne_(cfg) {}

  Status Run(bool dryRun) {
    // The tree as it is answers for every patch at once; a patch that
    // shares a path with one rolled back since is asked again.
    auto batched = CheckerFor(kCommandEngine, cfg_);
    batched->Plan(records_);
    std::vector<size_t> waiting;
    for (size_t i = 0; i < records_.size(); ++i) {
      ORVO_ASSIGN_OR_RETURN(Verdict verdict, Judge(cfg_, records_[i], *batched));
      if (dryRun) {
        ORVO_TRY(preview(i, verdict));
        continue;
      }
      ORVO_ASSIGN_OR_RETURN(bool settled, step(i, verdict, /*again=*/false));
      if (!settled) waiting.push_back(i);
    }
    if (dryRun) {
      fmt::print("↩️  Rolled back {} patches\n", count_);
      return Ok();
    }
    // A patch under another one on the same lines comes back out once the
    // one over it is out: the waiting ones are judged again while that
    // brings any out.
    for (size_t before = waiting.size() + 1; !waiting.empty() && waiting.size() < before;) {
      before = waiting.size();
      std::vector<size_t> still;
      for (size_t i : waiting) {
        ORVO_ASSIGN_OR_RETURN(Verdict verdict, Judge(cfg_, records_[i], oneByOne_));
        ORVO_ASSIGN_OR_RETURN(bool settled, step(i, verdict, /*again=*/true));
        if (!settled) still.push_back(i);
      }
      waiting = std::move(still);
    }
    // What is left carries changes of its own. One that still applies
    // forwards is not in the tree; git is asked to take any other out all
    // the same, and says where it cannot.
    for (size_t i : waiting) {
      ORVO_ASSIGN_OR_RETURN(bool outdated, oneByOne_.IsOutdated(records_[i]));
      if (outdated) ORVO_TRY(reverse(i));
    }
    fmt::print("↩️  Rolled back {} patches\n", count_);
    if (failed_.size() == 1) return Failf("failed to rollback {}", failed_[0]);
    if (!failed_.empty()) {
      return Failf("failed to rollback {} patches ({})", failed_.size(),
                   base::CurrentVerbosity() == base::Verbosity::kQuiet ? "run without -q to list them"
                                                                       : "listed above");
    }
    return Ok();
  }

 private:
  // Acts on the verdict of patch `i`: rolls back an applied one, passes
  // over one that is not in the tree; false when its target carries
  // other changes (it waits).
  Result<bool> step(size_t i, Verdict verdict, bool again) {
    const Info& p = records_[i];
    const std::vector<std::string> paths = pathsOf(cfg_, p);
    if (!again && touched_.Overlaps(paths)) {
      ORVO_ASSIGN_OR_RETURN(verdict, Judge(cfg_, p, oneByOne_));
    }
    if (verdict.state == PatchState::kTargetModified) return false;
    if (verdict.state == PatchState::kApplied) ORVO_TRY(reverse(i));
    return true;
  }

  // A dry run's line: a patch that is in the tree, or whose target
  // carries changes the real run tries to take it out of.
  Status preview(size_t i, const Verdict& verdict) {
    bool tried = verdict.state == PatchState::kApplied;
    if (verdict.state == PatchState::kTargetModified) {
      ORVO_ASSIGN_OR_RETURN(bool outdated, oneByOne_.IsOutdated(records_[i]));
      tried = outdated;
    }
    if (!tried) return Ok();
    fmt::print("🔍 Would rollback {}\n", PatchPath(cfg_, records_[i]));
    ++count_;
    return Ok();
  }

  // `git apply --reverse` of patch `i`, its output on the terminal.
  Status reverse(size_t i) {
    const Info& p = records_[i];
    std::string patchPath = PatchPath(cfg_, p);
    ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({patchPath}, ApplyMode::kReverse));
    auto reversed =
        git::RunChecked({"apply", "--reverse", "--", patchPath}, dir::SrcDir(), git::Streams::kTerminal);
    journal.End();
    if (!reversed) {
      fmt::print("❌ Failed to rollback {}: {}\n", p.Patch, reversed.error().message());
      failed_.push_back(p.Patch);
      return Ok();
    }
    fmt::print("✅ Rolled back {}\n", p.Patch);
    touched_.Add(pathsOf(cfg_, p));
    ++count_;
    return Ok();
  }

  const config::Config& cfg_;
  std::vector<Info> records_;
  GitChecker oneByOne_;
  Touched touched_;
  int count_ = 0;
  std::vector<std::string> failed_;
};

}  // namespace

Status RollbackPatches(const config::Config& cfg, bool dryRun) {
  if (!dryRun) {
    ORVO_TRY(CheckPatchFiles(cfg));
    // A killed apply or rollback is undone first: its targets go back.
    ORVO_TRY(RepairInterruptedRun());
  }
  return Rollback(cfg, GetApplicablePatches(cfg)).Run(dryRun);
}

}  // namespace orvo::patch
