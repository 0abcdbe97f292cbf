#pragma once

// A checker for reports that must not write: a patch target the
// rebranding also changed holds the patch's text with rebranded strings
// on top, so whether the patch is applied is asked of the text before the
// rebranding (its recorded original), through a scratch index.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "patch/checks.h"
#include "rebrand/state.h"

namespace orvo::patch {

class RebrandedChecker final : public Checker {
 public:
  RebrandedChecker(const config::Config& cfg, Checker& inner);
  void Plan(const std::vector<Info>& patches) override { inner_.Plan(patches); }
  void Warm() override { inner_.Warm(); }
  Result<bool> IsApplied(const Info& p) override;
  Result<bool> IsOutdated(const Info& p) override { return inner_.IsOutdated(p); }
  Result<bool> IsTargetDirty(const Info& p) override { return inner_.IsTargetDirty(p); }
  Result<std::vector<std::string>> ListModifiedFiles() override { return inner_.ListModifiedFiles(); }
  bool TargetExists(const Info& p) override { return inner_.TargetExists(p); }

 private:
  const config::Config& cfg_;
  Checker& inner_;
  // What the rebranding recorded, read at the first question.
  std::optional<std::map<std::string, rebrand::FileRecord>> recorded_;
};

}  // namespace orvo::patch
