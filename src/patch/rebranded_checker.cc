#include "patch/rebranded_checker.h"

#include <unistd.h>

#include <cstdlib>

#include "base/path.h"
#include "git/git.h"
#include "patch/catalogue.h"
#include "rebrand/rebrand.h"

namespace orvo::patch {

RebrandedChecker::RebrandedChecker(const config::Config& cfg, Checker& inner) : cfg_(cfg), inner_(inner) {}

Result<bool> RebrandedChecker::IsApplied(const Info& p) {
  // Asked only of targets that differ from git's index, and read once.
  if (!recorded_) {
    auto recorded = rebrand::RecordedFiles();
    recorded_ = recorded ? std::move(*recorded) : std::map<std::string, rebrand::FileRecord>{};
  }
  auto original = recorded_->find(p.File);
  if (original == recorded_->end()) return inner_.IsApplied(p);
  // Edited since it was rebranded: the file is the user's, as it stands.
  std::vector<std::string> target = {p.File};
  rebrand::DropOwnFiles(target);
  if (!target.empty()) return inner_.IsApplied(p);
  // The original alone in an index of its own; the object store already
  // holds its blob, and the tree is not touched.
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = base::JoinPath(tmp && *tmp ? tmp : "/tmp", std::string_view("orvo-judge-XXXXXX"));
  if (::mkdtemp(scratch.data()) == nullptr) return inner_.IsApplied(p);
  const std::string index = base::JoinPath(scratch, std::string_view("index"));
  const std::vector<std::string> env = {"GIT_INDEX_FILE=" + index};
  Result<bool> applied = false;
  auto added = git::RunForMessages(
      {"update-index", "--add", "--cacheinfo", "100644," + original->second.original + "," + p.File}, {},
      env);
  if (!added) {
    applied = Fail(std::move(added).error());
  } else if (added->Success()) {
    auto check =
        git::RunForMessages({"apply", "--cached", "--check", "--reverse", "--", PatchPath(cfg_, p)}, {}, env);
    applied = check ? Result<bool>(check->Success()) : Result<bool>(Fail(std::move(check).error()));
  } else {
    applied = inner_.IsApplied(p);
  }
  ::unlink(index.c_str());
  ::rmdir(scratch.c_str());
  return applied;
}

}  // namespace orvo::patch
